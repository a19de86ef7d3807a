#include "formats/pstring.h"

#include <cstring>

namespace wm {

constinit const std::array<char, 256> kUpperAscii = [] {
  std::array<char, 256> upper{};
  for (int b = 0; b < 256; ++b) {
    upper[b] = static_cast<char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  }
  return upper;
}();

void pstrterm(std::span<std::uint8_t> field, std::size_t n) {
  // Character slot i lives at field[1 + i].
  field[n] = 0;
  if (field[0] < n) field[1 + field[0]] = 0;
}

std::string_view text_run(std::span<const std::uint8_t> bytes) {
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const void* zero = std::memchr(text, 0, bytes.size());
  return {text, zero == nullptr ? bytes.size()
                                : static_cast<std::size_t>(static_cast<const char*>(zero) - text)};
}

bool equal_nocase_same_size(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace wm
