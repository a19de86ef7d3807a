#include "common/file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace wm {

namespace {

// Larger than stdio's default so that one pass over a big base costs few
// system calls; still a small fixed amount of memory per open file.
constexpr std::size_t kStreamBuffer = 64 * 1024;

const char* mode_string(OpenMode mode) {
  switch (mode) {
    case OpenMode::kRead:
      return "rb";
    case OpenMode::kUpdate:
      return "r+b";
    case OpenMode::kCreate:
      return "w+b";
  }
  return "rb";
}

}  // namespace

File::File(File&& other) noexcept
    : buffer_(std::move(other.buffer_)), fp_(std::exchange(other.fp_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fp_ != nullptr) std::fclose(fp_);
    fp_ = std::exchange(other.fp_, nullptr);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

File::~File() {
  if (fp_ != nullptr) std::fclose(fp_);
}

File File::open(const std::filesystem::path& path, OpenMode mode) {
  std::FILE* fp = std::fopen(path.c_str(), mode_string(mode));
  if (fp == nullptr) return File();
  // Opening a directory for reading succeeds on this platform; it is no
  // data file, so it is refused like a file that cannot be opened.
  struct stat st;
  if (::fstat(::fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    errno = EISDIR;
    return File();
  }
  // The C library picks its own size when it supplies the buffer, so the
  // buffer is ours. Without one the stream simply keeps its default.
  auto buffer = std::unique_ptr<char[]>(new (std::nothrow) char[kStreamBuffer]);
  if (buffer) std::setvbuf(fp, buffer.get(), _IOFBF, kStreamBuffer);
  return File(fp, std::move(buffer));
}

std::optional<std::uint64_t> File::length() const {
  struct stat st;
  if (fp_ == nullptr || ::fstat(::fileno(fp_), &st) != 0 || st.st_size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::size_t File::read(std::span<std::uint8_t> record) {
  std::size_t got = 0;
  if (fp_ != nullptr) got = std::fread(record.data(), 1, record.size(), fp_);
  std::memset(record.data() + got, 0, record.size() - got);
  return got;
}

bool File::write(std::span<const std::uint8_t> bytes) {
  return fp_ != nullptr &&
         std::fwrite(bytes.data(), 1, bytes.size(), fp_) == bytes.size();
}

bool File::seek(std::uint64_t offset) {
  return fp_ != nullptr && offset <= static_cast<std::uint64_t>(INT64_MAX) &&
         ::fseeko(fp_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool File::close() {
  if (fp_ == nullptr) return false;
  return std::fclose(std::exchange(fp_, nullptr)) == 0;
}

}  // namespace wm
