// The sample BBS: a small data directory of invented areas, users, messages
// and a menu, the same on every run, for the demo and for trying the
// programs out.
#ifndef WENDMARK_TOOLS_SAMPLEBBS_H_
#define WENDMARK_TOOLS_SAMPLEBBS_H_

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace wm::sample {

constexpr int kExitWritten = 0;
constexpr int kExitFailed = 1;

constexpr int kAreas = 12;
constexpr int kUsers = 36;
constexpr int kMessages = 300;
constexpr int kMenuRecords = 6;

constexpr char kMenuFile[] = "MAIN.MNU";

// A user with new mail in several areas, some of it addressed to their
// alternate name, and a user whose mail has all been received.
constexpr char kMailUser[] = "Ada Lanternby";
constexpr char kMailUserAlias[] = "Lantern";
constexpr char kQuietUser[] = "Bram Tollwick";

// A user whose name is not all ASCII, stored in code page 437 as a DOS BBS
// keeps it ("Jürgen Müller"), with new mail in two areas whose names are
// not all ASCII either. The sample's other accents and its box-drawing
// characters are in code page 437 too.
constexpr char kAccentedUser[] = "J\x81rgen M\x81ller";

// Writes MESSAGES.RA, USERS.BBS, MSGHDR.BBS and the menu file into `dir`,
// which is created when missing. MSGIDX.BBS, MSGINFO.BBS and CONFIG.BBS are
// left for the programs to make. Returns false, with a line on `err`, when a
// file cannot be written whole.
bool write_sample(const std::filesystem::path& dir, std::ostream& err);

// Command line: the directory to write. Prints a summary on `out`.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace wm::sample

#endif  // WENDMARK_TOOLS_SAMPLEBBS_H_
