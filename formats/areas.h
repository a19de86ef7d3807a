// MESSAGES.RA: one MSGBOARD record per board, record n for board n.
// Layout described in docs/formats.md.
#ifndef WENDMARK_FORMATS_AREAS_H_
#define WENDMARK_FORMATS_AREAS_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/msgbase.h"

namespace wm {

inline constexpr char kAreasFile[] = "MESSAGES.RA";

namespace msgboard {
constexpr std::size_t kSize = 224;
constexpr std::size_t kAreaName = 4;  // string[40]
constexpr std::size_t kAreaNameLen = 40;
constexpr std::size_t kAreaKind = 45;  // enumerated code
constexpr std::size_t kAreaSetting = 46;
constexpr std::size_t kAreaFlags = 47;  // bits 0x02 and 0x08 are read
constexpr std::size_t kAreaWord1 = 52;
constexpr std::size_t kAreaWord2 = 62;
constexpr std::size_t kAreaWord3 = 72;
}  // namespace msgboard

using MsgBoard = std::array<std::uint8_t, msgboard::kSize>;

}  // namespace wm

#endif  // WENDMARK_FORMATS_AREAS_H_
