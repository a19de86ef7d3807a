/*
 * Forwards a program's file work to the wrapped platform while keeping what it prints in memory
 * and failing chosen operations on demand. Each file operation first asks allows(), which counts
 * down to the armed failure, and reaches CapturePlatform only when let through. Allocations ask
 * allocation_allowed() instead, which has a budget of its own. Both kinds of open end in record(),
 * so refused opens are listed as well.
 */
#include "tests/support/platforms.h"

namespace wm::test {

bool CapturePlatform::write_standard(Stream s, std::span<const char> bytes, int&) {
  (s == Stream::kOut ? out : err).append(bytes.data(), bytes.size());
  return true;
}

// Arming replaces whatever was armed before and clears fault_met_; an `n` of 0 or less leaves
// nothing armed. The allocation budget is not touched.
void FaultyPlatform::fail_at(long n, int error, int write_error, bool opens) {
  ops_before_fault_ = n > 0 ? n : 0;
  fault_error_ = error;
  write_error_ = write_error;
  count_opens_ = opens;
  writes_fail_ = false;
  fault_met_ = false;
}

void FaultyPlatform::fail_writes(int error) {
  fail_at(0, EIO, error);
  // Set after fail_at(), which clears this flag.
  writes_fail_ = true;
}

bool FaultyPlatform::allows(Op op, int& error) {
  // Tested before the countdown, so a write refused here does not use up a count.
  if (writes_fail_ && op == Op::kWrite) {
    fault_met_ = true;
    error = write_error_;
    return false;
  }
  if (op == Op::kOpen && !count_opens_) return true;
  // With n = 3 the first two calls leave 2 and 1 and pass, and the third reaches 0 and fails. From
  // then on 0 means nothing is armed, so the failure happens once.
  if (ops_before_fault_ == 0 || --ops_before_fault_ > 0) return true;
  fault_met_ = true;
  error = op == Op::kWrite ? write_error_ : fault_error_;
  return false;
}

bool FaultyPlatform::allocation_allowed(int& error) {
  if (allocations_left_ < 0) return true;
  // Tested before the decrement so the budget stays at 0 and later calls keep failing; going below
  // 0 would mean no limit.
  if (allocations_left_ == 0) {
    error = ENOMEM;
    return false;
  }
  --allocations_left_;
  return true;
}

Platform::Handle FaultyPlatform::open(std::string_view name, OpenMode mode, int& error) {
  Handle h = kNoHandle;
  if (allows(Op::kOpen, error)) h = CapturePlatform::open(name, mode, error);
  return record(name, mode, h);
}

Platform::Handle FaultyPlatform::open_written(std::string_view name, OpenMode mode,
                                              UntrustedLink& untrusted, int& error) {
  untrusted = {};
  Handle h = kNoHandle;
  if (allows(Op::kOpen, error)) h = CapturePlatform::open_written(name, mode, untrusted, error);
  record(name, mode, h);
  // record() has just appended this open, refused or not, so back() is the right entry.
  openings_.back().written = true;
  return h;
}

Platform::Handle FaultyPlatform::record(std::string_view name, OpenMode mode, Handle h) {
  Opening o{std::string(name), mode, false, {}};
  FileStatus st;
  int ignored = 0;
  // The base class's status is named outright: the override would count this lookup as an
  // operation and could fail it. Its error goes to `ignored`, so the caller's open error survives.
  if (h != kNoHandle && CapturePlatform::status(h, st, ignored)) {
    o.opened = true;
    o.identity = st.identity;
  }
  openings_.push_back(std::move(o));
  return h;
}

bool FaultyPlatform::status(Handle h, FileStatus& st, int& error) {
  return allows(Op::kStat, error) && CapturePlatform::status(h, st, error);
}

std::int64_t FaultyPlatform::read(Handle h, std::span<std::uint8_t> to, int& error) {
  return allows(Op::kRead, error) ? CapturePlatform::read(h, to, error) : -1;
}

std::int64_t FaultyPlatform::read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                                     int& error) {
  return allows(Op::kRead, error) ? CapturePlatform::read_at(h, to, offset, error) : -1;
}

bool FaultyPlatform::write(Handle h, std::span<const std::uint8_t> from, int& error) {
  return allows(Op::kWrite, error) && CapturePlatform::write(h, from, error);
}

bool FaultyPlatform::seek(Handle h, std::uint64_t offset, int& error) {
  return allows(Op::kSeek, error) && CapturePlatform::seek(h, offset, error);
}

bool FaultyPlatform::truncate(Handle h, std::uint64_t length, int& error) {
  return allows(Op::kTruncate, error) && CapturePlatform::truncate(h, length, error);
}

bool FaultyPlatform::close(Handle h, int& error) {
  // The handle is released even when the close is failed.
  const bool allowed = allows(Op::kClose, error);
  // The real close reports into its own variable, so it cannot overwrite the error that allows()
  // has set.
  int closing = 0;
  const bool closed = CapturePlatform::close(h, closing);
  if (!allowed) return false;
  if (!closed) error = closing;
  return closed;
}

void* FaultyPlatform::allocate(std::size_t bytes, int& error) {
  return allocation_allowed(error) ? CapturePlatform::allocate(bytes, error) : nullptr;
}

TableBlock FaultyPlatform::allocate_table(std::size_t bytes, int& error) {
  return allocation_allowed(error) ? CapturePlatform::allocate_table(bytes, error) : kNoTable;
}

}  // namespace wm::test
