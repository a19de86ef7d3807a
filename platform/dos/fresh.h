// Data files made fresh on DOS: written under their temporary name
// (platform/fresh_name.h) and renamed into place once whole
// (Platform::finish_new). DOS's rename cannot replace a file, which never
// matters here: the name had no file when the temporary was made.
#ifndef WENDMARK_PLATFORM_DOS_FRESH_H_
#define WENDMARK_PLATFORM_DOS_FRESH_H_

#include <cstdint>

namespace wm::dos {

// Opens the temporary `temp` of the file `name`, which is not there, for
// reading and writing: made with create-new (function 5Bh), or a temporary
// that a killed run left taken over. True with the handle, or false with
// DOS's error code, in `handle_or_code`.
bool open_fresh(const char* name, const char* temp, std::uint16_t& handle_or_code);

// Platform::finish_new for `handle`, closed already; false with DOS's error
// code in `code`.
bool finish_fresh(std::uint16_t handle, bool keep, std::uint16_t& code);

}  // namespace wm::dos

#endif  // WENDMARK_PLATFORM_DOS_FRESH_H_
