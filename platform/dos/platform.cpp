// The platform layer on MS-DOS (3.3 or later, FreeDOS, DOSBox), in real
// mode, through int 21h alone.
//
// Handles read and write bytes as they are: DOS has no text mode of its
// own, so nothing turns "\n" into "\r\n" or stops at byte 0x1A in a file.
// Names are 8.3 and ignore case, which DOS sees to itself. There are no
// links, so one file under two names is one canonical name (TRUENAME) under
// two spellings. A device (CON, NUL, AUX, PRN, COMn, LPTn) answers to its
// name in every directory; it opens as a device and is refused by the
// caller. Tables live in DOS memory blocks outside the program's segment.
//
// The class and what its files share are in dos_platform.h.
#include "platform/dos/dos_platform.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "formats/decimal.h"

namespace wm {

namespace dos {

// The project's error number for a DOS error code. What is not a missing
// name, a refusal, a full disk or no memory is a failure of the device:
// drive not ready, read or write fault, a critical error failed.
int errno_of(std::uint16_t code) {
  switch (code) {
    case doserr::kFileNotFound:
    case doserr::kPathNotFound:
    case doserr::kInvalidDrive:
    case doserr::kNoMoreFiles: return ENOENT;
    case doserr::kAccessDenied:
    case doserr::kWriteProtect:
    case doserr::kSharing:
    case doserr::kLock: return EACCES;
    case doserr::kTooManyOpen: return EMFILE;
    case doserr::kInvalidHandle: return EBADF;
    case doserr::kNoMemory: return ENOMEM;
    case doserr::kDiskFull: return ENOSPC;
    case doserr::kFileExists: return EEXIST;
    case doserr::kInvalidFunction: return EINVAL;
    default: return EIO;
  }
}

namespace {

// The texts of the error numbers, worded as on the other systems so that
// a line reads the same wherever the program ran.
struct ErrorText {
  int error;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EIO, "Input/output error"},
    {ENOSPC, "No space left on device"},
    {ENOMEM, "Cannot allocate memory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EBADF, "Bad file descriptor"},
    {EMFILE, "Too many open files"},
    {EEXIST, "File exists"},
    {EPIPE, "Broken pipe"},
    {ENAMETOOLONG, "File name too long"},
    {EFBIG, "File too large"},
    {EROFS, "Read-only file system"},
};

}  // namespace

bool device_info(std::uint16_t handle, std::uint16_t& info, std::uint16_t& error) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  if (!int21(r)) {
    error = r.ax;
    return false;
  }
  info = r.dx;
  return true;
}

bool write_all(std::uint16_t handle, const std::uint8_t* p, std::size_t size, int& error) {
  while (size > 0) {
    // A write of 0 bytes would set the file's length: never one here.
    const std::size_t piece = size > 0x8000 ? 0x8000 : size;
    Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(piece);
    r.dx = near(p);
    if (!int21(r)) {
      error = errno_of(r.ax);
      return false;
    }
    // DOS says nothing of a full disk but the count.
    if (r.ax == 0) {
      error = ENOSPC;
      return false;
    }
    p += r.ax;
    size -= r.ax;
  }
  return true;
}

bool close_handle(std::uint16_t handle, int& error) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  if (!int21(r)) {
    error = errno_of(r.ax);
    return false;
  }
  return true;
}

std::string_view DosPlatform::describe(int error) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.error == error) return e.text;
  }
  // "Unknown error N", put together from its end.
  static constexpr char kUnknown[] = "Unknown error ";
  constexpr std::size_t kUnknownSize = sizeof kUnknown - 1;
  // A sign, and as many digits as the largest unsigned has.
  static char text[kUnknownSize + 1 + std::numeric_limits<unsigned>::digits10 + 1];
  char* const end = text + sizeof text;
  const auto magnitude = static_cast<unsigned>(error);
  char* first = decimal_before(end, error < 0 ? 0u - magnitude : magnitude);
  if (error < 0) *--first = '-';
  first -= kUnknownSize;
  std::memcpy(first, kUnknown, kUnknownSize);
  return {first, static_cast<std::size_t>(end - first)};
}

}  // namespace dos

Platform& native_platform() {
  static dos::DosPlatform platform;
  return platform;
}

}  // namespace wm
