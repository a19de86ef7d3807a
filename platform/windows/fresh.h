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

namespace wm::windows {

// Opens the temporary `temp` of the file `name`, which is not there, for
// reading and writing: made with CREATE_NEW, or one that a killed run left
// taken over when it is a plain file of one link (no reparse point, which
// is never followed). INVALID_HANDLE_VALUE with the Win32 error in `code`
// otherwise; ERROR_FILE_EXISTS for anything else under that name, and
// ERROR_NOT_ENOUGH_MEMORY, before anything is made, when there is no room
// to keep the two names until finish_fresh().
HANDLE open_fresh(const wchar_t* name, const wchar_t* temp, DWORD& code);

// Platform::finish_new for `handle`, closed already; false with the Win32
// error in `code`.
bool finish_fresh(HANDLE handle, bool keep, DWORD& code);

}  // namespace wm::windows

#endif  // WENDMARK_PLATFORM_WINDOWS_FRESH_H_
