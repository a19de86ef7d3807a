// The link walk behind PosixPlatform::open_written.
#include "platform/posix/walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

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
  char bytes_[kMax];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

// What is left of the path of the walk under way: a walk is one open at a
// time, and 8 KiB would be much of a small stack. At namespace scope, so
// that it is set up before main() and no guard is checked at each open.
PathLeft walk_left;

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

// The name is walked one component at a time, each opened with O_NOFOLLOW,
// so the kernel follows no link of its own accord: a link is looked at
// (lstat), its owner weighed and its target read here, and a second look
// makes sure the link read is the one weighed. A link cannot be changed
// between the look and the use: each step goes on from the directory
// already open.
int open_walked(std::string_view name, int flags, UntrustedLink& untrusted, int& error) {
  untrusted = {};
  const auto failed = [&](int why) {
    error = why;
    return -1;
  };
  if (name.empty()) return failed(ENOENT);
  const uid_t me = ::geteuid();
  PathLeft& left = walk_left;
  if (!left.set(name)) return failed(ENAMETOOLONG);
  Fd dir(::open(name.starts_with('/') ? "/" : ".", kWalk));
  if (dir.get() < 0) return failed(errno);
  for (int steps = 0; !left.empty();) {
    char part[NAME_MAX + 1];
    bool last = false;
    if (!left.take(part, last)) return failed(errno);
    if (last) {
      const int fd = open_at(dir.get(), part, flags | O_NOFOLLOW);
      if (fd >= 0) return fd;
      if (errno != ELOOP) return failed(errno);
    } else {
      const int fd = open_at(dir.get(), part, kWalk | O_NOFOLLOW);
      if (fd >= 0) {
        dir.reset(fd);
        continue;
      }
      // A link met with O_NOFOLLOW gives ELOOP, or ENOTDIR for O_PATH.
      if (errno != ELOOP && errno != ENOTDIR) return failed(errno);
    }
    const int refusal = errno;
    struct stat link;
    if (::fstatat(dir.get(), part, &link, AT_SYMLINK_NOFOLLOW) != 0) return failed(errno);
    if (++steps > kMaxSteps) return failed(ELOOP);
    if (!S_ISLNK(link.st_mode)) {
      // No directory where one is needed; or the link was replaced
      // since, and the component is taken again.
      if (!last && refusal == ENOTDIR) return failed(ENOTDIR);
      if (!left.retake(part)) return failed(errno);
      continue;
    }
    if (link.st_uid != me && link.st_uid != 0) {
      untrusted = {true, static_cast<std::uint64_t>(link.st_uid)};
      return failed(ELOOP);
    }
    char target[PATH_MAX];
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
      if (dir.get() < 0) return failed(errno);
    }
    if (!left.put_front(std::string_view(target, static_cast<std::size_t>(size)))) {
      return failed(errno);
    }
  }
  return failed(ENOENT);  // never reached: the last component returns
}

}  // namespace wm::posix
