#include "common/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace wm {

namespace {

// Large enough that one pass over the largest base costs a few hundred
// system calls; small and fixed whatever the size of the file.
constexpr std::size_t kBufferSize = 64 * 1024;

int open_flags(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return O_RDONLY;
    case OpenMode::kUpdate:
      return O_RDWR;
    case OpenMode::kCreate:
      return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

// read(2) that goes on after a signal; -1 on error.
ssize_t read_some(int fd, std::uint8_t* to, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, to, n);
  } while (got < 0 && errno == EINTR);
  return got;
}

// All of `n` bytes out, or false.
bool write_all(int fd, const std::uint8_t* from, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, from, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      next_(std::exchange(other.next_, 0)),
      end_(std::exchange(other.end_, 0)),
      pending_(std::exchange(other.pending_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    next_ = std::exchange(other.next_, 0);
    end_ = std::exchange(other.end_, 0);
    pending_ = std::exchange(other.pending_, 0);
  }
  return *this;
}

File::~File() { release(); }

void File::release() {
  if (fd_ >= 0) {
    flush();
    ::close(fd_);
    fd_ = -1;
  }
}

File File::open(const std::filesystem::path& path, OpenMode mode) {
  auto buffer = std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!buffer) {
    errno = ENOMEM;
    return File();
  }
  int fd;
  do {
    fd = ::open(path.c_str(), open_flags(mode) | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return File();
  // A directory opens for reading on this platform; it is no data file, so
  // it is refused like a file that cannot be opened.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return File();
  }
  return File(fd, std::move(buffer));
}

std::optional<std::uint64_t> File::length() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::flush() {
  if (pending_ == 0) return true;
  const bool ok = write_all(fd_, buffer_.get(), pending_);
  pending_ = 0;
  return ok;
}

bool File::drop_read_ahead() {
  const auto ahead = static_cast<off_t>(end_ - next_);
  next_ = end_ = 0;
  return ahead == 0 || ::lseek(fd_, -ahead, SEEK_CUR) >= 0;
}

std::size_t File::read(std::span<std::uint8_t> record) {
  std::size_t got = 0;
  if (fd_ >= 0 && flush()) {
    while (got < record.size()) {
      if (next_ < end_) {
        const std::size_t n = std::min(end_ - next_, record.size() - got);
        std::memcpy(record.data() + got, buffer_.get() + next_, n);
        next_ += n;
        got += n;
        continue;
      }
      const ssize_t n = read_some(fd_, buffer_.get(), kBufferSize);
      if (n <= 0) break;  // the end of the file, or an error
      next_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
  }
  std::memset(record.data() + got, 0, record.size() - got);
  return got;
}

bool File::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || !drop_read_ahead()) return false;
  if (pending_ + bytes.size() > kBufferSize) {
    if (!flush()) return false;
    if (bytes.size() >= kBufferSize) return write_all(fd_, bytes.data(), bytes.size());
  }
  std::memcpy(buffer_.get() + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (fd_ < 0 || offset > static_cast<std::uint64_t>(LLONG_MAX) || !flush()) return false;
  next_ = end_ = 0;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool File::close() {
  if (fd_ < 0) return false;
  const bool flushed = flush();
  const bool closed = ::close(std::exchange(fd_, -1)) == 0;
  next_ = end_ = 0;
  return flushed && closed;
}

}  // namespace wm
