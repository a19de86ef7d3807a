// The system's character-set converter, behind three narrow functions.
//
// Nothing else in the code-page translation touches the operating system:
// charset_iconv.cpp implements these with the C library's iconv and locale
// functions; another platform supplies its own file, and Charset
// (common/charset.h) stays as it is. Charset names are the system's
// own ("CP437", "IBM850", "UTF-8", "ANSI_X3.4-1968").
#ifndef WENDMARK_COMMON_CODEPAGE_H_
#define WENDMARK_COMMON_CODEPAGE_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace wm::codepage {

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

}  // namespace wm::codepage

#endif  // WENDMARK_COMMON_CODEPAGE_H_
