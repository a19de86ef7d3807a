// The link walk behind PosixPlatform's opens.
#include "platform/posix/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/fresh.h"

namespace wm::posix {

namespace {

// A directory is opened only to walk through it: O_PATH needs no read
// permission where the system has it.
#ifdef O_PATH
constexpr int kWalk = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kWalk = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The most links, and second looks at a link that changed, one name may
// take, as the kernel counts links.
constexpr int kMaxSteps = 40;

// A descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(-1); }
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// What is left to walk of a name, as a path: its first component is
// taken next, and a link's target goes in front of the rest. Bounded, as
// the kernel bounds a path; no std::string, which would bring the C++
// runtime's exception machinery into every program.
class PathLeft {
 public:
  static constexpr std::size_t kMax = 2 * PATH_MAX;

  // False when `path` does not fit.
  bool set(std::string_view path) {
    if (path.size() > kMax) return false;
    std::memcpy(bytes_, path.data(), path.size());
    at_ = 0;
    size_ = path.size();
    return true;
  }

  bool empty() const { return at_ == size_; }

  // The next component into `part` (zero-ended), and whether it is the
  // last. "." is taken only at the end, where it stands for the directory
  // itself, as a name ending in '/' does. False, with errno set, for a
  // component longer than a name may be.
  bool take(char (&part)[NAME_MAX + 1], bool& last) {
    for (;;) {
      while (at_ < size_ && bytes_[at_] == '/') ++at_;
      std::size_t end = at_;
      while (end < size_ && bytes_[end] != '/') ++end;
      const std::string_view name(bytes_ + at_, end - at_);
      const bool trailing_slash = end < size_;
      at_ = end;
      while (at_ < size_ && bytes_[at_] == '/') ++at_;
      if ((name.empty() || name == ".") && !empty()) continue;
      if (name.size() > NAME_MAX) {
        errno = ENAMETOOLONG;
        return false;
      }
      // "a/" is the directory a itself: "a", then ".".
      const std::string_view taken = name.empty() ? "." : name;
      std::memcpy(part, taken.data(), taken.size());
      part[taken.size()] = '\0';
      if (trailing_slash && empty() && taken != ".") {
        const std::string_view dot = ".";
        if (!put_front(dot)) return false;
      }
      last = empty();
      return true;
    }
  }

  // `target` in front of what is left; false, with errno set, when the
  // whole does not fit.
  bool put_front(std::string_view target) {
    const std::size_t rest = size_ - at_;
    const std::size_t sep = rest > 0 ? 1 : 0;
    if (target.size() + sep + rest > kMax) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memmove(bytes_ + target.size() + sep, bytes_ + at_, rest);
    std::memcpy(bytes_, target.data(), target.size());
    if (sep) bytes_[target.size()] = '/';
    at_ = 0;
    size_ = target.size() + sep + rest;
    return true;
  }

  // Back to before the component just taken, to take it again.
  bool retake(const char* part) { return put_front(part); }

 private:
  // The counts first, on the page a short name's bytes share with them.
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  char bytes_[kMax] = {};
};

// The room of the walk under way (a walk is one open at a time): what is
// left of its path, and a link's target as read. 12 KiB would be much of a
// small stack, and take pages of their own there at every open, where here
// a short name touches one page and the target only a walk that meets a
// link. At namespace scope, so that no guard is checked at each open, and
// constant: zero in the executable's image, with no code run for it before
// main().
struct WalkRoom {
  PathLeft left;
  char target[PATH_MAX] = {};
};
constinit WalkRoom walk_room;

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The target of the link `name` in `dir`, into `target`; its length, or -1
// with errno set (ENAMETOOLONG when it does not fit).
ssize_t read_link(int dir, const char* name, char (&target)[PATH_MAX]) {
  const ssize_t n = ::readlinkat(dir, name, target, sizeof target);
  if (n >= static_cast<ssize_t>(sizeof target)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return n;
}

}  // namespace

int open_at(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether a directory is one that someone other than the effective user
// and the superuser may change, and whose it is.
struct Trust {
  bool others = false;       // another account may change it
  UntrustedLink as_found{};  // what a refusal in it says

  bool set(int dir, uid_t me) {
    struct stat s;
    if ((dir == AT_FDCWD ? ::stat(".", &s) : ::fstat(dir, &s)) != 0) return false;
    const bool foreign = s.st_uid != me && s.st_uid != 0;
    const bool writable = (s.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (s.st_mode & S_ISVTX) == 0;
    others = foreign || writable;
    as_found = {true, static_cast<std::uint64_t>(s.st_uid), UntrustedLink::Why::kLinkInDirectory,
                !foreign && writable};
    return true;
  }
};

// The name is walked one component at a time, each looked at (lstat)
// before it is opened, and opened with O_NOFOLLOW, so the kernel follows
// no link of its own accord and opens nothing but directories and regular
// files: a device is refused unopened, as opening some (a watchdog, a
// serial line) acts. A link's target is read here, and for a `written`
// file its owner and its directory weighed; a second look makes sure the
// link read is the one weighed. A link cannot be changed between the look
// and the use: each step goes on from the directory already open, the
// first from the process's working directory itself (AT_FDCWD), which no
// one else can move it from. What the open gives is checked to be what
// was looked at.
int open_walked(std::string_view name, int flags, bool written, UntrustedLink& untrusted,
                int& error, Opened& opened) {
  untrusted = {};
  opened.known = false;
  const auto failed = [&](int why) {
    error = why;
    return -1;
  };
  if (name.empty()) return failed(ENOENT);
  const uid_t me = written ? ::geteuid() : 0;  // weighed for written files alone
  const bool create = (flags & O_CREAT) != 0;
  const int existing = flags & ~O_CREAT;
  PathLeft& left = walk_room.left;
  if (!left.set(name)) return failed(ENAMETOOLONG);
  Fd dir(name.starts_with('/') ? ::open("/", kWalk) : AT_FDCWD);
  Trust trust;
  if (dir.get() == -1 || (written && !trust.set(dir.get(), me))) return failed(errno);
  for (int steps = 0; !left.empty();) {
    char part[NAME_MAX + 1];
    bool last = false;
    if (!left.take(part, last)) return failed(errno);
    struct stat link;
    int refusal = ELOOP;
    if (last) {
      if (::fstatat(dir.get(), part, &link, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !create) return failed(errno);
        // A written file is made under its temporary name.
        const int fd = written ? open_fresh(dir.get(), part, existing, opened)
                               : open_at(dir.get(), part, existing | O_CREAT | O_NOFOLLOW);
        return fd < 0 ? failed(errno) : fd;
      }
      if (!S_ISLNK(link.st_mode)) {
        if (S_ISDIR(link.st_mode)) return failed(EISDIR);
        if (!S_ISREG(link.st_mode)) return failed(ENXIO);
        if (written && trust.others && link.st_nlink > 1) {
          untrusted = trust.as_found;
          untrusted.why = UntrustedLink::Why::kHardLinks;
          return failed(ELOOP);
        }
        if (++steps > kMaxSteps) return failed(ELOOP);
        const int fd = open_at(dir.get(), part, existing | O_NOFOLLOW);
        struct stat& got = opened.status;
        if (fd >= 0 && ::fstat(fd, &got) == 0 && got.st_dev == link.st_dev &&
            got.st_ino == link.st_ino) {
          opened.known = true;
          return fd;
        }
        const int why = errno;
        if (fd >= 0) ::close(fd);
        // Replaced between the look and the open: looked at again.
        if (fd < 0 && why != ELOOP && why != ENOENT) return failed(why);
        if (!left.retake(part)) return failed(errno);
        continue;
      }
    } else {
      const int fd = open_at(dir.get(), part, kWalk | O_NOFOLLOW);
      if (fd >= 0) {
        dir.reset(fd);
        if (written && !trust.set(dir.get(), me)) return failed(errno);
        continue;
      }
      // A link met with O_NOFOLLOW gives ELOOP, or ENOTDIR for O_PATH.
      if (errno != ELOOP && errno != ENOTDIR) return failed(errno);
      refusal = errno;
      if (::fstatat(dir.get(), part, &link, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    }
    if (++steps > kMaxSteps) return failed(ELOOP);
    if (!S_ISLNK(link.st_mode)) {
      // No directory where one is needed; or the link was replaced
      // since, and the component is taken again.
      if (!last && refusal == ENOTDIR) return failed(ENOTDIR);
      if (!left.retake(part)) return failed(errno);
      continue;
    }
    if (written && trust.others) {
      untrusted = trust.as_found;
      return failed(ELOOP);
    }
    if (written && link.st_uid != me && link.st_uid != 0) {
      untrusted = {true, static_cast<std::uint64_t>(link.st_uid)};
      return failed(ELOOP);
    }
    char(&target)[PATH_MAX] = walk_room.target;
    const ssize_t size = read_link(dir.get(), part, target);
    struct stat again;
    if (size < 0 || ::fstatat(dir.get(), part, &again, AT_SYMLINK_NOFOLLOW) != 0) {
      return failed(errno);
    }
    if (!same_entry(link, again)) {
      if (!left.retake(part)) return failed(errno);
      continue;
    }
    if (size == 0) return failed(ENOENT);
    if (target[0] == '/') {
      dir.reset(::open("/", kWalk));
      if (dir.get() < 0 || (written && !trust.set(dir.get(), me))) return failed(errno);
    }
    if (!left.put_front(std::string_view(target, static_cast<std::size_t>(size)))) {
      return failed(errno);
    }
  }
  return failed(ENOENT);  // never reached: the last component returns
}

}  // namespace wm::posix
