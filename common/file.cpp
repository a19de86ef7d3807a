#include "common/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace wm {

namespace {

// Large enough that one pass over the largest base costs a few hundred
// system calls; small and fixed whatever the size of the file.
constexpr std::size_t kBufferSize = 64 * 1024;

// The fault seam: operations left before the armed one; 0 when none is.
long ops_before_fault = 0;
int fault_write_error = ENOSPC;
bool writes_fail = false;
bool fault_met = false;

// False, with `error` set, when the seam fails this operation.
bool seam_allows(FileOp op, int& error) {
  if (writes_fail && op == FileOp::kWrite) {
    fault_met = true;
    error = fault_write_error;
    return false;
  }
  if (ops_before_fault == 0 || --ops_before_fault > 0) return true;
  fault_met = true;
  error = op == FileOp::kWrite ? fault_write_error : EIO;
  return false;
}

}  // namespace

void io_fail_at(long n, int write_error) {
  ops_before_fault = n > 0 ? n : 0;
  fault_write_error = write_error;
  writes_fail = false;
  fault_met = false;
}

void io_fail_writes(int error) {
  io_fail_at(0, error);
  writes_fail = true;
}

void io_fail_reset() { io_fail_at(0, ENOSPC); }

bool io_fault_met() { return fault_met; }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, sys::kNoHandle);
    path_ = std::move(other.path_);
    identity_ = other.identity_;
    buffer_ = std::move(other.buffer_);
    next_ = std::exchange(other.next_, 0);
    end_ = std::exchange(other.end_, 0);
    pending_ = std::exchange(other.pending_, 0);
    position_ = std::exchange(other.position_, 0);
    position_lost_ = std::exchange(other.position_lost_, false);
    failed_ = std::exchange(other.failed_, false);
    failure_ = std::exchange(other.failure_, FileFailure{});
  }
  return *this;
}

File::~File() { release(); }

void File::release() {
  if (!is_open()) return;
  flush();
  int error;
  sys::close(std::exchange(handle_, sys::kNoHandle), error);
}

bool File::fail(FileOp op, int error) {
  if (!failed_) {
    failed_ = true;
    failure_ = {op, error, FileKind::kRegular};
  }
  return false;
}

File File::open(const std::filesystem::path& path, OpenMode mode) {
  File f;
  f.path_ = path;
  f.buffer_.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
  if (!f.buffer_) {
    f.fail(FileOp::kOpen, ENOMEM);
    return f;
  }
  int error = 0;
  const sys::Handle h = sys::open(path, mode, error);
  if (h == sys::kNoHandle) {
    // A directory cannot be opened for writing; it is refused as what it
    // is, as it is when it opens for reading.
    if (error == EISDIR) {
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, 0, FileKind::kDirectory};
    } else {
      f.fail(FileOp::kOpen, error);
    }
    return f;
  }
  f.handle_ = h;

  FileStatus st;
  if (!seam_allows(FileOp::kStat, error) || !sys::status(h, st, error)) {
    f.fail(FileOp::kStat, error);
  } else if (st.kind != FileKind::kRegular) {
    f.failed_ = true;
    f.failure_ = {FileOp::kOpen, 0, st.kind};
  } else if (mode == OpenMode::kCreate &&
             (!seam_allows(FileOp::kTruncate, error) || !sys::truncate(h, error))) {
    f.fail(FileOp::kTruncate, error);
  } else {
    f.identity_ = st.identity;
    return f;
  }
  sys::close(std::exchange(f.handle_, sys::kNoHandle), error);
  return f;
}

std::optional<std::uint64_t> File::length() {
  if (!is_open() || failed_) return std::nullopt;
  int error = 0;
  FileStatus st;
  if (!seam_allows(FileOp::kStat, error) || !sys::status(handle_, st, error)) {
    fail(FileOp::kStat, error);
    return std::nullopt;
  }
  return st.size;
}

bool File::flush() {
  if (pending_ == 0) return true;
  const std::size_t n = std::exchange(pending_, 0);
  int error = 0;
  if (!seam_allows(FileOp::kWrite, error) ||
      !sys::write(handle_, std::span<const std::uint8_t>(buffer_.get(), n), error)) {
    return fail(FileOp::kWrite, error);
  }
  return true;
}

void File::drop_read_ahead() {
  if (next_ != end_) position_lost_ = true;
  next_ = end_ = 0;
}

bool File::regain_position() {
  if (!position_lost_) return true;
  position_lost_ = false;
  int error = 0;
  if (!seam_allows(FileOp::kSeek, error) || !sys::seek(handle_, position_, error)) {
    return fail(FileOp::kSeek, error);
  }
  return true;
}

std::size_t File::read(std::span<std::uint8_t> record) {
  std::size_t got = 0;
  if (is_open() && !failed_ && flush() && regain_position()) {
    while (got < record.size()) {
      if (next_ < end_) {
        const std::size_t n = std::min(end_ - next_, record.size() - got);
        std::memcpy(record.data() + got, buffer_.get() + next_, n);
        next_ += n;
        got += n;
        continue;
      }
      int error = 0;
      const std::int64_t n =
          seam_allows(FileOp::kRead, error)
              ? sys::read(handle_, std::span<std::uint8_t>(buffer_.get(), kBufferSize), error)
              : -1;
      if (n < 0) {
        fail(FileOp::kRead, error);
        break;
      }
      if (n == 0) break;
      next_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
  }
  position_ += got;
  std::memset(record.data() + got, 0, record.size() - got);
  return got;
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> record) {
  std::int64_t got = 0;
  if (is_open() && !failed_ && flush()) {
    int error = EINVAL;
    got = offset <= sys::kMaxOffset - record.size() && seam_allows(FileOp::kRead, error)
              ? sys::read_at(handle_, record, offset, error)
              : -1;
    if (got < 0) {
      fail(FileOp::kRead, error);
      got = 0;
    }
    // The system may have moved its position; what was read ahead from it
    // is dropped, and the next read or write seeks first.
    drop_read_ahead();
    position_lost_ = true;
  }
  const auto n = static_cast<std::size_t>(got);
  std::memset(record.data() + n, 0, record.size() - n);
  return n;
}

bool File::write(std::span<const std::uint8_t> bytes) {
  if (!is_open() || failed_) return false;
  drop_read_ahead();
  if (!regain_position()) return false;
  position_ += bytes.size();
  if (pending_ + bytes.size() > kBufferSize) {
    if (!flush()) return false;
    if (bytes.size() >= kBufferSize) {
      int error = 0;
      if (!seam_allows(FileOp::kWrite, error) || !sys::write(handle_, bytes, error)) {
        return fail(FileOp::kWrite, error);
      }
      return true;
    }
  }
  std::memcpy(buffer_.get() + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (!is_open() || failed_ || !flush()) return false;
  next_ = end_ = 0;
  int error = EINVAL;
  if (offset > sys::kMaxOffset || !seam_allows(FileOp::kSeek, error) ||
      !sys::seek(handle_, offset, error)) {
    return fail(FileOp::kSeek, error);
  }
  position_ = offset;
  position_lost_ = false;
  return true;
}

bool File::close() {
  if (!is_open()) return false;
  flush();
  int error = 0;
  const bool allowed = seam_allows(FileOp::kClose, error);
  // The handle is released even when the seam fails the close.
  const bool closed = sys::close(std::exchange(handle_, sys::kNoHandle), error);
  if (!allowed || !closed) fail(FileOp::kClose, error);
  next_ = end_ = 0;
  return !failed_;
}

}  // namespace wm
