// Platforms for running a program in this process: one that keeps the
// standard streams in strings, and one that also fails data-file
// operations and allocations on demand and records every open. Either
// wraps the native platform or another (memory_platform.h).
#ifndef WENDMARK_TESTS_SUPPORT_PLATFORMS_H_
#define WENDMARK_TESTS_SUPPORT_PLATFORMS_H_

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "core/file.h"
#include "platform/platform.h"

namespace wm::test {

// The native platform, but for the standard streams, which it keeps, and
// is never a terminal.
class CapturePlatform : public PlatformWrapper {
 public:
  CapturePlatform() : PlatformWrapper(native_platform()) {}
  explicit CapturePlatform(Platform& target) : PlatformWrapper(target) {}

  std::string out;
  std::string err;

  // Standard stream `s` takes `room` more bytes; a write past that keeps
  // what fits and fails with `error`, as a full disk or a closed pipe does.
  void limit_stream(Stream s, std::size_t room, int error);

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override;
  bool is_terminal(Stream) override { return false; }

 private:
  struct Room {
    bool limited = false;
    std::size_t bytes = 0;
    int error = 0;
  };
  Room rooms_[2];
};

class FaultyPlatform : public CapturePlatform {
 public:
  using CapturePlatform::CapturePlatform;

  // The `n`th data-file operation from now (n >= 1: a stat, read, write,
  // seek, truncation or close of an open file, and an open when `opens`
  // is set) fails with `error`, or `write_error` for a write. The status of
  // a name is never failed: it is no operation on a data file.
  void fail_at(long n, int error, int write_error, bool opens = false);
  // Every write from now fails with `error`, as on a full disk.
  void fail_writes(int error);
  // The next `n` allocations of blocks and tables succeed; every later one
  // fails with ENOMEM.
  void allow_allocations(long n) { allocations_left_ = n; }
  // The same for buffers (a File's, standard output's), counted apart: a
  // run takes one for each file it opens, and a count of blocks and tables
  // then says the same for every program whatever files it opens.
  void allow_buffers(long n) { buffers_left_ = n; }
  // Whether an armed failure has happened.
  bool fault_met() const { return fault_met_; }

  struct Opening {
    std::string name;
    OpenMode mode;
    bool opened = false;
    FileIdentity identity;  // of what was opened
    bool written = false;   // through open_written
  };
  const std::vector<Opening>& openings() const { return openings_; }

  Handle open(std::string_view name, OpenMode mode, int& error) override;
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override;
  bool status(Handle h, FileStatus& st, int& error) override;
  using CapturePlatform::status;
  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override;
  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override;
  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override;
  bool seek(Handle h, std::uint64_t offset, int& error) override;
  bool truncate(Handle h, std::uint64_t length, int& error) override;
  bool close(Handle h, int& error) override;
  void* allocate(std::size_t bytes, int& error) override;
  void* allocate_buffer(std::size_t bytes, int& error) override;
  TableBlock allocate_table(std::size_t bytes, int& error) override;

 private:
  // False, with `error` set, when this operation is the one to fail.
  bool allows(FileOp op, int& error);
  // False, with `error` set, when the allocation `left` counts for fails.
  static bool allocation_allowed(long& left, int& error);
  // Records the open of `name` that gave `h`.
  Handle record(std::string_view name, OpenMode mode, Handle h);

  long ops_before_fault_ = 0;  // 0: none armed
  int fault_error_ = EIO;
  int write_error_ = EIO;
  bool count_opens_ = false;
  bool writes_fail_ = false;
  bool fault_met_ = false;
  long allocations_left_ = -1;  // negative: every allocation succeeds
  long buffers_left_ = -1;
  std::vector<Opening> openings_;
};

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_PLATFORMS_H_
