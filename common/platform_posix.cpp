// The platform on POSIX systems.
#include "common/platform.h"
#include "common/platform_hosted.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wm {

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kUpdateNeverWritten:
    case OpenMode::kUpdate:
      return O_RDWR;
    case OpenMode::kCreate:
      return O_RDWR | O_CREAT;
  }
  return O_RDONLY;
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

void fill(const struct stat& s, FileStatus& st) {
  st.kind = kind_of(s.st_mode);
  st.size = s.st_size < 0 ? 0 : static_cast<std::uint64_t>(s.st_size);
  st.identity = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

int fd_of(Platform::Handle h) { return static_cast<int>(h); }

// A conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(const std::string& from, const std::string& to)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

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

// `path`'s components, last first, onto `left` (whose back is walked
// next). "." stays only at the end, where it stands for the directory
// itself, as a name ending in '/' does.
void push_components(std::string_view path, std::vector<std::string>& left) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = end + 1;
  }
  if (parts.empty() || path.ends_with('/') || path.ends_with("/.") || path == ".") {
    parts.emplace_back(".");
  }
  left.insert(left.end(), std::make_move_iterator(parts.rbegin()),
              std::make_move_iterator(parts.rend()));
}

bool same_entry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The target of the link `name` in `dir`; false with errno set.
bool read_link(int dir, const std::string& name, std::size_t size_hint, std::string& target) {
  std::vector<char> buffer(std::max<std::size_t>(size_hint + 1, 256));
  for (;;) {
    const ssize_t n = ::readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// A regular file opened without O_NONBLOCK's effect on its reads; see
// PosixPlatform::open.
int opened(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// O_NONBLOCK: opening a FIFO with no writer, or some devices, would wait
// for ever. O_NOCTTY: a terminal named as a data file must not become the
// process's controlling one.
int data_file_flags(OpenMode mode) { return open_flags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; }

int open_at(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixPlatform final : public HostedPlatform {
 public:
  Handle open(std::string_view name, OpenMode mode, int& error) override {
    const int fd = open_at(AT_FDCWD, std::string(name).c_str(), data_file_flags(mode));
    if (fd < 0) {
      error = errno;
      return kNoHandle;
    }
    // Reads of a regular file never wait anyway; whatever else was opened
    // is refused by the caller before it is read.
    return opened(fd);
  }

  // The name is walked one component at a time, each opened with
  // O_NOFOLLOW, so the kernel follows no link of its own accord: a link is
  // looked at (lstat), its owner weighed and its target read here, and a
  // second look makes sure the link read is the one weighed. A link cannot
  // be changed between the look and the use: each step goes on from the
  // directory already open.
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    untrusted = {};
    const auto failed = [&](int why) {
      error = why;
      return kNoHandle;
    };
    if (name.empty()) return failed(ENOENT);
    const uid_t me = ::geteuid();
    std::vector<std::string> left;
    push_components(name, left);
    Fd dir(::open(name.starts_with('/') ? "/" : ".", kWalk));
    if (dir.get() < 0) return failed(errno);
    for (int steps = 0; !left.empty();) {
      const std::string part = std::move(left.back());
      left.pop_back();
      const bool last = left.empty();
      if (last) {
        const int fd = open_at(dir.get(), part.c_str(), data_file_flags(mode) | O_NOFOLLOW);
        if (fd >= 0) return opened(fd);
        if (errno != ELOOP) return failed(errno);
      } else {
        const int fd = open_at(dir.get(), part.c_str(), kWalk | O_NOFOLLOW);
        if (fd >= 0) {
          dir.reset(fd);
          continue;
        }
        // A link met with O_NOFOLLOW gives ELOOP, or ENOTDIR for O_PATH.
        if (errno != ELOOP && errno != ENOTDIR) return failed(errno);
      }
      const int refusal = errno;
      struct stat link;
      if (::fstatat(dir.get(), part.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed(errno);
      }
      if (++steps > kMaxSteps) return failed(ELOOP);
      if (!S_ISLNK(link.st_mode)) {
        // No directory where one is needed; or the link was replaced
        // since, and the component is taken again.
        if (!last && refusal == ENOTDIR) return failed(ENOTDIR);
        left.push_back(part);
        continue;
      }
      if (link.st_uid != me && link.st_uid != 0) {
        untrusted = {true, static_cast<std::uint64_t>(link.st_uid)};
        return failed(ELOOP);
      }
      std::string target;
      struct stat again;
      if (!read_link(dir.get(), part, static_cast<std::size_t>(link.st_size), target) ||
          ::fstatat(dir.get(), part.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0) {
        return failed(errno);
      }
      if (!same_entry(link, again)) {
        left.push_back(part);
        continue;
      }
      if (target.empty()) return failed(ENOENT);
      if (target.starts_with('/')) {
        dir.reset(::open("/", kWalk));
        if (dir.get() < 0) return failed(errno);
      }
      push_components(target, left);
    }
    return failed(ENOENT);  // never reached: the last component returns
  }

  bool status(Handle h, FileStatus& st, int& error) override {
    struct stat s;
    if (::fstat(fd_of(h), &s) != 0) {
      error = errno;
      return false;
    }
    fill(s, st);
    return true;
  }

  bool status(std::string_view name, FileStatus& st, int& error) override {
    struct stat s;
    if (::stat(std::string(name).c_str(), &s) != 0) {
      error = errno;
      return false;
    }
    fill(s, st);
    return true;
  }

  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    ssize_t got;
    do {
      got = ::read(fd_of(h), to.data(), to.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) error = errno;
    return got;
  }

  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override {
    std::size_t done = 0;
    while (done < to.size()) {
      const ssize_t got = ::pread(fd_of(h), to.data() + done, to.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        error = errno;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
  }

  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override {
    return write_all(fd_of(h), from.data(), from.size(), error);
  }

  bool seek(Handle h, std::uint64_t offset, int& error) override {
    if (::lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET) < 0) {
      error = errno;
      return false;
    }
    return true;
  }

  bool truncate(Handle h, std::uint64_t length, int& error) override {
    int r;
    do {
      r = ::ftruncate(fd_of(h), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) error = errno;
    return r == 0;
  }

  bool close(Handle h, int& error) override {
    // Linux releases the descriptor even when close() reports EINTR, so it
    // is never retried.
    if (::close(fd_of(h)) != 0) {
      error = errno;
      return false;
    }
    return true;
  }

  bool has_entry(std::string_view name) override {
    // lstat: a link or a directory of that name counts as present too.
    struct stat s;
    return ::lstat(std::string(name).c_str(), &s) == 0;
  }

  bool list_names(NameVisitor& visitor, int& error) override {
    DIR* dir = ::opendir(".");
    if (dir == nullptr) {
      error = errno;
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") visitor.visit(name);
    }
    const int failed = errno;
    ::closedir(dir);
    if (failed != 0) {
      error = failed;
      return false;
    }
    return true;
  }

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    return write_all(static_cast<int>(s), bytes.data(), bytes.size(), error);
  }

  bool is_terminal(Stream s) override { return ::isatty(static_cast<int>(s)) == 1; }

  std::string_view describe(int error) override { return std::strerror(error); }


  bool prepare_process() override {
    for (int fd = 0; fd <= 2; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
      // The lowest free descriptor is this one, as the lower ones are open.
      const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null < 0) return false;
      if (null != fd) {
        const bool moved = ::dup2(null, fd) == fd;
        ::close(null);
        if (!moved) return false;
      }
    }
    ::signal(SIGPIPE, SIG_IGN);
    // A write past the file-size limit then fails with EFBIG, as a full
    // disk fails one, and is reported.
    ::signal(SIGXFSZ, SIG_IGN);
    return true;
  }

  bool arguments(int argc, char** argv, std::span<const std::string_view>& words) override {
    // The shell has split the command line already.
    words_.clear();
    for (int i = 1; i < argc; ++i) words_.emplace_back(argv[i]);
    words = words_;
    return true;
  }

  const char* environment(const char* name) override { return std::getenv(name); }

  bool byte_texts(std::string_view from, std::string_view to, ByteTexts& texts) override {
    Converter conv{std::string(from), std::string(to)};
    if (!conv.ok()) return false;
    for (int b = 0; b < 256; ++b) {
      texts[b] = Glyph{};
      char byte = static_cast<char>(b);
      char* in = &byte;
      std::size_t in_left = 1;
      // Far more than one character takes in any charset, shift sequences
      // included.
      char buffer[32];
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      ::iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);  // initial state
      const std::size_t done = ::iconv(conv.get(), &in, &in_left, &out, &out_left);
      if (done == kFailed && errno == EINVAL) return false;
      // A failure is a byte `from` has no character for, or one `to` lacks;
      // an irreversible conversion (done > 0) is only an approximation of
      // it. Either way the byte has no text.
      if (done != 0) continue;
      if (::iconv(conv.get(), nullptr, nullptr, &out, &out_left) == kFailed) continue;
      const auto size = static_cast<std::size_t>(out - buffer);
      if (size > texts[b].bytes.size()) continue;
      std::memcpy(texts[b].bytes.data(), buffer, size);
      texts[b].size = static_cast<std::uint8_t>(size);
    }
    return true;
  }

  bool is_text(std::string_view text, std::string_view charset) override {
    // Every charset's characters are in Unicode, so only text that is not
    // valid in `charset` fails to convert.
    Converter conv{std::string(charset), "UTF-8"};
    if (!conv.ok()) return false;
    std::string input(text);  // iconv takes a pointer to non-const input
    char* in = input.data();
    std::size_t in_left = input.size();
    while (in_left > 0) {
      char buffer[256];
      char* out = buffer;
      std::size_t out_left = sizeof buffer;
      if (::iconv(conv.get(), &in, &in_left, &out, &out_left) == kFailed && errno != E2BIG) {
        return false;
      }
    }
    return true;
  }

  bool locale_charset(CharsetName& charset) override {
    // newlocale reads the same variables as setlocale, but the process
    // keeps its "C" locale, so nothing else in the programs changes
    // behaviour.
    const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const std::string_view name = ::nl_langinfo_l(CODESET, loc);
    const bool fits = name.size() <= charset.bytes.size();
    if (fits) {
      name.copy(charset.bytes.data(), name.size());
      charset.size = name.size();
    }
    ::freelocale(loc);
    return fits;
  }

 private:
  static bool write_all(int fd, const void* data, std::size_t size, int& error) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const ssize_t put = ::write(fd, p, size);
      if (put < 0) {
        if (errno == EINTR) continue;
        // A non-blocking pipe or socket that is full, left so by the
        // parent: the rest goes out once the reader has taken some.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd, error)) continue;
        error = errno;
        return false;
      }
      p += put;
      size -= static_cast<std::size_t>(put);
    }
    return true;
  }

  // False with `error` set when poll fails.
  static bool wait_writable(int fd, int& error) {
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0) {
      if (errno != EINTR) {
        error = errno;
        return false;
      }
    }
    return true;
  }

  std::vector<std::string_view> words_;
};

}  // namespace

Platform& native_platform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace wm
