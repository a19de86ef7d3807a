#include "platform/windows/fresh.h"

#include <array>

namespace wm::windows {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// A file under way. A program has one under way at a time; the others
// leave room for a test that drops a finish_new().
struct Fresh {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring name;
  std::wstring temp;
};
std::array<Fresh, 4> fresh;

HANDLE open_again(const std::wstring& temp, DWORD& code) {
  const HANDLE h = CreateFileW(temp.c_str(), kReadWrite, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1) {
    return h;
  }
  CloseHandle(h);
  code = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE open_fresh(const std::wstring& name, const std::wstring& temp, DWORD& code) {
  HANDLE h = CreateFileW(temp.c_str(), kReadWrite, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return h;
    h = open_again(temp, code);
    if (h == INVALID_HANDLE_VALUE) return h;
    // Taken over from the start: File writes it from byte 0 and cuts it.
  }
  // A slot that holds this handle's value was left by a handle closed
  // without a finish_new(): the value is this file's now.
  Fresh* slot = &fresh[0];
  for (Fresh& f : fresh) {
    if (f.handle == h) f.handle = INVALID_HANDLE_VALUE;
    if (f.handle == INVALID_HANDLE_VALUE) slot = &f;
  }
  slot->handle = h;
  slot->name = name;
  slot->temp = temp;
  return h;
}

bool finish_fresh(HANDLE handle, bool keep, DWORD& code) {
  for (Fresh& f : fresh) {
    if (f.handle != handle || handle == INVALID_HANDLE_VALUE) continue;
    f.handle = INVALID_HANDLE_VALUE;
    const BOOL done = keep ? MoveFileExW(f.temp.c_str(), f.name.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                           : DeleteFileW(f.temp.c_str());
    if (!done) {
      code = GetLastError();
      return false;
    }
    return true;
  }
  return true;
}

}  // namespace wm::windows
