// Binary files of fixed-size records, read and written through a buffer.
#ifndef WENDMARK_COMMON_FILE_H_
#define WENDMARK_COMMON_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace wm {

enum class OpenMode {
  kRead,    // read only; the file must exist
  kUpdate,  // read and write; the file must exist and is neither created nor truncated
  kCreate,  // read and write; created, or truncated to length 0
};

// An open data file. Reads and writes go through one buffer of a fixed size,
// so a pass over a large file costs few system calls and a record costs a
// copy. Every operation reports failure by its result; errno tells why. A
// File that is destroyed while still open is closed then, and the outcome
// of that close is lost: call close() where it matters.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Opens `path` in `mode`. A directory is refused (errno EISDIR). On failure
  // the result is not open.
  static File open(const std::filesystem::path& path, OpenMode mode);

  bool is_open() const { return fd_ >= 0; }

  // The length of the file in bytes as it stands on disk (writes still in
  // the buffer not counted), or nothing when it cannot be had.
  std::optional<std::uint64_t> length() const;

  // Reads up to record.size() bytes at the current position. Bytes the file
  // does not supply are set to zero. Returns how many bytes came from the file.
  std::size_t read(std::span<std::uint8_t> record);

  // Writes all of `bytes` at the current position; false when any is refused.
  // Writes are buffered: a full disk may show only at close().
  bool write(std::span<const std::uint8_t> bytes);

  // Positions at byte `offset` from the start.
  bool seek(std::uint64_t offset);

  // Writes out what the buffer holds and closes; false when either failed.
  // The File is closed afterwards either way.
  bool close();

 private:
  File(int fd, std::unique_ptr<std::uint8_t[]> buffer)
      : fd_(fd), buffer_(std::move(buffer)) {}
  bool flush();
  // Steps the descriptor back over bytes read ahead but not yet taken.
  bool drop_read_ahead();
  void release();

  int fd_ = -1;
  std::unique_ptr<std::uint8_t[]> buffer_;
  // Read ahead: buffer_[next_, end_) are the file's next bytes. Written:
  // buffer_[0, pending_) still have to go out. Never both at once.
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  std::size_t pending_ = 0;
};

}  // namespace wm

#endif  // WENDMARK_COMMON_FILE_H_
