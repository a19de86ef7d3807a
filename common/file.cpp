/*
 * Serves sequential reads, reads at an offset and writes of one file through a single buffer, with
 * system access left to a Platform object. position_ is where the caller stands; when the system's
 * own position has strayed from it and no read-ahead accounts for the gap, position_lost_ makes
 * the next sequential transfer seek first. Changing from reading to writing drops the read-ahead,
 * and changing back flushes the pending bytes. The first failure sticks, and later transfers are
 * refused. close() reports the outcome and cuts a created file to the length written.
 */
#include "common/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace wm {

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release();
    platform_ = other.platform_;
    // The source gives up its handle and buffer, so its destructor neither closes the file nor
    // frees the memory a second time.
    handle_ = std::exchange(other.handle_, Platform::kNoHandle);
    name_ = other.name_;
    identity_ = other.identity_;
    buffer_ = std::exchange(other.buffer_, nullptr);
    buffer_size_ = std::exchange(other.buffer_size_, 0);
    next_ = std::exchange(other.next_, 0);
    end_ = std::exchange(other.end_, 0);
    pending_ = std::exchange(other.pending_, 0);
    position_ = std::exchange(other.position_, 0);
    written_end_ = std::exchange(other.written_end_, 0);
    cut_at_close_ = std::exchange(other.cut_at_close_, false);
    position_lost_ = std::exchange(other.position_lost_, false);
    failed_ = std::exchange(other.failed_, false);
    failure_ = std::exchange(other.failure_, FileFailure{});
  }
  return *this;
}

File::~File() { release(); }

void File::release() {
  // Pending bytes still go out here, but a failure reaches nobody, and there is no cut to
  // written_end_ as in close().
  if (is_open()) {
    flush();
    int error;
    platform_->close(std::exchange(handle_, Platform::kNoHandle), error);
  }
  delete[] std::exchange(buffer_, nullptr);
  buffer_size_ = 0;
}

// Keeps the first failure only, so a close that fails after a failed write still leaves the write
// as the cause. The result is false so that callers can return it directly.
bool File::fail(FileOp op, int error) {
  if (!failed_) {
    failed_ = true;
    failure_ = {op, error, FileKind::kRegular};
  }
  return false;
}

File File::open(Platform& platform, std::string_view name, OpenMode mode, bool written) {
  File f;
  f.platform_ = &platform;
  f.name_ = name;
  f.buffer_size_ = platform.file_buffer_size();
  f.buffer_ = new (std::nothrow) std::uint8_t[f.buffer_size_];
  if (f.buffer_ == nullptr) {
    f.buffer_size_ = 0;
    f.fail(FileOp::kOpen, ENOMEM);
    return f;
  }
  int error = 0;
  UntrustedLink link;
  const Platform::Handle h = written ? platform.open_written(name, mode, link, error)
                                     : platform.open(name, mode, error);
  if (h == Platform::kNoHandle) {
    if (link.found) {
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, error, FileKind::kRegular, link};
    } else if (error == EISDIR) {
      // A directory cannot be opened for writing; it is refused as what it
      // is, as it is when it opens for reading.
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, 0, FileKind::kDirectory};
    } else {
      f.fail(FileOp::kOpen, error);
    }
    return f;
  }
  f.handle_ = h;

  FileStatus st;
  if (!platform.status(h, st, error)) {
    f.fail(FileOp::kStat, error);
  } else if (st.kind != FileKind::kRegular) {
    // Set by hand, since fail() would record the kind as regular.
    f.failed_ = true;
    f.failure_ = {FileOp::kOpen, 0, st.kind};
  } else {
    f.identity_ = st.identity;
    f.cut_at_close_ = mode == OpenMode::kCreate;
    return f;
  }
  // The cause is already recorded, so whatever this close puts in error is ignored.
  platform.close(std::exchange(f.handle_, Platform::kNoHandle), error);
  return f;
}

std::optional<std::uint64_t> File::length() {
  if (!is_open() || failed_) return std::nullopt;
  int error = 0;
  FileStatus st;
  if (!platform_->status(handle_, st, error)) {
    fail(FileOp::kStat, error);
    return std::nullopt;
  }
  return st.size;
}

bool File::flush() {
  if (pending_ == 0) return true;
  // Cleared before the write, so a block that failed is not sent again when close() or the
  // destructor flushes.
  const std::size_t n = std::exchange(pending_, 0);
  int error = 0;
  if (!platform_->write(handle_, std::span<const std::uint8_t>(buffer_, n), error)) {
    return fail(FileOp::kWrite, error);
  }
  return true;
}

void File::drop_read_ahead() {
  // Bytes not yet taken mean the system stands past position_: with 8 read and 6 taken it is 2
  // ahead. With all of them taken the two agree and no seek is needed.
  if (next_ != end_) position_lost_ = true;
  next_ = end_ = 0;
}

bool File::regain_position() {
  if (!position_lost_) return true;
  position_lost_ = false;
  int error = 0;
  if (!platform_->seek(handle_, position_, error)) return fail(FileOp::kSeek, error);
  return true;
}

// next() caps size at buffer_size_, so there is room to read for as long as the loop runs. With an
// 8-byte buffer and 6-byte records, the second record finds 2 bytes left, moves them to the front
// and asks for up to 6 more.
void File::fill(std::size_t size) {
  // What is left moves to the front, so that a record never straddles the
  // end of the buffer.
  if (next_ > 0) {
    std::memmove(buffer_, buffer_ + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
  }
  while (end_ < size) {
    int error = 0;
    const std::int64_t n = platform_->read(
        handle_, std::span<std::uint8_t>(buffer_ + end_, buffer_size_ - end_), error);
    if (n < 0) {
      fail(FileOp::kRead, error);
      return;
    }
    // End of file is no failure; next() hands out the shorter remainder.
    if (n == 0) return;
    end_ += static_cast<std::size_t>(n);
  }
}

// The view points into the buffer, so it holds only until the next operation on this File. It is
// shorter than asked at end of file or when size exceeds the buffer.
std::span<const std::uint8_t> File::next(std::size_t size) {
  if (!is_open() || failed_ || !flush() || !regain_position()) return {};
  size = std::min(size, buffer_size_);
  if (end_ - next_ < size) fill(size);
  if (failed_) return {};
  const std::size_t n = std::min(size, end_ - next_);
  const std::span<const std::uint8_t> view(buffer_ + next_, n);
  next_ += n;
  position_ += n;
  return view;
}

std::size_t File::read(std::span<std::uint8_t> record) {
  std::size_t got = 0;
  while (got < record.size()) {
    const auto piece = next(record.size() - got);
    if (piece.empty()) break;
    std::memcpy(record.data() + got, piece.data(), piece.size());
    got += piece.size();
  }
  std::memset(record.data() + got, 0, record.size() - got);
  return got;
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> record) {
  std::int64_t got = 0;
  if (is_open() && !failed_ && flush()) {
    int error = EINVAL;
    // Subtracting from the limit keeps offset + record.size() from overflowing. An offset past it
    // never reaches the platform and fails with the EINVAL set above.
    got = offset <= Platform::kMaxOffset - record.size()
              ? platform_->read_at(handle_, record, offset, error)
              : -1;
    if (got < 0) {
      fail(FileOp::kRead, error);
      got = 0;
    }
    // The system may have moved its position; what was read ahead from it
    // is dropped, and the next read or write seeks first.
    drop_read_ahead();
    // Set even when no read-ahead was dropped. position_ itself is unchanged, so sequential access
    // resumes where it stood.
    position_lost_ = true;
  }
  const auto n = static_cast<std::size_t>(got);
  std::memset(record.data() + n, 0, record.size() - n);
  return n;
}

// The room counts as pending at once, so the caller must fill it before the next operation, which
// may flush it.
std::span<std::uint8_t> File::append(std::size_t size) {
  if (!is_open() || failed_ || size > buffer_size_) return {};
  drop_read_ahead();
  if (!regain_position()) return {};
  if (pending_ + size > buffer_size_ && !flush()) return {};
  const std::span<std::uint8_t> room(buffer_ + pending_, size);
  pending_ += size;
  position_ += size;
  written_end_ = std::max(written_end_, position_);
  return room;
}

bool File::write(std::span<const std::uint8_t> bytes) {
  if (!is_open() || failed_) return false;
  drop_read_ahead();
  if (!regain_position()) return false;
  position_ += bytes.size();
  // A maximum, because seek() can go back: after 100 bytes, a seek to 0 and 10 more, it stays 100
  // and close() cuts there.
  written_end_ = std::max(written_end_, position_);
  // With an 8-byte buffer holding 6, a write of 4 flushes the 6 and then buffers the 4; a write of
  // 9 goes straight out after the flush, keeping the order.
  if (pending_ + bytes.size() > buffer_size_) {
    if (!flush()) return false;
    if (bytes.size() >= buffer_size_) {
      int error = 0;
      if (!platform_->write(handle_, bytes, error)) return fail(FileOp::kWrite, error);
      return true;
    }
  }
  std::memcpy(buffer_ + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
  return true;
}

bool File::seek(std::uint64_t offset) {
  // Pending bytes belong at the old position, so they must go out before the system moves.
  if (!is_open() || failed_ || !flush()) return false;
  next_ = end_ = 0;
  int error = EINVAL;
  if (offset > Platform::kMaxOffset || !platform_->seek(handle_, offset, error)) {
    return fail(FileOp::kSeek, error);
  }
  position_ = offset;
  position_lost_ = false;
  return true;
}

bool File::close() {
  if (!is_open()) return false;
  // The result can be dropped because flush() records a failure in failed_, which is tested below
  // and decides the return value.
  flush();
  int error = 0;
  // Only a file whose every write went out is cut: after a failure the old
  // bytes past the point reached stay.
  if (cut_at_close_ && !failed_ && !platform_->truncate(handle_, written_end_, error)) {
    fail(FileOp::kTruncate, error);
  }
  // The handle is released even when the close fails.
  if (!platform_->close(std::exchange(handle_, Platform::kNoHandle), error)) {
    fail(FileOp::kClose, error);
  }
  next_ = end_ = 0;
  return !failed_;
}

}  // namespace wm
