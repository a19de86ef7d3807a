// The operating system as the programs use it: data files by handle, the
// standard streams and the command line. Each platform implements all of
// it in one file (platform_posix.cpp, platform_windows.cpp), chosen by the
// build; nothing else in the project knows which system it runs on.
//
// Both implementations report a failure the same way: an errno value
// (ENOENT, EIO, ENOSPC, ...), which describe() turns into the system's text.
#ifndef WENDMARK_COMMON_PLATFORM_H_
#define WENDMARK_COMMON_PLATFORM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wm {

enum class OpenMode {
  kRead,    // read only; the file must exist
  kUpdate,  // read and write; the file must exist and is neither created nor truncated
  kCreate,  // read and write; created, or truncated to length 0
};

// What stands under a name, as far as the programs care.
enum class FileKind {
  kRegular,
  kDirectory,
  kFifo,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// Tells one file from another whatever names it goes by: the device (or
// volume) and the file's number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  FileIdentity identity;
};

namespace sys {

// A data file's handle: a descriptor or a system handle, never one of the
// standard streams.
using Handle = std::intptr_t;
inline constexpr Handle kNoHandle = -1;

// Offsets, and offsets plus counts, are below 2^63: File checks that.
inline constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 63) - 1;

// The system's text for an errno value.
std::string describe(int error);

// Opens `path` in `mode` without blocking on a FIFO or a device, and
// without handing the handle to child processes. kCreate creates a missing
// file but truncates nothing: that is truncate()'s job, once the caller has
// seen what it opened. Returns the handle, or kNoHandle with `error` set;
// a directory gives EISDIR.
Handle open(const std::filesystem::path& path, OpenMode mode, int& error);

// The status of an open file, or of the file `path` leads to (links
// followed). False with `error` set when it cannot be had.
bool status(Handle h, FileStatus& st, int& error);
bool status(const std::filesystem::path& path, FileStatus& st, int& error);

// One read of up to to.size() bytes at the current position: the count,
// 0 at the end of the file, or -1 with `error` set.
std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error);

// Reads to.size() bytes at byte `offset` straight from the file, one
// positioned read: the count (short only at the end of the file), or -1
// with `error` set. The current position is undefined afterwards (POSIX
// leaves it, Windows moves it past the bytes read): seek before the next
// read() or write().
std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset, int& error);

// Writes all of `from` at the current position; false with `error` set.
bool write(Handle h, std::span<const std::uint8_t> from, int& error);

// Positions at byte `offset` from the start.
bool seek(Handle h, std::uint64_t offset, int& error);

// Cuts the file to length 0. Used on a file just opened, whose position
// stays 0.
bool truncate(Handle h, int& error);

// Closes the handle; it is released whatever the result.
bool close(Handle h, int& error);

// Readies the process before any file is opened: every standard stream is
// open (on the null device where it was closed), so no data file can take
// its place, and writing to a closed pipe fails instead of ending the
// process. False when that cannot be done.
bool prepare_process();

enum class Stream { kOut = 1, kErr = 2 };

// Writes all of `bytes` to standard output or error, unchanged; false with
// `error` set.
bool write_standard(Stream s, std::span<const char> bytes, int& error);

// The command-line words after the program name, as the data files hold
// their text (on Windows, converted to the console's code page).
std::vector<std::string> arguments(int argc, char** argv);

// The path a file name typed on the command line stands for.
std::filesystem::path typed_path(const std::string& name);

// A path as the programs print it, in the charset of the command line: the
// inverse of typed_path(), so a name is shown as it was typed. Never throws,
// whatever characters the name holds.
std::string path_text(const std::filesystem::path& path);

// The system's character-set converter, for showing the data files' code
// page on a terminal of another charset (common/charset.h). Charset names
// are the system's own ("CP437", "IBM850", "UTF-8", "ANSI_X3.4-1968").
//
// On Windows the terminal is the console, which shows the stored bytes in
// its OEM code page as a DOS console did, and the command line arrives in
// that code page too (arguments()); there is nothing to convert.
// locale_charset() is then the console's code page ("CP437"), and the table
// of byte_texts() to it is the identity whatever `from` names, so
// WENDMARK_CHARSET changes nothing and says nothing. No other conversion
// is known there.

// Entry b: the text, in charset `to`, of byte b taken alone as a character
// of charset `from`; empty where `from` gives b no character or `to` lacks
// it. Nothing when the system cannot convert from `from` to `to`, or when
// some byte alone is only the start of a character of `from`: that is no
// one-byte charset (UTF-8, UTF-16, Shift-JIS).
std::optional<std::array<std::string, 256>> byte_texts(const std::string& from,
                                                       const std::string& to);

// Whether `text` is whole, valid text in `charset`, a charset the system
// knows.
bool is_text(std::string_view text, const std::string& charset);

// The charset of the character type (LC_CTYPE) that the environment selects
// through LC_ALL, LC_CTYPE and LANG, as setlocale(LC_CTYPE, "") would take
// it, but leaving the process's own locale untouched. Nothing when the
// locale those name is not installed.
std::optional<std::string> locale_charset();

}  // namespace sys
}  // namespace wm

#endif  // WENDMARK_COMMON_PLATFORM_H_
