#ifndef WENDMARK_BASEFIX_BASEFIX_H_
#define WENDMARK_BASEFIX_BASEFIX_H_

#include "core/output.h"
#include "core/program.h"
#include "platform/platform.h"

namespace wm::basefix {

constexpr char kProgram[] = "basefix";

constexpr int kExitRebuilt = 1;
constexpr int kExitFailed = 0;

// What --help shows.
constexpr char kHelp[] =
    "Usage: basefix\r\n"
    "Rebuilds MSGIDX.BBS and MSGINFO.BBS in the current directory, the BBS's\r\n"
    "data directory, from the message headers in MSGHDR.BBS, numbering the\r\n"
    "messages 1, 2, 3, ... in file order. Both files are rewritten in place:\r\n"
    "keep a copy of them first. Arguments are ignored, but for those below.\r\n"
    "Exit status: 1 when both files were rebuilt, 0 on any failure (its reason\r\n"
    "on standard error).\r\n"
    "  basefix --help (or -h, -?, /?)  this text    basefix --version  the version\r\n";

// Rebuilds MSGIDX.BBS and MSGINFO.BBS in the current directory from the
// message headers in MSGHDR.BBS, numbering the messages 1, 2, 3, ... in file
// order. Prints its banner and nothing else on stdout; returns kExitRebuilt
// when both files were written whole, kExitFailed at the first step that
// fails, with its line on standard error. Arguments are ignored.
int run(Platform& platform, Args args, Output& out, Reporter& reporter);

// The rebuild itself; run() without the arguments.
int rebuild_idx(Platform& platform, Output& out, Reporter& reporter);

}  // namespace wm::basefix

#endif  // WENDMARK_BASEFIX_BASEFIX_H_
