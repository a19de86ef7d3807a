// Text fields of the BBS files.
//
// A string[N] field is N + 1 bytes: a length byte (0..N), then N character
// bytes. Several readers ignore the length byte and take the characters up
// to the first zero byte instead; every helper here is bounded by the span
// it is given, so no text is ever taken from past its record.
#ifndef WENDMARK_FORMATS_PSTRING_H_
#define WENDMARK_FORMATS_PSTRING_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wm {

// Makes the string[n] field that starts at `field` (its length byte) usable
// as a zero-terminated text, in place: character slot n - 1 becomes 0, and
// when the length byte is below n, character slot `length` becomes 0 too.
// The field then reads as at most n - 1 characters. `field` must hold at
// least n + 1 bytes.
void pstrterm(std::span<std::uint8_t> field, std::size_t n);

// The characters of `bytes` up to (not including) the first zero byte, or
// all of them when there is none.
std::string_view text_run(std::span<const std::uint8_t> bytes);

// The text the string[n] field at `field` reads as once pstrterm() has
// made it usable, without writing the field: at most n - 1 characters and
// its length byte's count, up to a zero. `field` must hold at least n + 1
// bytes. In line, as a scan of headers reads every addressee so.
inline std::string_view pstrterm_text(std::span<const std::uint8_t> field, std::size_t n) {
  return text_run(field.subspan(1, field[0] < n - 1 ? field[0] : n - 1));
}

// ASCII-only case folding: a..z and A..Z; every other byte is itself. A
// table, since the searches fold every character of every record they
// look at, and one load is less than a test and a choice. Defined once, in
// pstring.cpp.
extern const std::array<char, 256> kUpperAscii;
inline char upper_ascii(char c) { return kUpperAscii[static_cast<unsigned char>(c)]; }

// Equality that ignores the case of ASCII letters only. The lengths are
// compared in line: most texts a scan compares differ in length, and are
// told so without a call.
bool equal_nocase_same_size(std::string_view a, std::string_view b);
inline bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && equal_nocase_same_size(a, b);
}

// Whether `upper`, a text in upper case, occurs in `text` when the ASCII
// letters of `text` are taken in upper case: a search of an upper-case
// copy, without the copy.
inline bool contains_nocase(std::string_view text, std::string_view upper) {
  if (upper.empty()) return true;
  if (text.size() < upper.size()) return false;
  for (std::size_t at = 0; at + upper.size() <= text.size(); ++at) {
    if (upper_ascii(text[at]) != upper[0]) continue;
    std::size_t n = 1;
    while (n < upper.size() && upper_ascii(text[at + n]) == upper[n]) ++n;
    if (n == upper.size()) return true;
  }
  return false;
}

}  // namespace wm

#endif  // WENDMARK_FORMATS_PSTRING_H_
