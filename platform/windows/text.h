// Text between the console's (OEM) code page, which the command line, the
// names and the data files are in, and the wide characters of the Win32
// calls; and the code page a charset name gives.
#ifndef WENDMARK_PLATFORM_WINDOWS_TEXT_H_
#define WENDMARK_PLATFORM_WINDOWS_TEXT_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace wm::windows {

// Room for a NUL-terminated text of any length, without the C++ library:
// in place up to a length that every usual name fits, on the heap, sized
// to it, beyond. A name is never cut to fit: a path given as "\\?\..." may
// take 32,767 wide characters.
template <typename Char, std::size_t kInPlace>
class Text {
 public:
  Text() { in_place_[0] = Char{}; }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  ~Text() {
    if (data_ != in_place_) std::free(data_);
  }

  // Room for `size` characters and the NUL, the text's former characters
  // lost; false when the heap has none.
  bool reserve(std::size_t size) {
    if (size < capacity_) return true;
    if (size >= SIZE_MAX / sizeof(Char)) return false;
    auto* const block = static_cast<Char*>(std::malloc((size + 1) * sizeof(Char)));
    if (block == nullptr) return false;
    if (data_ != in_place_) std::free(data_);
    data_ = block;
    capacity_ = size + 1;
    return true;
  }

  // Ends the text after `size` characters, which reserve() made room for.
  void set_size(std::size_t size) {
    size_ = size;
    data_[size] = Char{};
  }

  Char* data() { return data_; }
  const Char* c_str() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }

 private:
  Char in_place_[kInPlace];
  Char* data_ = in_place_;
  std::size_t capacity_ = kInPlace;
  std::size_t size_ = 0;
};

// A name for the wide calls: any that a Win32 path of MAX_PATH characters
// takes, in place. A directory entry's name in the console's code page:
// no code page takes more than 4 bytes for a UTF-16 unit.
using WideName = Text<wchar_t, MAX_PATH + 1>;
using OemName = Text<char, 4 * MAX_PATH + 1>;

// The size of `text` in the console's code page, 0 for a text that has
// none; into_oem() writes those bytes to `to`. A character that code page
// lacks becomes '?', as the console itself shows it, never a look-alike.
std::size_t oem_size(std::wstring_view text);
void into_oem(std::wstring_view text, char* to, std::size_t size);

// `text` in the console's code page into `to`; false when there is no
// memory for it.
bool oem_text(std::wstring_view text, OemName& to);

// `text`, in the console's code page, as wide characters into `to`: empty
// where it converts to nothing. False when there is no memory for it.
bool wide_of_oem(std::string_view text, WideName& to);

// The number of the code page "CPnnn" or "IBMnnn" names (any case), or 0.
UINT code_page(std::string_view name);

}  // namespace wm::windows

#endif  // WENDMARK_PLATFORM_WINDOWS_TEXT_H_
