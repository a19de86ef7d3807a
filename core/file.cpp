#include "core/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace wm {

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    release();
    platform_ = other.platform_;
    handle_ = std::exchange(other.handle_, Platform::kNoHandle);
    name_ = other.name_;
    identity_ = other.identity_;
    buffer_ = std::exchange(other.buffer_, nullptr);
    buffer_size_ = std::exchange(other.buffer_size_, 0);
    next_ = std::exchange(other.next_, 0);
    end_ = std::exchange(other.end_, 0);
    pending_ = std::exchange(other.pending_, 0);
    window_ = std::exchange(other.window_, 0);
    moved_ = std::exchange(other.moved_, 0);
    position_ = std::exchange(other.position_, 0);
    written_end_ = std::exchange(other.written_end_, 0);
    cut_at_close_ = std::exchange(other.cut_at_close_, false);
    finish_new_ = std::exchange(other.finish_new_, false);
    position_lost_ = std::exchange(other.position_lost_, false);
    unfinished_ = std::exchange(other.unfinished_, false);
    failed_ = std::exchange(other.failed_, false);
    failure_ = std::exchange(other.failure_, FileFailure{});
  }
  return *this;
}

File::~File() { release(); }

void File::release() {
  if (is_open()) {
    flush();
    int error;
    const Platform::Handle h = std::exchange(handle_, Platform::kNoHandle);
    platform_->close(h, error);
    // Never closed as whole: a file made fresh does not take its name.
    if (std::exchange(finish_new_, false)) platform_->finish_new(h, false, error);
  }
  if (buffer_ != nullptr) platform_->release(std::exchange(buffer_, nullptr));
  buffer_size_ = 0;
  window_ = 0;
}

bool File::fail(FileOp op, int error) {
  if (!failed_) {
    failed_ = true;
    failure_ = {op, error, FileKind::kRegular};
  }
  return false;
}

namespace {

// What `name` leads to; a regular file when that cannot be had.
FileKind kind_of(Platform& platform, std::string_view name) {
  FileStatus st;
  int error = 0;
  return platform.status(name, st, error) ? st.kind : FileKind::kRegular;
}

}  // namespace

File File::open(Platform& platform, std::string_view name, OpenMode mode, bool written) {
  File f;
  f.platform_ = &platform;
  f.name_ = name;
  f.buffer_size_ = platform.file_buffer_size();
  int error = 0;
  f.buffer_ = static_cast<std::uint8_t*>(platform.allocate_buffer(f.buffer_size_, error));
  if (f.buffer_ == nullptr) {
    f.buffer_size_ = 0;
    f.fail(FileOp::kOpen, error);
    return f;
  }
  UntrustedLink link;
  const Platform::Handle h =
      written ? platform.open_written(name, mode, link, error) : platform.open(name, mode, error);
  if (h == Platform::kNoHandle) {
    if (link.found) {
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, error, FileKind::kRegular, link};
    } else if (error == EISDIR) {
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, 0, FileKind::kDirectory};
    } else if (const FileKind kind = error == ENXIO ? kind_of(platform, name) : FileKind::kRegular;
               kind != FileKind::kRegular) {
      // Refused unopened for what the name leads to, which its status says.
      f.failed_ = true;
      f.failure_ = {FileOp::kOpen, 0, kind};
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
    f.failed_ = true;
    f.failure_ = {FileOp::kOpen, 0, st.kind};
  } else {
    f.identity_ = st.identity;
    f.window_ = std::min(kSmallWindow, f.buffer_size_);
    f.cut_at_close_ = mode == OpenMode::kCreate;
    f.finish_new_ = written && mode == OpenMode::kCreate;
    return f;
  }
  platform.close(std::exchange(f.handle_, Platform::kNoHandle), error);
  if (written && mode == OpenMode::kCreate) platform.finish_new(h, false, error);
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

void File::moved(std::size_t bytes) {
  moved_ += bytes;
  if (moved_ >= kLargeFile) window_ = buffer_size_;
}

bool File::flush() {
  if (pending_ == 0) return true;
  const std::size_t n = std::exchange(pending_, 0);
  int error = 0;
  if (!platform_->write(handle_, std::span<const std::uint8_t>(buffer_, n), error)) {
    return fail(FileOp::kWrite, error);
  }
  unfinished_ = true;
  moved(n);
  // What was pending ended at the position.
  written_end_ = std::max(written_end_, position_);
  return true;
}

bool File::finish_writes() {
  unfinished_ = false;
  int error = 0;
  return platform_->finish_writes(handle_, error) || fail(FileOp::kWrite, error);
}

void File::drop_read_ahead() {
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

void File::fill(std::size_t size) {
  // What is left moves to the front, so that a record never straddles the
  // end of the buffer.
  if (next_ > 0) {
    std::memmove(buffer_, buffer_ + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
  }
  while (end_ < size) {
    // Up to the window, or as far as the record needs.
    const std::size_t reach = std::max(window_, size);
    int error = 0;
    const std::int64_t n =
        platform_->read(handle_, std::span<std::uint8_t>(buffer_ + end_, reach - end_), error);
    if (n < 0) {
      fail(FileOp::kRead, error);
      return;
    }
    if (n == 0) return;
    end_ += static_cast<std::size_t>(n);
    moved(static_cast<std::size_t>(n));
  }
}

std::span<const std::uint8_t> File::next_slowly(std::size_t size) {
  if (!is_open() || failed_ || !flush_all() || !regain_position()) return {};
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
  std::span<std::uint8_t> rest = record;
  while (!rest.empty()) {
    const auto piece = next(rest.size());
    if (piece.empty()) break;
    std::memcpy(rest.data(), piece.data(), piece.size());
    rest = rest.subspan(piece.size());
  }
  std::memset(rest.data(), 0, rest.size());
  return record.size() - rest.size();
}

std::size_t File::read_at(std::uint64_t offset, std::span<std::uint8_t> record) {
  std::int64_t got = 0;
  if (is_open() && !failed_ && flush_all()) {
    int error = EINVAL;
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
    position_lost_ = true;
  }
  const std::span<std::uint8_t> rest = record.subspan(static_cast<std::size_t>(got));
  if (!rest.empty()) std::memset(rest.data(), 0, rest.size());
  return record.size() - rest.size();
}

std::span<std::uint8_t> File::append_slowly(std::size_t size) {
  if (!is_open() || failed_ || size > buffer_size_) return {};
  drop_read_ahead();
  if (!regain_position()) return {};
  if (pending_ + size > std::max(window_, size) && !flush()) return {};
  const std::span<std::uint8_t> room(buffer_ + pending_, size);
  pending_ += size;
  position_ += size;
  return room;
}

bool File::write(std::span<const std::uint8_t> bytes) {
  if (!is_open() || failed_) return false;
  drop_read_ahead();
  if (!regain_position()) return false;
  position_ += bytes.size();
  if (pending_ + bytes.size() > window_) {
    if (!flush()) return false;
    if (bytes.size() >= window_) {
      int error = 0;
      if (!platform_->write(handle_, bytes, error)) return fail(FileOp::kWrite, error);
      unfinished_ = true;
      moved(bytes.size());
      written_end_ = std::max(written_end_, position_);
      return true;
    }
  }
  std::memcpy(buffer_ + pending_, bytes.data(), bytes.size());
  pending_ += bytes.size();
  return true;
}

bool File::seek(std::uint64_t offset) {
  if (!is_open() || failed_ || !flush_all()) return false;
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
  flush_all();
  int error = 0;
  // Only a file whose every write went out is cut: after a failure the old
  // bytes past the point reached stay. Nothing is ever cut to length 0 at
  // the open, which on ext4 would also have the new bytes written back to
  // the disk at the close, several times what a whole run costs.
  if (cut_at_close_ && !failed_ && !platform_->truncate(handle_, written_end_, error)) {
    fail(FileOp::kTruncate, error);
  }
  // The handle is released even when the close fails.
  const Platform::Handle h = std::exchange(handle_, Platform::kNoHandle);
  if (!platform_->close(h, error)) fail(FileOp::kClose, error);
  // A file made fresh takes its name only now, and only when whole.
  if (std::exchange(finish_new_, false) && !platform_->finish_new(h, !failed_, error)) {
    fail(FileOp::kRename, error);
  }
  next_ = end_ = 0;
  window_ = 0;
  return !failed_;
}

}  // namespace wm
