#ifndef WENDMARK_POSTSCAN_POSTSCAN_H_
#define WENDMARK_POSTSCAN_POSTSCAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/area_table.h"
#include "core/datafile.h"
#include "core/output.h"
#include "core/program.h"
#include "formats/msgbase.h"

namespace wm::postscan {

constexpr char kProgram[] = "postscan";

// A caller sees the exit status modulo 256, so a count above this would
// wrap and could read as "no mail".
constexpr int kExitCountCap = 255;
// Usage text, a missing MSGINFO.BBS or MSGHDR.BBS, a failed read, no
// memory: nothing found.
constexpr int kExitNoScan = 0;

// What --help shows.
constexpr char kHelp[] =
    "Usage: postscan user name\r\n"
    "Reports, per message area, the messages in the message base of the\r\n"
    "current directory that are addressed to the user (or to the user's\r\n"
    "alternate names in USERS.BBS) and not yet received. The words of the\r\n"
    "command line are joined with single blanks; case is ignored.\r\n"
    "Exit status: the number of new messages, 255 for 255 or more; 0 also when\r\n"
    "no name is given or the base could not be checked.\r\n"
    "  postscan --help    this text      postscan --version the version\r\n";

// The joined name is cut to this many characters.
constexpr std::size_t kNameMax = 127;

// Numbers kept per board; further new mail of that board is not counted.
constexpr std::uint16_t kMailboxLimit = 99;

// Checks the message base in the current directory for mail addressed to the
// user named by the words of `args` that the user has not yet received,
// prints per area the numbers of those messages, and returns their count,
// capped at kExitCountCap. Everything goes to `out` but the lines about the
// files themselves (more than one answering to a name, one that is no
// regular file, one that failed a read), which are reported; every file is
// only read. After a failed read nothing more is printed.
int run(Platform& platform, Args args, Output& out, Reporter& reporter);

// The scan: examines the headers in MSGHDR.BBS from `msginfo`'s lowmsg to
// its highmsg, drawing a progress figure, and reports the messages whose
// addressee equals one of `names` (ASCII case ignored) and whose received
// bit is clear. `msgboard` names the areas. Returns the full count, 0 when
// nothing was found or MSGHDR.BBS could not be opened, and nothing, with
// the failure reported and no report of mail, when it failed past its open
// or a header could not be read.
std::optional<unsigned> find_new_mail(Platform& platform, std::span<const std::string_view> names,
                                      const MsgInfo& msginfo, const AreaNames& msgboard,
                                      DataFiles& files, Reporter& reporter, Output& out);

}  // namespace wm::postscan

#endif  // WENDMARK_POSTSCAN_POSTSCAN_H_
