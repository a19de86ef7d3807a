// The open of a file the programs are to write, on POSIX systems: its name
// walked one component at a time, so that no link is followed before its
// owner is weighed. See Platform::open_written.
#ifndef WENDMARK_PLATFORM_POSIX_WALK_H_
#define WENDMARK_PLATFORM_POSIX_WALK_H_

#include <string_view>

#include "platform/platform.h"
#include "platform/posix/fresh.h"

namespace wm::posix {

// openat(), again whenever a signal interrupts it.
int open_at(int dir, const char* name, int flags);

// The descriptor of `name` opened with `flags` (and O_NOFOLLOW), once it
// is seen to lead to a regular file: EISDIR for a directory, ENXIO for
// anything else, which is not opened. A missing file opened with O_CREAT
// for a file to be `written` is made under its temporary name
// (posix::open_fresh). For a `written` file every link on the way must be
// one the process's user or root owns, in a directory no other account
// controls, and a file of several links in such a directory is refused:
// -1 with `error` ELOOP then, and in `untrusted` why and whose; -1 with
// `error` set for any other failure. The status of the file opened goes
// into `opened` when the open took it.
int open_walked(std::string_view name, int flags, bool written, UntrustedLink& untrusted,
                int& error, Opened& opened);

}  // namespace wm::posix

#endif  // WENDMARK_PLATFORM_POSIX_WALK_H_
