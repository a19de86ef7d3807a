#ifndef WENDMARK_ROSTER_ROSTER_H_
#define WENDMARK_ROSTER_ROSTER_H_

#include "core/output.h"
#include "core/program.h"
#include "platform/platform.h"

namespace wm::roster {

constexpr char kProgram[] = "roster";

constexpr int kExitUsage = 0;
constexpr int kExitNoUserFile = 1;
// USERS.BBS failed a read, or the listing could not be written: the
// listing is not whole, whatever of it was shown.
constexpr int kExitFailed = 0;
// Otherwise the status is the number of users listed, held at this ceiling:
// a caller sees only 8 bits, and 256 users must not read as "none found".
constexpr int kExitMaxCount = 255;

// What --help shows.
constexpr char kHelp[] =
    "Usage: roster [search pattern] [-p]\r\n"
    "Lists the users of USERS.BBS in the current directory: all of them, or\r\n"
    "those whose name, city, data or home phone contains the pattern (names\r\n"
    "and cities ignoring case). '*' lists all; a later word -p shows each\r\n"
    "user's home phone and stored password instead of the data phone.\r\n"
    "roster ? gives the short usage text.\r\n"
    "Exit status: the number of users listed, 255 for 255 or more; 1 also when\r\n"
    "USERS.BBS cannot be opened; 0 after the usage text or a failure.\r\n"
    "  roster --help      this text      roster --version   the version\r\n";

// Lists the users of USERS.BBS in the current directory, one line each: all
// of them without arguments or with the pattern "*", otherwise those whose
// name, location, data or voice phone contains the words of the command line
// joined with blanks (names and locations ignoring case). A later word "-p"
// shows each user's stored password in place of the data phone. The banner
// goes to standard error, before the lines about USERS.BBS itself (one that
// is no regular file, or failed a read); everything else to `out`. Returns
// the number of users listed (see kExitMaxCount), or one of the statuses
// above.
int run(Platform& platform, Args args, Output& out, Reporter& reporter);

}  // namespace wm::roster

#endif  // WENDMARK_ROSTER_ROSTER_H_
