// The platform layer on Windows.
//
// Everything goes through the Win32 API, never through the C runtime's
// descriptors or streams: those have a text mode that turns "\n" into
// "\r\n" on the way out and stops at byte 0x1A on the way in, and they take
// 32-bit offsets. A handle reads and writes bytes as they are, takes 64-bit
// offsets, has wide-character paths, and is not inherited unless asked.
#include "platform/platform.h"
#include "platform/fresh_name.h"
#include "platform/hosted.h"
#include "platform/windows/fresh.h"
#include "platform/windows/text.h"

// No min and max macros (the C++ library asks for that already).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace wm {

namespace {

using Handle = Platform::Handle;
using windows::code_page;
using windows::into_oem;
using windows::oem_size;
using windows::oem_text;
using windows::OemName;
using windows::wide_of_oem;
using windows::WideName;

// One ReadFile or WriteFile takes a 32-bit count.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;
// Consoles of older systems refuse a single write much above 64 KiB.
constexpr std::size_t kMaxStandardWrite = std::size_t{32} << 10;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errno value for a Win32 error code, so that callers have one error
// path on both systems.
int errno_of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // a name no file can have ("A?B", "A:B")
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the reading end of the pipe was closed
      return EPIPE;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK: return EINVAL;
    default: return EIO;
  }
}

int last_error() { return errno_of(GetLastError()); }

HANDLE handle_of(Handle h) { return reinterpret_cast<HANDLE>(h); }

bool write_all(HANDLE h, const void* data, std::size_t size, std::size_t piece, int& error) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(h, p, static_cast<DWORD>(std::min(size, piece)), &put, nullptr)) {
      error = last_error();
      return false;
    }
    // Never so on a file, a pipe or a console; a loop for ever if it were.
    if (put == 0) {
      error = EIO;
      return false;
    }
    p += put;
    size -= put;
  }
  return true;
}

void fill(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& st) {
  st.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory
                                                                    : FileKind::kRegular;
  st.size = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
  // The volume's serial number and the file's index on it stay the same
  // whatever name, hard link or letter case leads to the file.
  st.identity = {info.dwVolumeSerialNumber,
                 std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

class WindowsPlatform final : public HostedPlatform {
 public:
  Handle open(std::string_view name, OpenMode mode, int& error) override {
    WideName path;
    if (!wide_of_oem(name, path)) {
      error = ENOMEM;
      return kNoHandle;
    }
    const DWORD access = mode == OpenMode::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // OPEN_ALWAYS, never CREATE_ALWAYS: truncate() cuts the file, once the
    // caller has seen what it opened. Shared every way, as a file is on
    // POSIX, so the BBS may hold its files open meanwhile. No security
    // attributes: the handle is not inherited. Opening a pipe or a device
    // never waits.
    const HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr,
                                 mode == OpenMode::kCreate ? OPEN_ALWAYS : OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // A directory is refused with ERROR_ACCESS_DENIED, as a read-only
      // file is; its attributes tell the two apart.
      const DWORD attributes = GetFileAttributesW(path.c_str());
      if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = EISDIR;
      } else {
        error = errno_of(code);
      }
      return kNoHandle;
    }
    return reinterpret_cast<Handle>(h);
  }

  // A file that is not there is made under its temporary name
  // (platform/windows/fresh.h).
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    untrusted = {};
    if (mode != OpenMode::kCreate) return open(name, mode, error);
    const Handle h = open(name, OpenMode::kUpdate, error);
    if (h != kNoHandle || error != ENOENT) return h;
    windows::Text<char, MAX_PATH + 1> temp;
    WideName wide_name;
    WideName wide_temp;
    if (!temp.reserve(name.size() + kFreshExtension.size() + 1)) {
      error = ENOMEM;
      return kNoHandle;
    }
    temp.set_size(fresh_name(name, std::span(temp.data(), temp.capacity() - 1)));
    if (temp.size() == 0) return h;
    if (!wide_of_oem(name, wide_name) || !wide_of_oem({temp.c_str(), temp.size()}, wide_temp)) {
      error = ENOMEM;
      return kNoHandle;
    }
    DWORD code = 0;
    const HANDLE made = windows::open_fresh(wide_name.c_str(), wide_temp.c_str(), code);
    if (made == INVALID_HANDLE_VALUE) {
      error = errno_of(code);
      return kNoHandle;
    }
    return reinterpret_cast<Handle>(made);
  }

  bool finish_new(Handle h, bool keep, int& error) override {
    DWORD code = 0;
    if (windows::finish_fresh(handle_of(h), keep, code)) return true;
    error = errno_of(code);
    return false;
  }

  bool status(Handle h, FileStatus& st, int& error) override {
    const HANDLE handle = handle_of(h);
    SetLastError(NO_ERROR);
    switch (GetFileType(handle)) {
      case FILE_TYPE_DISK: break;
      case FILE_TYPE_CHAR:  // NUL, CON, COM1, ... under any directory
        st = {FileKind::kCharDevice, 0, {}};
        return true;
      case FILE_TYPE_PIPE: st = {FileKind::kFifo, 0, {}}; return true;
      default:
        if (GetLastError() != NO_ERROR) {
          error = last_error();
          return false;
        }
        st = {FileKind::kOther, 0, {}};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
      error = last_error();
      return false;
    }
    fill(info, st);
    return true;
  }

  bool status(std::string_view name, FileStatus& st, int& error) override {
    // No access asked for, so a file open elsewhere or read-only gives its
    // status too; backup semantics let a directory be opened at all.
    WideName path;
    if (!wide_of_oem(name, path)) {
      error = ENOMEM;
      return false;
    }
    const HANDLE h = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = last_error();
      return false;
    }
    const bool ok = status(reinterpret_cast<Handle>(h), st, error);
    CloseHandle(h);
    return ok;
  }

  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    DWORD got = 0;
    if (!ReadFile(handle_of(h), to.data(), static_cast<DWORD>(std::min(to.size(), kMaxTransfer)),
                  &got, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
      error = errno_of(code);
      return -1;
    }
    return got;
  }

  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override {
    std::size_t done = 0;
    while (done < to.size()) {
      // The offset in an OVERLAPPED makes this one positioned read on a
      // handle opened for ordinary, synchronous I/O. It also moves the
      // handle's position, which platform.h leaves undefined here.
      const std::uint64_t at = offset + done;
      OVERLAPPED where{};
      where.Offset = static_cast<DWORD>(at);
      where.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD got = 0;
      if (!ReadFile(handle_of(h), to.data() + done,
                    static_cast<DWORD>(std::min(to.size() - done, kMaxTransfer)), &got, &where)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        error = last_error();
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<std::int64_t>(done);
  }

  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override {
    return write_all(handle_of(h), from.data(), from.size(), kMaxTransfer, error);
  }

  bool seek(Handle h, std::uint64_t offset, int& error) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(h), to, nullptr, FILE_BEGIN)) {
      error = last_error();
      return false;
    }
    return true;
  }

  bool truncate(Handle h, std::uint64_t length, int& error) override {
    // The end of the file is set where the position is.
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(handle_of(h), at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(h))) {
      error = last_error();
      return false;
    }
    return true;
  }

  bool close(Handle h, int& error) override {
    if (!CloseHandle(handle_of(h))) {
      error = last_error();
      return false;
    }
    return true;
  }

  // A name there is no memory for is taken for one not there; the
  // programs ask only of their own short names.
  bool has_entry(std::string_view name) override {
    WideName path;
    return wide_of_oem(name, path) && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool list_names(NameVisitor& visitor, int& error) override {
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(L"*", &found);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return true;
      error = errno_of(code);
      return false;
    }
    OemName oem;
    bool converted = true;
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      converted = oem_text(name, oem);
      if (!converted) break;
      visitor.visit({oem.c_str(), oem.size()});
    } while (FindNextFileW(find, &found));
    const DWORD code = GetLastError();
    FindClose(find);
    if (!converted || code != ERROR_NO_MORE_FILES) {
      error = converted ? errno_of(code) : ENOMEM;
      return false;
    }
    return true;
  }

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    // WriteFile passes every byte as it is; a console shows them in its own
    // code page, the one the BBS's DOS text is in.
    return write_all(standard_handle(s), bytes.data(), bytes.size(), kMaxStandardWrite, error);
  }

  bool is_terminal(Stream s) override {
    DWORD mode = 0;
    return GetConsoleMode(standard_handle(s), &mode) != 0;
  }

  std::string_view describe(int error) override { return std::strerror(error); }

  bool prepare_process() override {
    // Run from a batch file, unattended, a program must never wait for a
    // click: no dialog for a drive without its disk, none for a crash.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // A stream closed by the parent is no handle, or one that is not valid
    // here: writes to it would fail, so it goes to the null device, as on
    // POSIX. No data file can take its place, since a handle's value is
    // never that of a standard stream.
    for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      const HANDLE h = GetStdHandle(which);
      if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        SetLastError(NO_ERROR);
        if (GetFileType(h) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR) continue;
      }
      const HANDLE null =
          CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (null == INVALID_HANDLE_VALUE || !SetStdHandle(which, null)) return false;
    }
    return true;
  }

  bool arguments(int argc, char** argv, std::span<const std::string_view>& words) override {
    // The C runtime's argv holds the words in the ANSI code page (1252
    // where the console's is 437: "ü" is 0xFC there, not the 0x81 the data
    // files hold). The wide command line, taken to the console's code page,
    // gives what a DOS program saw.
    // The words' views, then their bytes, in one block from the heap.
    std::free(words_);
    int count = 0;
    LPWSTR* const list = CommandLineToArgvW(GetCommandLineW(), &count);
    const int end = list != nullptr ? count : argc;
    const std::size_t size = end > 1 ? static_cast<std::size_t>(end - 1) : 0;
    std::size_t bytes = 1;
    for (int i = 1; list != nullptr && i < end; ++i) bytes += oem_size(list[i]);
    words_ = static_cast<std::string_view*>(std::malloc(size * sizeof *words_ + bytes));
    if (words_ == nullptr) {
      if (list != nullptr) LocalFree(list);
      return false;
    }
    char* text = reinterpret_cast<char*>(words_ + size);
    for (int i = 1; i < end; ++i) {
      if (list == nullptr) {
        words_[i - 1] = argv[i];
        continue;
      }
      const std::size_t length = oem_size(list[i]);
      into_oem(list[i], text, length);
      words_[i - 1] = {text, length};
      text += length;
    }
    if (list != nullptr) LocalFree(list);
    words = std::span<const std::string_view>(words_, size);
    return true;
  }

  const char* environment(const char* name) override { return std::getenv(name); }

  bool takes_slash_help() override { return true; }

  bool byte_texts(std::string_view /*from*/, std::string_view to, ByteTexts& texts) override {
    // See platform.h: the console shows every code page's bytes as stored.
    if (code_page(to) != GetOEMCP()) return false;
    for (int b = 0; b < 256; ++b) {
      texts[b] = Glyph{};
      texts[b].bytes[0] = static_cast<char>(b);
      texts[b].size = 1;
    }
    return true;
  }

  bool is_text(std::string_view text, std::string_view charset) override {
    const UINT cp = code_page(charset);
    if (cp == 0 || cp != GetOEMCP() || text.size() > INT_MAX) return false;
    return text.empty() || MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
  }

  bool locale_charset(CharsetName& charset) override {
    // "CP" and the number, the digits found from the last.
    char digits[10];
    std::size_t count = 0;
    for (UINT cp = GetOEMCP(); count == 0 || cp != 0; cp /= 10) {
      digits[count++] = static_cast<char>('0' + cp % 10);
    }
    charset.bytes[0] = 'C';
    charset.bytes[1] = 'P';
    for (std::size_t i = 0; i < count; ++i) charset.bytes[2 + i] = digits[count - 1 - i];
    charset.size = 2 + count;
    return true;
  }

 private:
  static HANDLE standard_handle(Stream s) {
    return GetStdHandle(s == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  }

  // The words arguments() made last, or null.
  std::string_view* words_ = nullptr;
};

}  // namespace

Platform& native_platform() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace wm
