// Little-endian words inside record images.
//
// These helpers are unchecked: the caller guarantees that the two bytes at
// `p` lie inside the record.
#ifndef WENDMARK_FORMATS_BYTES_H_
#define WENDMARK_FORMATS_BYTES_H_

#include <cstdint>

namespace wm {

inline std::uint16_t get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace wm

#endif  // WENDMARK_FORMATS_BYTES_H_
