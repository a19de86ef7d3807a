// The decimal digits of a number, for the figures the programs print and
// the few numbers the platforms put into a text (an error's number, a code
// page's). Freestanding: no locale, no I/O, nothing allocated.
#ifndef WENDMARK_FORMATS_DECIMAL_H_
#define WENDMARK_FORMATS_DECIMAL_H_

#include <cstddef>
#include <cstdint>

namespace wm {

// As many digits as 2^64 - 1 has.
inline constexpr std::size_t kDecimalMax = 20;

// Writes the digits of `value` into the bytes just before `end`, the last
// at end[-1], and returns the first: right-aligned text costs no copy. As
// many bytes as the number has digits, at most kDecimalMax, must be there.
inline char* decimal_before(char* end, std::uint64_t value) {
  // 32-bit steps where the value allows: a 16-bit system divides 64-bit
  // numbers slowly.
  if (value <= 0xFFFFFFFFu) {
    auto v = static_cast<std::uint32_t>(value);
    do {
      *--end = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
  } else {
    do {
      *--end = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
  }
  return end;
}

}  // namespace wm

#endif  // WENDMARK_FORMATS_DECIMAL_H_
