#include "platform/windows/fresh.h"

#include <array>
#include <cstdlib>
#include <cwchar>

namespace wm::windows {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

// A file under way. A program has one under way at a time; the others
// leave room for a test that drops a finish_new().
struct Fresh {
  HANDLE handle = INVALID_HANDLE_VALUE;
  // The file's name and then the temporary's, each NUL-terminated, in one
  // block from the heap; kept once the handle is gone, until the slot is
  // taken again.
  wchar_t* names = nullptr;
  const wchar_t* temp = nullptr;
};
std::array<Fresh, 4> fresh;

HANDLE open_again(const wchar_t* temp, DWORD& code) {
  const HANDLE h = CreateFileW(temp, kReadWrite, kShareAll, nullptr, OPEN_EXISTING,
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

HANDLE open_fresh(const wchar_t* name, const wchar_t* temp, DWORD& code) {
  const std::size_t name_size = std::wcslen(name) + 1;
  const std::size_t temp_size = std::wcslen(temp) + 1;
  auto* const names = static_cast<wchar_t*>(std::malloc((name_size + temp_size) * sizeof(wchar_t)));
  if (names == nullptr) {
    code = ERROR_NOT_ENOUGH_MEMORY;
    return INVALID_HANDLE_VALUE;
  }
  std::wmemcpy(names, name, name_size);
  std::wmemcpy(names + name_size, temp, temp_size);
  HANDLE h =
      CreateFileW(temp, kReadWrite, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) h = open_again(temp, code);
    if (h == INVALID_HANDLE_VALUE) {
      std::free(names);
      return h;
    }
    // Taken over from the start: File writes it from byte 0 and cuts it.
  }
  // A slot that holds this handle's value was left by a handle closed
  // without a finish_new(): the value is this file's now.
  Fresh* slot = &fresh[0];
  for (Fresh& f : fresh) {
    if (f.handle == h) f.handle = INVALID_HANDLE_VALUE;
    if (f.handle == INVALID_HANDLE_VALUE) slot = &f;
  }
  std::free(slot->names);
  slot->handle = h;
  slot->names = names;
  slot->temp = names + name_size;
  return h;
}

bool finish_fresh(HANDLE handle, bool keep, DWORD& code) {
  for (Fresh& f : fresh) {
    if (f.handle != handle || handle == INVALID_HANDLE_VALUE) continue;
    f.handle = INVALID_HANDLE_VALUE;
    const BOOL done =
        keep ? MoveFileExW(f.temp, f.names, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             : DeleteFileW(f.temp);
    if (!done) code = GetLastError();
    std::free(f.names);
    f.names = nullptr;
    f.temp = nullptr;
    return done != 0;
  }
  return true;
}

}  // namespace wm::windows
