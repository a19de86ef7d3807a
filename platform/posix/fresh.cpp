#include "platform/posix/fresh.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/fresh_name.h"

namespace wm::posix {

namespace {

// A file under way: its descriptor, the directory it is in (held open, so
// that the rename happens where the file was made, whatever becomes of the
// names on the way), its name and its temporary name. No program has more
// than one under way at a time; the others leave room for a Platform that
// a test stands in front of this one, which may drop a finish_new().
struct Fresh {
  bool used;
  int fd;
  int dir;
  dev_t device;
  ino_t file;
  char name[NAME_MAX + 1];
  char temp[NAME_MAX + 1];
};

// A directory held only to rename in: O_PATH needs no read permission
// where the system has it.
#ifdef O_PATH
constexpr int kHeld = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHeld = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Plain data at namespace scope: zero before main(), with no guard.
Fresh fresh[4];

// Whether a slot is in use still: one whose descriptor was closed, and
// perhaps given to another file since, without a finish_new() is free.
bool in_use(Fresh& f) {
  if (!f.used) return false;
  struct stat s;
  if (::fstat(f.fd, &s) == 0 && s.st_dev == f.device && s.st_ino == f.file) return true;
  f.used = false;
  ::close(f.dir);
  return false;
}

int open_again(int dir, const char* temp, int flags) {
  struct stat before;
  if (::fstatat(dir, temp, &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(before.st_mode) || before.st_nlink != 1 || before.st_uid != ::geteuid()) {
    errno = EEXIST;
    return -1;
  }
  int fd;
  do {
    fd = ::openat(dir, temp, (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW);
  } while (fd < 0 && errno == EINTR);
  struct stat after;
  if (fd >= 0 && (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev ||
                  after.st_ino != before.st_ino)) {
    ::close(fd);
    errno = EEXIST;  // replaced between the look and the open
    return -1;
  }
  return fd;
}

}  // namespace

int open_fresh(int dir, const char* name, int flags, Opened& opened) {
  Fresh* slot = nullptr;
  for (Fresh& f : fresh) {
    if (!in_use(f)) slot = &f;
  }
  const std::size_t size = std::strlen(name);
  if (slot == nullptr || size > NAME_MAX) {
    errno = slot == nullptr ? EMFILE : ENAMETOOLONG;
    return -1;
  }
  const std::size_t temp_size = fresh_name(name, std::span(slot->temp, NAME_MAX));
  if (temp_size == 0) {
    errno = ENAMETOOLONG;
    return -1;
  }
  slot->temp[temp_size] = '\0';
  // The working directory is held as a descriptor of its own: a test's
  // process may move to another between the open and the finish.
  const int held = dir == AT_FDCWD ? ::open(".", kHeld) : ::fcntl(dir, F_DUPFD_CLOEXEC, 3);
  if (held < 0) return -1;
  int fd;
  do {
    fd = ::openat(dir, slot->temp, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == EEXIST) fd = open_again(dir, slot->temp, flags);
  if (fd < 0) {
    const int why = errno;
    ::close(held);
    errno = why;
    return -1;
  }
  struct stat& s = opened.status;
  if (::fstat(fd, &s) != 0) {
    const int why = errno;
    ::close(fd);
    ::close(held);
    errno = why;
    return -1;
  }
  // A slot of this descriptor is one closed without a finish_new(): the
  // number is this file's now.
  for (Fresh& f : fresh) {
    if (&f != slot && f.used && f.fd == fd) {
      f.used = false;
      ::close(f.dir);
    }
  }
  slot->device = s.st_dev;
  slot->file = s.st_ino;
  std::memcpy(slot->name, name, size + 1);
  slot->fd = fd;
  slot->dir = held;
  slot->used = true;
  opened.known = true;
  return fd;
}

bool finish_fresh(int fd, bool keep, int& error) {
  for (Fresh& f : fresh) {
    if (!f.used || f.fd != fd) continue;
    f.used = false;
    const int done = keep ? ::renameat(f.dir, f.temp, f.dir, f.name) : ::unlinkat(f.dir, f.temp, 0);
    const int why = errno;
    ::close(f.dir);
    if (done != 0) {
      error = why;
      return false;
    }
    return true;
  }
  return true;
}

}  // namespace wm::posix
