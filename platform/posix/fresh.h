// Data files made fresh on POSIX: written under their temporary name
// (platform/fresh_name.h) in the directory their name leads to, and
// renamed into place once whole (Platform::finish_new).
#ifndef WENDMARK_PLATFORM_POSIX_FRESH_H_
#define WENDMARK_PLATFORM_POSIX_FRESH_H_

#include <sys/stat.h>

namespace wm::posix {

// The status an open took of the file it opened, which a look at the
// handle right after it need not take again.
struct Opened {
  bool known = false;
  struct stat status = {};
};

// Opens the temporary of the file `name` in the directory `dir`, where
// `name` is not: made with exclusive creation, never through a link. A
// temporary left there by a run that was killed is taken over when it is a
// regular file of the effective user with one link; anything else there
// gives EEXIST. `flags` are the open's own (O_RDWR and the rest). `dir` may
// be AT_FDCWD. Returns the descriptor, its status in `opened`, or -1 with
// errno set.
int open_fresh(int dir, const char* name, int flags, Opened& opened);

// Platform::finish_new for the descriptor `fd`, closed already.
bool finish_fresh(int fd, bool keep, int& error);

}  // namespace wm::posix

#endif  // WENDMARK_PLATFORM_POSIX_FRESH_H_
