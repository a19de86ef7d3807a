// Showing the data files' text on a terminal of another charset.
//
// The BBS stores its text in a DOS code page (437 on most systems, 850 in
// much of Europe, 866 in Russia), and by default the programs pass those
// bytes through untouched, as a DOS console, a caller's terminal and every
// script expect. When the sysop names the code page in WENDMARK_CHARSET, a
// Charset translates between it and the charset of the locale: standard
// output from stored bytes to terminal text, and the text of typed
// arguments back to stored bytes.
//
// Only bytes 128-255 are translated; 0-127 are ASCII on both sides and pass
// as they are, so line ends, backspaces and every padded column keep their
// place: one stored byte is one character on the terminal. A stored byte the
// terminal's charset cannot show (a box-drawing character in a Latin-1
// locale; any of them under the C locale, whose charset is ASCII) is shown
// as '?', which keeps that rule. On a terminal, a stored byte that the
// conversion makes a control character is shown as '?' too (Output).
#ifndef WENDMARK_CORE_CHARSET_H_
#define WENDMARK_CORE_CHARSET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace wm {

class Reporter;

inline constexpr char kCharsetVariable[] = "WENDMARK_CHARSET";

class Charset {
 public:
  // The translation WENDMARK_CHARSET asks for, between the code page it
  // names and the charset of the locale (LC_ALL, LC_CTYPE, LANG). The
  // locale is read without changing the process's own, so this may be
  // called before or after any setlocale() and changes no other behaviour.
  // Nothing, and no word, when the variable is unset or empty, or when the
  // locale's charset is that very code page: the bytes are right as they
  // are. Nothing, and reported, when the variable names no one-byte code
  // page the system can convert, or when the locale the environment names
  // is not installed.
  static std::optional<Charset> from_environment(Platform& platform, Reporter& reporter);

  // The translation between code page `codepage` and charset `terminal`,
  // both named as the system's converter knows them ("CP437", "IBM850",
  // "UTF-8"). Nothing when the system cannot convert between them, or when
  // `codepage` is not a one-byte charset whose bytes 0-127 are the
  // terminal's ASCII (UTF-8, UTF-16, EBCDIC are refused).
  static std::optional<Charset> make(Platform& platform, std::string_view codepage,
                                     std::string_view terminal);

  // The terminal text of one stored byte.
  std::string_view shown(std::uint8_t stored) const { return glyphs_[stored].text(); }
  // The terminal text of every stored byte, for an Output to show them by.
  const ByteTexts& texts() const { return glyphs_; }

  // Whether the stored byte (128-255) becomes a control character on the
  // terminal (U+0000-U+001F, U+007F-U+009F), which a terminal would act on
  // rather than show: a code page of ISO 8859 has C1 controls there, and
  // some conversions give ESC or BEL.
  bool control(std::uint8_t stored) const {
    return (controls_[stored / 8] >> (stored % 8) & 1) != 0;
  }

  // Makes texts() show each byte that control() holds as '?', for a
  // terminal. Call it once the table has read the arguments back, as a
  // typed character is still taken for the stored byte it stands for.
  void hide_controls();

  // Whether bytes 0x80-0x9F are controls to a terminal of the locale's
  // charset, or have no character there: so in ASCII (the C locale) and in
  // ISO 8859, where an 8-bit terminal takes 0x9B for CSI. Not so in UTF-8,
  // where such a byte alone is no character and is shown as one that is
  // not valid, nor in a code page that gives them letters (the console's
  // own on Windows and DOS). True when the locale is not installed, which
  // leaves the C locale.
  static bool locale_high_controls(Platform& platform);

  // The stored bytes of `typed`, terminal text, written to the start of
  // `stored` (which has room for typed.size() bytes: a stored text is never
  // longer than its typed form); their count, or nothing when `typed` is
  // not valid in the terminal's charset or holds a character the code page
  // lacks. Exactly the characters shown() gives are understood, so
  // whatever a program shows can be typed back to it.
  std::optional<std::size_t> to_stored(std::string_view typed, std::span<char> stored) const;

  // Replaces each of `words` by its stored form, kept in `storage` (which
  // has room for all the words' bytes together). A word that has no stored
  // form stays as typed, and is reported.
  void store_arguments(Platform& platform, std::span<std::string_view> words,
                       std::span<char> storage, Reporter& reporter) const;

 private:
  Charset() = default;
  bool passes_through() const;
  // The byte 128-255 whose glyph starts `typed`, if any.
  std::optional<std::uint8_t> stored_byte(std::string_view typed) const;

  ByteTexts glyphs_;                         // bytes 0-127 are themselves
  std::array<std::uint8_t, 32> controls_{};  // a bit for each byte: control()
  CharsetName codepage_;                     // the names, for messages
  CharsetName terminal_;
};

}  // namespace wm

#endif  // WENDMARK_CORE_CHARSET_H_
