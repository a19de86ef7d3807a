// USERS.BBS: one USERSBBS record per user, in file order.
// Layout described in docs/formats.md.
#ifndef WENDMARK_FORMATS_USERS_H_
#define WENDMARK_FORMATS_USERS_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace wm {

inline constexpr char kUsersFile[] = "USERS.BBS";

namespace usersbbs {
constexpr std::size_t kSize = 1016;
constexpr std::size_t kName = 0;  // string[35]
constexpr std::size_t kNameLen = 35;
constexpr std::size_t kLocation = 36;     // string[25]; roster reads it as string[35]
constexpr std::size_t kAltName1 = 62;     // length byte, then a zero-ended text
constexpr std::size_t kAltName2 = 266;    // length byte, then a zero-ended text
constexpr std::size_t kPwdValue = 383;    // word shown by the password listing
constexpr std::size_t kDataPhone = 387;   // string[15]
constexpr std::size_t kVoicePhone = 403;  // string[15]
constexpr std::size_t kPassword = 916;    // string[15]
constexpr std::size_t kPhoneShown = 12;   // phone characters any reader takes
constexpr std::size_t kPasswordLen = 15;
}  // namespace usersbbs

using UsersBbs = std::array<std::uint8_t, usersbbs::kSize>;

}  // namespace wm

#endif  // WENDMARK_FORMATS_USERS_H_
