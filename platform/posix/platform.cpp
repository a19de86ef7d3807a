// The platform on POSIX systems.
#include "platform/platform.h"
#include "platform/hosted.h"
#include "platform/posix/fresh.h"
#include "platform/posix/walk.h"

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
#include <iterator>

namespace wm {

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead: return O_RDONLY;
    case OpenMode::kUpdateNeverWritten:
    case OpenMode::kUpdate: return O_RDWR;
    case OpenMode::kCreate: return O_RDWR | O_CREAT;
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

// A text as the C library takes it: zero-ended, in storage of its own, on
// the stack when it is as short as a file name. Not a std::string, which
// would bring the C++ runtime's exception machinery into every program.
class CText {
 public:
  explicit CText(std::string_view text) {
    char* to = small_;
    if (text.size() >= sizeof small_) {
      to = large_ = static_cast<char*>(std::malloc(text.size() + 1));
      if (to == nullptr) return;
    }
    std::memcpy(to, text.data(), text.size());
    to[text.size()] = '\0';
    text_ = to;
  }
  CText(const CText&) = delete;
  CText& operator=(const CText&) = delete;
  ~CText() { std::free(large_); }

  // Null when there was no memory for a long text.
  char* get() const { return text_; }

 private:
  char small_[256];
  char* large_ = nullptr;
  char* text_ = nullptr;
};

// A conversion descriptor, closed when it goes out of scope.
class Converter {
 public:
  Converter(std::string_view from, std::string_view to) {
    const CText from_text(from);
    const CText to_text(to);
    if (from_text.get() != nullptr && to_text.get() != nullptr) {
      cd_ = ::iconv_open(to_text.get(), from_text.get());
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// A regular file opened without O_NONBLOCK's effect on its reads; see
// PosixPlatform::open. Linux does not block on a regular file's reads
// either way today, but says a program must not count on it.
int cleared_nonblock(int fd) {
  // Of the flags F_SETFL sets, the open asked for O_NONBLOCK alone, so
  // setting none clears it without reading them first.
  ::fcntl(fd, F_SETFL, 0);
  return fd;
}

// O_NONBLOCK: opening a FIFO with no writer, or some devices, would wait
// for ever. O_NOCTTY: a terminal named as a data file must not become the
// process's controlling one.
int data_file_flags(OpenMode mode) { return open_flags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK; }

class PosixPlatform final : public HostedPlatform {
 public:
  // Every name is walked, for reading too: what it leads to is looked at
  // before it is opened, so a device is never opened (see
  // posix::open_walked).
  Handle open(std::string_view name, OpenMode mode, int& error) override {
    UntrustedLink unused;
    const int fd = posix::open_walked(name, data_file_flags(mode), false, unused, error, opened_);
    return fd < 0 ? kNoHandle : opened(fd);
  }

  // A link on the way is followed only when its owner is trusted, and in a
  // directory no other account controls: see posix::open_walked.
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    const int fd = posix::open_walked(name, data_file_flags(mode), true, untrusted, error, opened_);
    return fd < 0 ? kNoHandle : opened(fd);
  }

  bool finish_new(Handle h, bool keep, int& error) override {
    used(h);
    return posix::finish_fresh(fd_of(h), keep, error);
  }

  bool status(Handle h, FileStatus& st, int& error) override {
    const bool known = opened_.known && opened_fd_ == fd_of(h);
    opened_.known = false;
    if (known) {
      fill(opened_.status, st);
      return true;
    }
    struct stat s;
    if (::fstat(fd_of(h), &s) != 0) {
      error = errno;
      return false;
    }
    fill(s, st);
    return true;
  }

  bool status(std::string_view name, FileStatus& st, int& error) override {
    const CText path(name);
    struct stat s;
    if (path.get() == nullptr) {
      error = ENOMEM;
      return false;
    }
    if (::stat(path.get(), &s) != 0) {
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
      const ssize_t got =
          ::pread(fd_of(h), to.data() + done, to.size() - done, static_cast<off_t>(offset + done));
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
    used(h);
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
    used(h);
    int r;
    do {
      r = ::ftruncate(fd_of(h), static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
    if (r != 0) error = errno;
    return r == 0;
  }

  bool close(Handle h, int& error) override {
    used(h);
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
    const CText path(name);
    struct stat s;
    return path.get() != nullptr && ::lstat(path.get(), &s) == 0;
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
    if (!standard_streams_open()) return false;
    // Blocked, the two signals are never delivered (the process neither
    // waits for a signal nor starts another program), and the write that
    // raises one fails with EPIPE or EFBIG, as a full disk fails one, and is
    // reported: what ignoring them does, in one call for both.
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, SIGPIPE);
    sigaddset(&raised, SIGXFSZ);
    ::sigprocmask(SIG_BLOCK, &raised, nullptr);
    return true;
  }

  bool arguments(int argc, char** argv, std::span<const std::string_view>& words) override {
    // The shell has split the command line already.
    const std::size_t count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
    if (words_ != few_words_) std::free(words_);
    words_ = count <= std::size(few_words_)
                 ? few_words_
                 : static_cast<std::string_view*>(std::calloc(count, sizeof *words_));
    if (words_ == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) words_[i] = argv[i + 1];
    words = std::span<const std::string_view>(words_, count);
    return true;
  }

  const char* environment(const char* name) override { return std::getenv(name); }

  bool takes_slash_help() override { return false; }

  bool byte_texts(std::string_view from, std::string_view to, ByteTexts& texts) override {
    Converter conv{from, to};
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
    Converter conv{charset, "UTF-8"};
    const CText input(text);  // iconv takes a pointer to non-const input
    if (!conv.ok() || input.get() == nullptr) return false;
    char* in = input.get();
    std::size_t in_left = text.size();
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
      std::memcpy(charset.bytes.data(), name.data(), name.size());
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

  // Opens the null device on each standard stream that is closed; false
  // when that fails. One poll() finds the closed ones (POLLNVAL), the
  // timeout 0 waits for nothing; where it cannot be had, a look at each.
  static bool standard_streams_open() {
    pollfd streams[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    int polled;
    do {
      polled = ::poll(streams, 3, 0);
    } while (polled < 0 && errno == EINTR);
    for (int fd = 0; fd <= 2; ++fd) {
      const bool closed = polled >= 0 ? (streams[fd].revents & POLLNVAL) != 0
                                      : ::fcntl(fd, F_GETFD) < 0 && errno == EBADF;
      if (!closed) continue;
      // The lowest free descriptor is this one, as the lower ones are open.
      const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null < 0) return false;
      if (null != fd) {
        const bool moved = ::dup2(null, fd) == fd;
        ::close(null);
        if (!moved) return false;
      }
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

  // The status of the last file opened, taken by its open, for the first
  // look at its handle after it (File::open's, before anything else is
  // done with the handle): what a second fstat() would give. Any look
  // takes it away; so does a write, a cut or the close, which may change
  // it. Reads and seeks change nothing a status holds, and are not slowed
  // by a test.
  void used(Handle h) {
    if (opened_fd_ == fd_of(h)) opened_.known = false;
  }
  int opened(int fd) {
    opened_fd_ = fd;
    return cleared_nonblock(fd);
  }
  posix::Opened opened_;
  int opened_fd_ = -1;

  std::string_view* words_ = nullptr;  // kept for the life of the process
  // Room for the words of a usual command line, on a page the process has
  // touched already.
  std::string_view few_words_[8] = {};
};

// Built before main() with no code to run (its constructor is constexpr),
// so reaching it costs no guard on every call.
constinit PosixPlatform platform;

}  // namespace

Platform& native_platform() { return platform; }

}  // namespace wm