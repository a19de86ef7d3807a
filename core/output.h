// A program's standard output or error: one buffer for the run, a small
// formatter for the few forms the programs print, and two doors, one for
// the program's own text and one for bytes that come from the data files.
//
// The buffer fills, then drains to the platform's stream in writes of the
// buffer's whole size, which the platform may hold back until flush().
// The first failed write is kept (error()) and nothing is written after
// it, so a program checks once, at its end.
#ifndef WENDMARK_CORE_OUTPUT_H_
#define WENDMARK_CORE_OUTPUT_H_

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/platform.h"

namespace wm {

// A decimal right-aligned in `width` places, as "%3d" prints it.
struct Right {
  std::uint64_t value;
  std::size_t width;
};
inline Right right(std::uint64_t value, std::size_t width) { return {value, width}; }

// The text of a Right of at most 20 places, for a figure a program prints
// again and again: formatted once, and then its bytes. The formatter's own
// numbers are made here too.
class RightText {
 public:
  explicit RightText(Right r);
  std::string_view text() const { return {bytes_.data() + bytes_.size() - size_, size_}; }

 private:
  std::array<char, 20> bytes_;  // as many digits as 2^64 - 1 has
  std::size_t size_ = 0;
};

// Bytes from a data file (a name, a location, an area name, a menu text),
// left-aligned and filled with blanks to `width`, as "%-20s" prints them,
// and first cut to `cut` bytes, as "%-12.12s" does.
struct Data {
  std::string_view text;
  std::size_t width = 0;
  std::size_t cut = static_cast<std::size_t>(-1);
};
inline Data data(std::string_view text) { return {text}; }
inline Data data_padded(std::string_view text, std::size_t width) { return {text, width}; }
inline Data data_cut(std::string_view text, std::size_t width) { return {text, width, width}; }

// A Data whose text lies in a record with at least kReach bytes readable
// from the text's start: the formatter moves those kReach bytes as one
// block, and then kReach blanks after the text, a few instructions where a
// copy of the text's own length is a call, and keeps what the text and its
// padding take. A text or a width longer than kReach goes the usual way.
template <std::size_t R>
struct InRecord {
  static constexpr std::size_t kReach = R;
  Data data;
};
template <std::size_t kReach>
InRecord<kReach> in_record(Data d) {
  return {d};
}

class Output {
 public:
  // Writes to `stream` of `platform` through `buffer`, which must outlive
  // the Output and holds at least one byte.
  Output(Platform& platform, Stream stream, std::span<char> buffer)
      : platform_(platform), stream_(stream), buffer_(buffer) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Every byte goes out as its text in `shown` (a Charset's table); null
  // for the bytes as they are. The table must outlive the Output's use.
  void set_shown(const ByteTexts* shown) { shown_ = shown; }
  // When the stream is a terminal, a data file's control bytes (0x00-0x1F
  // and 0x7F) are shown as '?', so stored bytes cannot drive it (a table
  // of shown texts made for a terminal has '?' for what its conversion
  // makes a control character: Charset::hide_controls).
  void set_terminal(bool terminal) { terminal_ = terminal; }
  // On a terminal with no charset set: a data file's bytes 0x80-0x9F are
  // shown as '?' too, as the terminal's charset takes them for controls
  // (Charset::locale_high_controls).
  void set_high_controls(bool high) { high_controls_ = high; }
  // Drains after every text, as standard error does.
  void set_unbuffered(bool unbuffered) { unbuffered_ = unbuffered; }

  // The program's own text, unchanged.
  Output& operator<<(std::string_view text) {
    put(text);
    return done();
  }
  // Never inlined, so that a literal stays whole in the program, one string
  // for whoever reads the binary (strings, a package's spelling check),
  // not the pieces of it an inlined copy is built from.
  [[gnu::noinline]] Output& operator<<(const char* text);
  Output& operator<<(char c) {
    put(std::string_view(&c, 1));
    return done();
  }
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) Output& operator<<(T value) {
    if (value < 0) {
      put("-");
      put_number(0 - static_cast<std::uint64_t>(value), 0);
    } else {
      put_number(static_cast<std::uint64_t>(value), 0);
    }
    return done();
  }
  Output& operator<<(Right r) {
    put_number(r.value, r.width);
    return done();
  }
  Output& operator<<(Data d) {
    put_data(d);
    return done();
  }
  template <std::size_t kReach>
  Output& operator<<(const InRecord<kReach>& r) {
    return line(r);
  }

  // Writes `parts` in turn, as << each of them would: the program's own
  // texts (string literals, chars, std::arrays of chars) and the texts of
  // a record. With room for all of them at their longest, and on a
  // terminal no control byte in the record's texts, they take one look for
  // room and go straight in, which is most of what a line of a long
  // listing costs.
  template <class... Parts>
  Output& line(const Parts&... parts) {
    constexpr std::size_t kLongest = (longest<Parts>() + ...);
    if (kLongest <= buffer_.size() - used_ && (fits(parts) && ...) &&
        (!terminal_ || shown_as_is(parts...))) {
      char* to = buffer_.data() + used_;
      ((to = put_at(to, parts)), ...);
      used_ = static_cast<std::size_t>(to - buffer_.data());
    } else {
      (put_part(parts), ...);
    }
    return done();
  }

  // Writes out what the buffer holds, and what the platform holds back of
  // it. False when any write has failed.
  bool flush();
  // The error number of the first failed write; 0 while none failed.
  int error() const { return error_; }

 private:
  void put(std::string_view text) {
    if (text.size() <= buffer_.size() - used_) {
      std::memcpy(buffer_.data() + used_, text.data(), text.size());
      used_ += text.size();
    } else {
      put_slowly(text);
    }
  }
  void put_slowly(std::string_view text);
  // The buffer's bytes to the platform, which may hold them back.
  void spill();
  void put_number(std::uint64_t value, std::size_t width);
  void put_blanks(std::size_t n);
  void put_data(const Data& d);

  // The parts of a line: the most each writes straight in, whether it can,
  // how it does, and how it goes the usual way.
  template <class Part>
  static constexpr std::size_t longest() {
    if constexpr (std::is_array_v<Part>) {
      return std::extent_v<Part> - 1;  // a string literal, without its zero
    } else if constexpr (std::same_as<Part, char>) {
      return 1;
    } else if constexpr (requires { std::tuple_size<Part>::value; }) {
      return std::tuple_size_v<Part>;  // a std::array of the program's own bytes
    } else {
      return 2 * Part::kReach;  // the block, and blanks after the text
    }
  }
  template <class Part>
  static bool fits(const Part&) {
    return true;
  }
  template <std::size_t kReach>
  static bool fits(const InRecord<kReach>& r) {
    return std::min(r.data.text.size(), r.data.cut) <= kReach && r.data.width <= kReach;
  }
  // Whether the parts' bytes go to a terminal as they are. Out of line, so
  // that a listing's loop, which inlines line(), stays as small off a
  // terminal as it was before the look.
  template <class... Parts>
  requires(sizeof...(Parts) > 1) [[gnu::noinline]] bool shown_as_is(const Parts&... parts) const {
    return (shown_as_is(parts) && ...);
  }
  // Whether the part's bytes go to a terminal as they are.
  template <class Part>
  bool shown_as_is(const Part&) const {
    return true;
  }
  template <std::size_t kReach>
  bool shown_as_is(const InRecord<kReach>& r) const {
    return !has_control({r.data.text.data(), std::min(r.data.text.size(), r.data.cut)});
  }
  // Whether a data file's `text` holds a byte a terminal shows as '?'.
  bool has_control(std::string_view text) const {
    return may_have_control(text) && has_control_exactly(text);
  }
  bool has_control_exactly(std::string_view text) const;
  // False when `text` has no byte 0x00-0x1F, 0x7F-0x9F or 0xFF: four bytes
  // a look, as a look a byte is most of what a listing's line costs on a
  // terminal. Each byte's low 7 bits plus 1, wrapped at 0x80, is below
  // 0x21 for exactly those, and no byte carries into the next.
  static bool may_have_control(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    if (n < 4) return n != 0;
    std::uint32_t all = 0x80808080u;
    // The last look ends at the text's end, over bytes already seen.
    for (std::size_t i = 0;; i += 4) {
      if (i > n - 4) i = n - 4;
      std::uint32_t w;
      // Built in: the DOS build is freestanding, where memcpy is a call.
      __builtin_memcpy(&w, p + i, sizeof w);
      all &= (((w & 0x7F7F7F7Fu) + 0x01010101u) & 0x7F7F7F7Fu) + 0x5F5F5F5Fu;
      if (i == n - 4) break;
    }
    return (all & 0x80808080u) != 0x80808080u;
  }
  template <std::size_t kSize>
  static char* put_at(char* to, const char (&text)[kSize]) {
    std::memcpy(to, text, kSize - 1);
    return to + kSize - 1;
  }
  static char* put_at(char* to, char c) {
    *to = c;
    return to + 1;
  }
  template <std::size_t kSize>
  static char* put_at(char* to, const std::array<char, kSize>& bytes) {
    std::memcpy(to, bytes.data(), kSize);
    return to + kSize;
  }
  template <std::size_t kReach>
  static char* put_at(char* to, const InRecord<kReach>& r) {
    const Data& d = r.data;
    const std::size_t n = std::min(d.text.size(), d.cut);
    std::memcpy(to, d.text.data(), kReach);
    std::memset(to + n, ' ', kReach);
    return to + std::max(n, d.width);
  }
  template <std::size_t kSize>
  void put_part(const char (&text)[kSize]) {
    put(std::string_view(text, kSize - 1));
  }
  void put_part(char c) { put(std::string_view(&c, 1)); }
  template <std::size_t kSize>
  void put_part(const std::array<char, kSize>& bytes) {
    put(std::string_view(bytes.data(), kSize));
  }
  template <std::size_t kReach>
  void put_part(const InRecord<kReach>& r) {
    put_data(r.data);
  }
  Output& done() {
    if (unbuffered_) flush();
    return *this;
  }
  // Writes `bytes` to the stream, through the shown texts when there are.
  void drain(std::span<const char> bytes);
  void write(std::span<const char> bytes);

  Platform& platform_;
  Stream stream_;
  std::span<char> buffer_;
  std::size_t used_ = 0;
  const ByteTexts* shown_ = nullptr;
  bool terminal_ = false;
  bool high_controls_ = false;
  bool unbuffered_ = false;
  bool held_ = false;  // written since the last flush(): the platform may hold some
  int error_ = 0;
};

}  // namespace wm

#endif  // WENDMARK_CORE_OUTPUT_H_
