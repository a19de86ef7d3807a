// The platform layer on POSIX systems.
#include "common/platform.h"

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wm::sys {

namespace {

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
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

int fd_of(Handle h) { return static_cast<int>(h); }

}  // namespace

std::string describe(int error) { return std::strerror(error); }

Handle open(const std::filesystem::path& path, OpenMode mode, int& error) {
  // O_NONBLOCK: opening a FIFO with no writer, or some devices, would wait
  // for ever. O_NOCTTY: a terminal named as a data file must not become the
  // process's controlling one.
  const int flags = open_flags(mode) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return kNoHandle;
  }
  // Reads of a regular file never wait anyway; whatever else was opened is
  // refused by the caller before it is read.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

bool status(Handle h, FileStatus& st, int& error) {
  struct stat s;
  if (::fstat(fd_of(h), &s) != 0) {
    error = errno;
    return false;
  }
  fill(s, st);
  return true;
}

bool status(const std::filesystem::path& path, FileStatus& st, int& error) {
  struct stat s;
  if (::stat(path.c_str(), &s) != 0) {
    error = errno;
    return false;
  }
  fill(s, st);
  return true;
}

std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) {
  ssize_t got;
  do {
    got = ::read(fd_of(h), to.data(), to.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) error = errno;
  return got;
}

std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset, int& error) {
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

bool write(Handle h, std::span<const std::uint8_t> from, int& error) {
  while (!from.empty()) {
    const ssize_t put = ::write(fd_of(h), from.data(), from.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    from = from.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

bool seek(Handle h, std::uint64_t offset, int& error) {
  if (::lseek(fd_of(h), static_cast<off_t>(offset), SEEK_SET) < 0) {
    error = errno;
    return false;
  }
  return true;
}

bool truncate(Handle h, int& error) {
  int r;
  do {
    r = ::ftruncate(fd_of(h), 0);
  } while (r != 0 && errno == EINTR);
  if (r != 0) error = errno;
  return r == 0;
}

bool close(Handle h, int& error) {
  // Linux releases the descriptor even when close() reports EINTR, so it is
  // never retried.
  if (::close(fd_of(h)) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool prepare_process() {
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
  return true;
}

bool write_standard(Stream s, std::span<const char> bytes, int& error) {
  return write(static_cast<Handle>(s),
               std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
               error);
}

std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::filesystem::path typed_path(const std::string& name) { return name; }

std::string path_text(const std::filesystem::path& path) { return path.string(); }

namespace {

// The character-set converter: iconv for the conversions, newlocale and
// nl_langinfo_l for the locale's charset.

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

}  // namespace

std::optional<std::array<std::string, 256>> byte_texts(const std::string& from,
                                                       const std::string& to) {
  Converter conv(from, to);
  if (!conv.ok()) return std::nullopt;
  std::array<std::string, 256> texts;
  for (int b = 0; b < 256; ++b) {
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
    if (done == kFailed && errno == EINVAL) return std::nullopt;
    // A failure is a byte `from` has no character for, or one `to` lacks;
    // an irreversible conversion (done > 0) is only an approximation of it.
    // Either way the byte has no text.
    if (done != 0) continue;
    if (::iconv(conv.get(), nullptr, nullptr, &out, &out_left) == kFailed) continue;
    texts[b].assign(buffer, static_cast<std::size_t>(out - buffer));
  }
  return texts;
}

bool is_text(std::string_view text, const std::string& charset) {
  // Every charset's characters are in Unicode, so only text that is not
  // valid in `charset` fails to convert.
  Converter conv(charset, "UTF-8");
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

std::optional<std::string> locale_charset() {
  // newlocale reads the same variables as setlocale, but the process keeps
  // its "C" locale, so nothing else in the programs changes behaviour.
  const locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return std::nullopt;
  std::string charset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  return charset;
}

}  // namespace wm::sys
