// Binary files of fixed-size records, through buffered streams.
#ifndef WENDMARK_COMMON_FILE_H_
#define WENDMARK_COMMON_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// An open data file. Every operation reports failure by its result; errno
// tells why. A File that is destroyed while still open is closed then, and
// the outcome of that close is lost: call close() where it matters.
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

  bool is_open() const { return fp_ != nullptr; }

  // The length of the file in bytes, or nothing when it cannot be had.
  std::optional<std::uint64_t> length() const;

  // Reads up to record.size() bytes at the current position. Bytes the file
  // does not supply are set to zero. Returns how many bytes came from the file.
  std::size_t read(std::span<std::uint8_t> record);

  // Writes all of `bytes` at the current position; false when any is refused.
  // The stream is buffered: a full disk may show only at close().
  bool write(std::span<const std::uint8_t> bytes);

  // Positions at byte `offset` from the start.
  bool seek(std::uint64_t offset);

  // Flushes and closes; false when the flush or the close failed. The File is
  // closed afterwards either way.
  bool close();

 private:
  File(std::FILE* fp, std::unique_ptr<char[]> buffer)
      : buffer_(std::move(buffer)), fp_(fp) {}
  // The stream's buffer; declared first so that it outlives the stream.
  std::unique_ptr<char[]> buffer_;
  std::FILE* fp_ = nullptr;
};

}  // namespace wm

#endif  // WENDMARK_COMMON_FILE_H_
