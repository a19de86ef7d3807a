// Data files made fresh on Windows: written under their temporary name
// (platform/fresh_name.h) and moved into place once whole
// (Platform::finish_new).
#ifndef WENDMARK_PLATFORM_WINDOWS_FRESH_H_
#define WENDMARK_PLATFORM_WINDOWS_FRESH_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace wm::windows {

// Opens the temporary `temp` of the file `name`, which is not there, for
// reading and writing: made with CREATE_NEW, or one that a killed run left
// taken over when it is a plain file of one link (no reparse point, which
// is never followed). INVALID_HANDLE_VALUE with the Win32 error in `code`
// otherwise; ERROR_FILE_EXISTS for anything else under that name.
HANDLE open_fresh(const std::wstring& name, const std::wstring& temp, DWORD& code);

// Platform::finish_new for `handle`, closed already; false with the Win32
// error in `code`.
bool finish_fresh(HANDLE handle, bool keep, DWORD& code);

}  // namespace wm::windows

#endif  // WENDMARK_PLATFORM_WINDOWS_FRESH_H_
