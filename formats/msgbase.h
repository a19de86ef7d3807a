// The message base: MSGHDR.BBS, MSGIDX.BBS and MSGINFO.BBS.
// Layouts are described in docs/formats.md.
//
// A message's number is the 1-based ordinal of its header record in
// MSGHDR.BBS: message n starts at byte (n - 1) * msgheader::kSize.
#ifndef WENDMARK_FORMATS_MSGBASE_H_
#define WENDMARK_FORMATS_MSGBASE_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace wm {

inline constexpr char kMsgHdrFile[] = "MSGHDR.BBS";
inline constexpr char kMsgIdxFile[] = "MSGIDX.BBS";
inline constexpr char kMsgInfoFile[] = "MSGINFO.BBS";

// Boards (message areas) are numbered 1..kBoards; tables hold board b at b - 1.
inline constexpr int kBoards = 200;

// Message numbers are 16-bit words, so a base holds at most this many.
inline constexpr std::uint32_t kMaxMessages = 65535;

namespace msgheader {  // one record of MSGHDR.BBS
constexpr std::size_t kSize = 187;
constexpr std::size_t kMsgAttr = 24;  // bit kReceived: addressee has read it
constexpr std::uint8_t kReceived = 0x10;
constexpr std::size_t kBoard = 26;   // board number, 1..200
constexpr std::size_t kToName = 42;  // string[35], the addressee
constexpr std::size_t kToNameLen = 35;
}  // namespace msgheader

namespace msgindex {  // one record of MSGIDX.BBS
constexpr std::size_t kSize = 3;
constexpr std::size_t kMsgNum = 0;  // word: the message number
constexpr std::size_t kBoard = 2;   // the header's board byte, unchanged
}  // namespace msgindex

namespace msginfo {  // the single record of MSGINFO.BBS
constexpr std::size_t kSize = 406;
constexpr std::size_t kLowMsg = 0;     // word: lowest message number
constexpr std::size_t kHighMsg = 2;    // word: highest message number
constexpr std::size_t kTotalMsgs = 4;  // word: messages in the base
constexpr std::size_t kBoardMsgs = 6;  // 200 words: messages per board
// Offset of board b's count (b in 1..200).
constexpr std::size_t board_msgs(int b) { return kBoardMsgs + 2 * (b - 1); }
}  // namespace msginfo

using MsgHeader = std::array<std::uint8_t, msgheader::kSize>;
using MsgIndex = std::array<std::uint8_t, msgindex::kSize>;
using MsgInfo = std::array<std::uint8_t, msginfo::kSize>;

}  // namespace wm

#endif  // WENDMARK_FORMATS_MSGBASE_H_
