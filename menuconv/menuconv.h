#ifndef WENDMARK_MENUCONV_MENUCONV_H_
#define WENDMARK_MENUCONV_MENUCONV_H_

#include "core/output.h"
#include "core/program.h"
#include "platform/platform.h"

namespace wm::menuconv {

constexpr char kProgram[] = "menuconv";

constexpr int kExitConverted = 1;
constexpr int kExitFailed = 0;

// What --help shows.
constexpr char kHelp[] =
    "Usage: menuconv oldmenu newmenu\r\n"
    "Converts the menu file oldmenu, of 464-byte records, into a new menu file\r\n"
    "newmenu of 167-byte records, one for each in the same order. The names\r\n"
    "are used as typed; newmenu is created, or overwritten when it exists.\r\n"
    "Exit status: 1 when the new menu was written whole, 0 on any failure.\r\n"
    "  menuconv --help    this text      menuconv --version the version\r\n";

// Converts the menu file named by args[0], made of RA2MENU records, into a
// new menu file named by args[1], made of MENU records, one for each in the
// same order; further arguments are ignored. Prints its progress and each
// record's first text on `out`. Returns kExitConverted when the new file was
// written whole, kExitFailed at the first step that fails.
int run(Platform& platform, Args args, Output& out, Reporter& reporter);

}  // namespace wm::menuconv

#endif  // WENDMARK_MENUCONV_MENUCONV_H_
