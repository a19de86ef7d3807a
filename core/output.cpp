/*
 * Gathers texts, numbers and padding in one buffer and passes it on to the platform's stream. A
 * data file's control bytes become '?' on the way in, while the shown table is applied on the way
 * out, in drain(). A full buffer or a flush() leads through spill() and drain() to write(). Once
 * error_ is set, bytes are still accepted but dropped at write(), so the callers here need no
 * checks of their own.
 */
#include "core/output.h"

#include <algorithm>

#include "formats/decimal.h"

namespace wm {

namespace {

bool is_control(char c, bool high) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F || (high && b >= 0x80 && b < 0xA0);
}

}  // namespace

// Settles what may_have_control() leaves open: that look also answers true for 0xFF, for 0x80-0x9F
// whatever the settings, and for any text of one to three bytes.
bool Output::has_control_exactly(std::string_view text) const {
  const bool high = high_controls_ && shown_ == nullptr;
  for (const char c : text) {
    if (is_control(c, high)) return true;
  }
  return false;
}

void Output::put_data(const Data& d) {
  const std::string_view text(d.text.data(), std::min(d.text.size(), d.cut));
  if (!terminal_ || !has_control(text)) {
    put(text);
  } else {
    const bool high = high_controls_ && shown_ == nullptr;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!is_control(text[i], high)) continue;
      put(std::string_view(text.data() + from, i - from));
      put("?");
      from = i + 1;
    }
    put(std::string_view(text.data() + from, text.size() - from));
  }
  // Each '?' stands for one byte, so the padding still counts from text.size(): "ab", 0x07, "c" at
  // width 6 gives "ab?c" and two blanks.
  if (text.size() < d.width) put_blanks(d.width - text.size());
}

void Output::put_slowly(std::string_view text) {
  // The buffer is filled to its end before it drains, so every write but
  // the last is of the buffer's whole size.
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
    // Spilling as soon as the buffer is full leaves room for the next round, so n is never 0 and
    // the loop ends.
    if (used_ == buffer_.size()) spill();
  }
}

RightText::RightText(Right r) {
  char* const end = bytes_.data() + bytes_.size();
  char* first = decimal_before(end, r.value);
  while (static_cast<std::size_t>(end - first) < r.width && first != bytes_.data()) *--first = ' ';
  size_ = static_cast<std::size_t>(end - first);
}

void Output::put_number(std::uint64_t value, std::size_t width) {
  const RightText digits(right(value, 0));
  // Padding goes out apart from the digits because a RightText stops at 20 places: 7 at width 25
  // is 24 blanks, then the digit.
  if (digits.text().size() < width) put_blanks(width - digits.text().size());
  put(digits.text());
}

void Output::put_blanks(std::size_t n) {
  static constexpr char kBlanks[] = "                                ";
  while (n > 0) {
    const std::size_t piece = std::min(n, sizeof kBlanks - 1);
    put(std::string_view(kBlanks, piece));
    n -= piece;
  }
}

void Output::spill() {
  const std::size_t n = used_;
  used_ = 0;
  if (n > 0) drain(buffer_.first(n));
}

bool Output::flush() {
  spill();
  if (held_) {
    held_ = false;
    int error = 0;
    // A failure reported with error number 0 is kept as -1, since 0 in error_ means none failed.
    if (error_ == 0 && !platform_.finish_standard(stream_, error)) error_ = error == 0 ? -1 : error;
  }
  return error_ == 0;
}

void Output::drain(std::span<const char> bytes) {
  if (shown_ == nullptr) {
    write(bytes);
    return;
  }
  // Each stored byte takes at most a glyph's size on the terminal.
  char shown[1024];
  std::size_t used = 0;
  for (const char c : bytes) {
    const std::string_view glyph = (*shown_)[static_cast<std::uint8_t>(c)].text();
    // A glyph is never split between writes: with 1022 bytes used, one of 3 bytes sends those
    // first and starts the next block.
    if (used + glyph.size() > sizeof shown) {
      write(std::span<const char>(shown, used));
      used = 0;
    }
    std::memcpy(shown + used, glyph.data(), glyph.size());
    used += glyph.size();
  }
  write(std::span<const char>(shown, used));
}

Output& Output::operator<<(const char* text) { return *this << std::string_view(text); }

void Output::write(std::span<const char> bytes) {
  if (error_ != 0 || bytes.empty()) return;
  int error = 0;
  held_ = true;
  if (!platform_.write_standard_behind(stream_, bytes, error)) error_ = error == 0 ? -1 : error;
}

}  // namespace wm
