/*
 * Puts a gate before a wrapped platform. Data-file operations on a handle ask allows() and
 * allocations ask allocation_allowed(), and the call goes through on a yes; only close() goes
 * through either way. The operations share one countdown, so the number given to fail_at() picks
 * an operation by its place in the run. Opens are logged whether they succeed or not, and the
 * standard streams are kept in strings up to an optional limit.
 */
#include "tests/support/platforms.h"

namespace wm::test {

void CapturePlatform::limit_stream(Stream s, std::size_t room, int error) {
  rooms_[s == Stream::kOut ? 0 : 1] = {true, room, error};
}

bool CapturePlatform::write_standard(Stream s, std::span<const char> bytes, int& error) {
  std::string& kept = s == Stream::kOut ? out : err;
  Room& room = rooms_[s == Stream::kOut ? 0 : 1];
  // A write that just fills the room succeeds: with 10 bytes left, 10 pass and leave 0, while 11
  // keep the first 10 and fail. From then on a non-empty write keeps nothing and fails.
  if (room.limited && bytes.size() > room.bytes) {
    kept.append(bytes.data(), room.bytes);
    room.bytes = 0;
    error = room.error;
    return false;
  }
  if (room.limited) room.bytes -= bytes.size();
  kept.append(bytes.data(), bytes.size());
  return true;
}

void FaultyPlatform::fail_at(long n, int error, int write_error, bool opens) {
  // Zero or less arms nothing, which fail_writes() relies on. Each call starts afresh, dropping an
  // earlier fail_writes() and the record of a fault met.
  ops_before_fault_ = n > 0 ? n : 0;
  fault_error_ = error;
  write_error_ = write_error;
  count_opens_ = opens;
  writes_fail_ = false;
  fault_met_ = false;
}

void FaultyPlatform::fail_writes(int error) {
  fail_at(0, EIO, error);
  // Set after fail_at(), which clears it.
  writes_fail_ = true;
}

bool FaultyPlatform::allows(FileOp op, int& error) {
  if (writes_fail_ && op == FileOp::kWrite) {
    fault_met_ = true;
    error = write_error_;
    return false;
  }
  if (op == FileOp::kOpen && !count_opens_) return true;
  // The test for 0 comes first, so a spent count is not taken below it. With n = 2 the first
  // operation leaves 1 and passes, the second leaves 0 and fails, and later ones pass again: the
  // fault happens once.
  if (ops_before_fault_ == 0 || --ops_before_fault_ > 0) return true;
  fault_met_ = true;
  error = op == FileOp::kWrite ? write_error_ : fault_error_;
  return false;
}

bool FaultyPlatform::allocation_allowed(long& left, int& error) {
  if (left < 0) return true;
  // The count stays at 0 once it gets there, so failures go on; one step lower would mean no
  // limit.
  if (left == 0) {
    error = ENOMEM;
    return false;
  }
  --left;
  return true;
}

Platform::Handle FaultyPlatform::open(std::string_view name, OpenMode mode, int& error) {
  Handle h = kNoHandle;
  if (allows(FileOp::kOpen, error)) h = CapturePlatform::open(name, mode, error);
  return record(name, mode, h);
}

Platform::Handle FaultyPlatform::open_written(std::string_view name, OpenMode mode,
                                              UntrustedLink& untrusted, int& error) {
  // Cleared here because a refused open never reaches the wrapped platform.
  untrusted = {};
  Handle h = kNoHandle;
  if (allows(FileOp::kOpen, error)) h = CapturePlatform::open_written(name, mode, untrusted, error);
  record(name, mode, h);
  openings_.back().written = true;
  return h;
}

Platform::Handle FaultyPlatform::record(std::string_view name, OpenMode mode, Handle h) {
  Opening o{std::string(name), mode, false, {}};
  FileStatus st;
  int ignored = 0;
  // Asks the wrapped platform directly, since this class's own status() would use up a counted
  // operation. The separate error variable leaves the caller's as the open set it.
  if (h != kNoHandle && CapturePlatform::status(h, st, ignored)) {
    o.opened = true;
    o.identity = st.identity;
  }
  openings_.push_back(std::move(o));
  return h;
}

bool FaultyPlatform::status(Handle h, FileStatus& st, int& error) {
  return allows(FileOp::kStat, error) && CapturePlatform::status(h, st, error);
}

std::int64_t FaultyPlatform::read(Handle h, std::span<std::uint8_t> to, int& error) {
  return allows(FileOp::kRead, error) ? CapturePlatform::read(h, to, error) : -1;
}

std::int64_t FaultyPlatform::read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                                     int& error) {
  return allows(FileOp::kRead, error) ? CapturePlatform::read_at(h, to, offset, error) : -1;
}

bool FaultyPlatform::write(Handle h, std::span<const std::uint8_t> from, int& error) {
  return allows(FileOp::kWrite, error) && CapturePlatform::write(h, from, error);
}

bool FaultyPlatform::seek(Handle h, std::uint64_t offset, int& error) {
  return allows(FileOp::kSeek, error) && CapturePlatform::seek(h, offset, error);
}

bool FaultyPlatform::truncate(Handle h, std::uint64_t length, int& error) {
  return allows(FileOp::kTruncate, error) && CapturePlatform::truncate(h, length, error);
}

bool FaultyPlatform::close(Handle h, int& error) {
  // The handle is released even when the close is failed.
  const bool allowed = allows(FileOp::kClose, error);
  // A variable of its own, so that the real close cannot overwrite the error allows() has set.
  int closing = 0;
  const bool closed = CapturePlatform::close(h, closing);
  if (!allowed) return false;
  if (!closed) error = closing;
  return closed;
}

void* FaultyPlatform::allocate(std::size_t bytes, int& error) {
  return allocation_allowed(allocations_left_, error) ? CapturePlatform::allocate(bytes, error)
                                                      : nullptr;
}

void* FaultyPlatform::allocate_buffer(std::size_t bytes, int& error) {
  return allocation_allowed(buffers_left_, error) ? CapturePlatform::allocate_buffer(bytes, error)
                                                  : nullptr;
}

TableBlock FaultyPlatform::allocate_table(std::size_t bytes, int& error) {
  return allocation_allowed(allocations_left_, error)
             ? CapturePlatform::allocate_table(bytes, error)
             : kNoTable;
}

}  // namespace wm::test
