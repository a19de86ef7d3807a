// cfgsync: carries the message areas of MESSAGES.RA into the board table of
// CONFIG.BBS. Layouts described in docs/formats.md.
#ifndef WENDMARK_CFGSYNC_CFGSYNC_H_
#define WENDMARK_CFGSYNC_CFGSYNC_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/area_table.h"
#include "core/datafile.h"
#include "core/output.h"
#include "core/program.h"
#include "core/table.h"
#include "formats/msgbase.h"

namespace wm::cfgsync {

constexpr char kProgram[] = "cfgsync";

inline constexpr char kConfigFile[] = "CONFIG.BBS";

constexpr int kExitWritten = 1;
constexpr int kExitFailed = 0;

// What --help shows.
constexpr char kHelp[] =
    "Usage: cfgsync\r\n"
    "Writes the message areas of MESSAGES.RA, in the current directory, into\r\n"
    "the board table of CONFIG.BBS (bytes 1911 to 9710), creating CONFIG.BBS\r\n"
    "when there is none; the rest of an existing CONFIG.BBS is left as it is.\r\n"
    "Keep a copy of CONFIG.BBS first. Arguments are ignored, but for those below.\r\n"
    "Exit status: 1 when the whole board table was written, 0 on any failure\r\n"
    "(its reason on standard error).\r\n"
    "  cfgsync --help (or -h, -?, /?)  this text    cfgsync --version  the version\r\n";

namespace qboard {  // one record of the board table of CONFIG.BBS
constexpr std::size_t kSize = 39;
constexpr std::size_t kBoardName = 0;  // string[16]
constexpr std::size_t kBoardNameLen = 16;
constexpr std::size_t kBoardKind = 17;  // areakind, with 2 written as 3
constexpr std::size_t kBoardSetting = 18;
constexpr std::size_t kBoardBit1 = 19;  // 1 when areaflags bit 0x02 is set
constexpr std::size_t kBoardBit3 = 20;  // 1 when areaflags bit 0x08 is set
constexpr std::size_t kBoardWord1 = 21;
constexpr std::size_t kBoardBytes1 = 23;  // 4 bytes
constexpr std::size_t kBoardWord2 = 27;
constexpr std::size_t kBoardBytes2 = 29;  // 4 bytes
constexpr std::size_t kBoardWord3 = 33;
constexpr std::size_t kBoardBytes3 = 35;  // 4 bytes
}  // namespace qboard

using QBoard = std::array<std::uint8_t, qboard::kSize>;

// Board b's record at entry b - 1.
using BoardTable = RecordTable<qboard::kSize>;

namespace config {                       // CONFIG.BBS as far as cfgsync writes it
constexpr std::size_t kHeadSize = 1911;  // never read; zeros in a new file
constexpr std::size_t kBoardTable = kHeadSize;
constexpr std::size_t kEnd = kBoardTable + kBoards * qboard::kSize;  // 9711
}  // namespace config

// Writes the board table of CONFIG.BBS in the current directory from the
// message areas of MESSAGES.RA, creating CONFIG.BBS with an empty head when
// there is none; the rest of an existing CONFIG.BBS is left as it was.
// Returns kExitWritten when the whole table was written, kExitFailed when any
// step failed, with its line on standard error. Arguments are ignored.
int run(Platform& platform, Args args, Output& out, Reporter& reporter);

// Loads MESSAGES.RA, whole, into `msgboard`. False, and reported, when the
// file cannot be opened for update, is refused, fails a read, or the table
// cannot be had.
bool load_areas_file(AreaTable& msgboard, DataFiles& files, Reporter& reporter);

// Builds the 200 board records from `msgboard` (loaded) and writes them
// into CONFIG.BBS; returns the exit status. Prints one of the two opening
// messages once CONFIG.BBS is open.
int write_board_table(Platform& platform, const AreaTable& msgboard, DataFiles& files,
                      Reporter& reporter, Output& out);

}  // namespace wm::cfgsync

#endif  // WENDMARK_CFGSYNC_CFGSYNC_H_
