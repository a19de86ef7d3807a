// The open of a file the programs are to write, on POSIX systems: its name
// walked one component at a time, so that no link is followed before its
// owner is weighed. See Platform::open_written.
#ifndef WENDMARK_PLATFORM_POSIX_WALK_H_
#define WENDMARK_PLATFORM_POSIX_WALK_H_

#include <string_view>

#include "platform/platform.h"

namespace wm::posix {

// openat(), again whenever a signal interrupts it.
int open_at(int dir, const char* name, int flags);

// The descriptor of `name` opened with `flags` (and O_NOFOLLOW) once every
// link on the way is one the process's user or root owns; -1 with `error`
// set otherwise, and for a link of anyone else's, its owner in `untrusted`.
int open_walked(std::string_view name, int flags, UntrustedLink& untrusted, int& error);

}  // namespace wm::posix

#endif  // WENDMARK_PLATFORM_POSIX_WALK_H_
