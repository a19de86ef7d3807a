/*
 * Text helpers that zero-terminate length-prefixed fields in place, view bytes up to a zero, fold
 * case and pad.
 */
#include "common/pstring.h"

#include <algorithm>
#include <cstring>

namespace wm {

void pstrterm(std::span<std::uint8_t> field, std::size_t n) {
  // Character slot i lives at field[1 + i].
  field[n] = 0;
  // With n = 40, length 3 zeroes field[4]; length 40 or more leaves just field[40] zeroed.
  if (field[0] < n) field[1 + field[0]] = 0;
}

// The view borrows `bytes`, which must outlive it; without a zero it covers them all.
std::string_view text_run(std::span<const std::uint8_t> bytes) {
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const void* zero = std::memchr(text, 0, bytes.size());
  return {text, zero == nullptr ? bytes.size()
                                : static_cast<std::size_t>(static_cast<const char*>(zero) - text)};
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // Sizes go first: std::equal would read past a shorter `b`.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return upper_ascii(x) == upper_ascii(y);
         });
}

std::string pad_right(std::string_view s, std::size_t width) {
  std::string out(s);
  // Longer text is returned uncut.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace wm
