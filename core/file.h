// Binary files of fixed-size records, read and written through a buffer.
#ifndef WENDMARK_CORE_FILE_H_
#define WENDMARK_CORE_FILE_H_

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace wm {

// What a File was doing when it failed.
// kRename: a file made fresh could not take its name.
enum class FileOp { kOpen, kStat, kRead, kWrite, kSeek, kTruncate, kClose, kRename };

// Why a File failed. A File that was never opened has op kOpen, error 0 and
// kind kRegular.
struct FileFailure {
  FileOp op = FileOp::kOpen;
  int error = 0;                       // the error number; 0 when the file was refused for its kind
  FileKind kind = FileKind::kRegular;  // what was found instead of a regular file
  UntrustedLink link{};                // found: the open was refused for a link of another user
};

// An open data file. Reads and writes go through one buffer of a fixed size
// (the platform's file_buffer_size()), so a pass over a large file costs few
// system calls, and a record can be read or built in the buffer itself.
// Until a file has shown itself large, each read or write moves at most a
// small window of the buffer: a page of buffer filled is a page of memory
// the run must be given, which costs more than the few system calls a
// small file then takes.
//
// Only regular files are data files: a directory, FIFO, device or socket is
// refused at open, without blocking on it. The first failure of any
// operation is kept (failure()), and every later operation fails at once, so
// a caller may check once after a run of reads or writes. A read error is
// never taken for the end of the file: a read then comes up short and
// failed() is true. A File destroyed while still open is closed then, and
// the outcome of that close is lost: call close() where it matters.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens `name` in `mode`; `name` must outlive the File, which keeps it to
  // say which file failed. On failure the result is not open and failure()
  // says why. A file the program writes (`written`) is opened through
  // Platform::open_written, so that no other user's link leads it astray.
  //
  // kCreate truncates nothing at the open: the file is written from byte 0
  // over its old bytes, and close() cuts it where the writes ended. A run
  // stopped part way, killed or by a full disk, so leaves the old bytes
  // past the point it reached, never an empty file. A written file that is
  // not there yet is made under a temporary name and takes its own only at
  // a close() after which every operation succeeded: until then, and after
  // a failure, there is no file under its name.
  static File open(Platform& platform, std::string_view name, OpenMode mode, bool written = false);

  bool is_open() const { return handle_ != Platform::kNoHandle; }
  std::string_view name() const { return name_; }
  bool failed() const { return failed_; }
  const FileFailure& failure() const { return failure_; }
  // The open itself failed: the name is missing, not permitted, locked by
  // another program.
  bool cannot_open() const {
    return failure_.op == FileOp::kOpen && failure_.kind == FileKind::kRegular &&
           failure_.error != 0 && !failure_.link.found;
  }
  // The open failed because there is no such file: the one open failure
  // that says nothing about a file that exists.
  bool missing() const {
    return cannot_open() && (failure_.error == ENOENT || failure_.error == ENOTDIR);
  }

  // Who the file is, as seen when it was opened.
  const FileIdentity& identity() const { return identity_; }

  // The length of the file in bytes as it stands on disk (writes still in
  // the buffer not counted), or nothing when it cannot be had.
  std::optional<std::uint64_t> length();

  // The next `size` bytes at the current position, in the File's own
  // buffer, valid until the next operation on the File: fewer at the end of
  // the file, or after a failure. `size` is at most the buffer's size.
  std::span<const std::uint8_t> next(std::size_t size) {
    // A record mostly lies whole in what was read ahead; whatever is
    // there, nothing waits to be written and the position is the caller's.
    if (!failed_ && next_ != end_ && size <= end_ - next_) {
      const std::span<const std::uint8_t> view(buffer_ + next_, size);
      next_ += size;
      position_ += size;
      return view;
    }
    return next_slowly(size);
  }

  // Whole records of `size` bytes at the current position, in place as
  // next() gives one: as many as the buffer holds already, at most `most`
  // (at least 1), and at least one, read for as next(size) reads. Fewer
  // bytes than a record only at the end of the file, or after a failure.
  // A loop over the records then makes the same reads as one that takes
  // them one by one.
  std::span<const std::uint8_t> next_records(std::size_t size, std::size_t most) {
    const std::span<const std::uint8_t> first = next(size);
    if (first.size() < size) return first;
    // Whatever else was read ahead follows the first record.
    const std::size_t more = std::min(most - 1, (end_ - next_) / size);
    next_ += more * size;
    position_ += more * size;
    return {first.data(), (more + 1) * size};
  }

  // Reads up to record.size() bytes at the current position into `record`.
  // Bytes the file does not supply are set to zero. Returns how many bytes
  // came from the file: fewer at its end, or after a failure.
  std::size_t read(std::span<std::uint8_t> record);

  // Reads record.size() bytes at byte `offset` straight from the file,
  // bypassing the buffer and leaving the position alone; otherwise as
  // read().
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> record);

  // Room for the next `size` bytes written at the current position, in the
  // File's own buffer: the caller fills it before the next operation on the
  // File. Empty after a failure. `size` is at most the buffer's size.
  std::span<std::uint8_t> append(std::size_t size) {
    // Writing on where the last write left off: nothing read ahead, the
    // position the caller's, and room in the window.
    if (!failed_ && end_ == 0 && !position_lost_ && pending_ + size <= window_) {
      const std::span<std::uint8_t> room(buffer_ + pending_, size);
      pending_ += size;
      position_ += size;
      return room;
    }
    return append_slowly(size);
  }

  // Room for whole records of `size` bytes at the current position, as
  // append() gives it for one: as many as fit before the next write, at
  // most `most` (at least 1), and at least one, written out for as
  // append(size) writes. Empty after a failure.
  std::span<std::uint8_t> append_records(std::size_t size, std::size_t most) {
    const std::span<std::uint8_t> first = append(size);
    if (first.empty()) return first;
    const std::size_t fit = pending_ <= window_ ? (window_ - pending_) / size : 0;
    const std::size_t more = std::min(most - 1, fit);
    pending_ += more * size;
    position_ += more * size;
    return {first.data(), (more + 1) * size};
  }

  // Writes all of `bytes` at the current position; false when any is
  // refused. Writes are buffered: a full disk may show only at close().
  bool write(std::span<const std::uint8_t> bytes);

  // Positions at byte `offset` from the start.
  bool seek(std::uint64_t offset);

  // Writes out what the buffer holds and closes; a file opened in kCreate
  // is cut first where the writes ended, unless an operation on it failed.
  // True when every operation on the file succeeded. The File is closed
  // afterwards either way.
  bool close();

 private:
  // The small window, and how much a file moves through it before the
  // whole buffer is used.
  static constexpr std::size_t kSmallWindow = 16 * 1024;
  static constexpr std::uint64_t kLargeFile = 256 * 1024;

  std::span<const std::uint8_t> next_slowly(std::size_t size);
  std::span<std::uint8_t> append_slowly(std::size_t size);
  // Counts `bytes` moved by one read or write, widening the window to the
  // whole buffer once the file has shown itself large.
  void moved(std::size_t bytes);
  bool flush();
  // flush(), and then what the platform holds back of the writes
  // (Platform::finish_writes), so that a failure there is a write's:
  // before any operation but a write. No call at all where nothing waits,
  // as between a scan's positioned reads.
  bool flush_all() { return (pending_ == 0 || flush()) && (!unfinished_ || finish_writes()); }
  bool finish_writes();
  // Forgets the bytes read ahead but not taken: the system's position is
  // then past the caller's.
  void drop_read_ahead();
  // Seeks the system's position back to the caller's where it has moved
  // away (read ahead dropped, or a read_at()).
  bool regain_position();
  // Makes at least `size` bytes, or what is left of the file, wait in the
  // buffer from next_ on.
  void fill(std::size_t size);
  // Records the first failure; returns false for the caller to pass on.
  bool fail(FileOp op, int error);
  void release();

  Platform* platform_ = nullptr;
  Platform::Handle handle_ = Platform::kNoHandle;
  std::string_view name_;
  FileIdentity identity_;
  std::uint8_t* buffer_ = nullptr;
  std::size_t buffer_size_ = 0;
  // Read ahead: buffer_[next_, end_) are the file's next bytes. Written:
  // buffer_[0, pending_) still have to go out. Never both at once.
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::size_t pending_ = 0;
  std::size_t window_ = 0;         // the most one read or write moves; 0 while not open
  std::uint64_t moved_ = 0;        // bytes moved through the buffer so far
  std::uint64_t position_ = 0;     // as the caller sees it
  std::uint64_t written_end_ = 0;  // the furthest byte written, plus one
  bool cut_at_close_ = false;      // kCreate: close() cuts the file at written_end_
  bool finish_new_ = false;        // written kCreate: Platform::finish_new() after the close
  bool position_lost_ = false;     // the system's position is not position_
  bool unfinished_ = false;        // written since the last finish_writes()
  bool failed_ = false;
  FileFailure failure_;
};

}  // namespace wm

#endif  // WENDMARK_CORE_FILE_H_
