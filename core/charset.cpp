#include "core/charset.h"

#include <algorithm>

#include "core/reporter.h"
#include "formats/pstring.h"

namespace wm {

namespace {

constexpr unsigned kHigh = 0x80;  // the first byte that is not ASCII
constexpr char kUnshown = '?';

unsigned byte_of(char c) { return static_cast<unsigned char>(c); }

bool copy_name(std::string_view from, CharsetName& to) {
  if (from.size() > to.bytes.size()) return false;
  std::ranges::copy(from, to.bytes.data());
  to.size = from.size();
  return true;
}

bool is_utf8(std::string_view charset) {
  return equal_nocase(charset, "UTF-8") || equal_nocase(charset, "UTF8");
}

// Whether a glyph, UTF-8 text, is a C1 control (U+0080-U+009F).
bool is_c1(const Glyph& glyph) {
  return glyph.size == 2 && byte_of(glyph.bytes[0]) == 0xC2 && byte_of(glyph.bytes[1]) < 0xA0;
}

// Whether bytes 0x80-0x9F of the one-byte charset `charset` are controls,
// or no characters: see Charset::locale_high_controls.
bool high_controls(Platform& platform, std::string_view charset) {
  if (is_utf8(charset)) return false;
  // On the heap: 2 KiB is much of a 16-bit program's stack.
  int error = 0;
  auto* texts = static_cast<ByteTexts*>(platform.allocate(sizeof(ByteTexts), error));
  if (texts == nullptr) return true;
  // A charset the system cannot convert to UTF-8 here is one of several
  // bytes a character, or the console's own code page: its bytes are
  // letters, or no character alone.
  bool controls = false;
  if (platform.byte_texts(charset, "UTF-8", *texts)) {
    for (unsigned b = kHigh; b < 0xA0; ++b) {
      controls = controls || (*texts)[b].size == 0 || is_c1((*texts)[b]);
    }
  }
  platform.release(texts);
  return controls;
}

}  // namespace

bool Charset::locale_high_controls(Platform& platform) {
  CharsetName locale;
  return !platform.locale_charset(locale) || high_controls(platform, locale.text());
}

std::optional<Charset> Charset::make(Platform& platform, std::string_view codepage,
                                     std::string_view terminal) {
  // An empty name means the locale's charset to the converter; here it
  // means none.
  if (codepage.empty() || terminal.empty()) return std::nullopt;
  Charset cs;
  if (!copy_name(codepage, cs.codepage_) || !copy_name(terminal, cs.terminal_)) {
    return std::nullopt;
  }
  // Straight into the Charset's own table: a second one would be 2 KiB more
  // of the stack, which a 16-bit program has little of.
  if (!platform.byte_texts(codepage, terminal, cs.glyphs_)) return std::nullopt;
  // Bytes 0-127 are passed on without a look at the table; that is right
  // only where they are ASCII in both charsets.
  for (unsigned b = 0; b < kHigh; ++b) {
    const std::string_view text = cs.glyphs_[b].text();
    if (text.size() != 1 || byte_of(text[0]) != b) return std::nullopt;
  }
  const bool utf8 = is_utf8(terminal);
  const bool terminal_high = !utf8 && high_controls(platform, terminal);
  for (unsigned b = kHigh; b < cs.glyphs_.size(); ++b) {
    Glyph& glyph = cs.glyphs_[b];
    if (glyph.size == 0) {
      glyph.bytes[0] = kUnshown;
      glyph.size = 1;
    }
    const unsigned first = byte_of(glyph.bytes[0]);
    const bool high = terminal_high && first >= kHigh && first < 0xA0;
    const bool control =
        glyph.size == 1 ? first < 0x20 || first == 0x7F || high : utf8 && is_c1(glyph);
    if (control) {
      cs.controls_[b / 8] = static_cast<std::uint8_t>(cs.controls_[b / 8] | 1u << (b % 8));
    }
  }
  return cs;
}

std::optional<Charset> Charset::from_environment(Platform& platform, Reporter& reporter) {
  const char* variable = platform.environment(kCharsetVariable);
  if (variable == nullptr || *variable == '\0') return std::nullopt;
  const std::string_view value = variable;
  CharsetName terminal;
  if (!platform.locale_charset(terminal)) {
    reporter.report(Failure::no_locale(kCharsetVariable));
    return std::nullopt;
  }
  // Data files in the terminal's own charset need nothing, even where that
  // is no one-byte code page (UTF-8).
  if (equal_nocase(value, terminal.text())) return std::nullopt;
  // The locale's charset is a name the converter always knows, so a
  // failure here is the variable's.
  auto cs = make(platform, value, terminal.text());
  if (!cs) {
    reporter.report(Failure::no_code_page(kCharsetVariable, value));
    return std::nullopt;
  }
  if (cs->passes_through()) return std::nullopt;
  return cs;
}

void Charset::hide_controls() {
  for (unsigned b = kHigh; b < glyphs_.size(); ++b) {
    if (!control(static_cast<std::uint8_t>(b))) continue;
    glyphs_[b] = Glyph{};
    glyphs_[b].bytes[0] = kUnshown;
    glyphs_[b].size = 1;
  }
}

bool Charset::passes_through() const {
  for (unsigned b = kHigh; b < glyphs_.size(); ++b) {
    const Glyph& glyph = glyphs_[b];
    if (glyph.size != 1 || byte_of(glyph.bytes[0]) != b) return false;
  }
  return true;
}

std::optional<std::uint8_t> Charset::stored_byte(std::string_view typed) const {
  for (unsigned b = kHigh; b < glyphs_.size(); ++b) {
    const std::string_view text = glyphs_[b].text();
    // A glyph that begins with an ASCII byte is the stand-in '?' (or a code
    // page's odd ASCII look-alike): typed ASCII stays ASCII, so it never
    // stands for a stored byte 128-255.
    if (byte_of(text[0]) >= kHigh && typed.size() >= text.size() &&
        std::equal(text.begin(), text.end(), typed.begin())) {
      return static_cast<std::uint8_t>(b);
    }
  }
  return std::nullopt;
}

std::optional<std::size_t> Charset::to_stored(std::string_view typed,
                                              std::span<char> stored) const {
  std::size_t n = 0;
  std::size_t i = 0;
  // Each step takes a whole character, and no character of the terminal
  // is shorter than the one stored byte it stands for. In the multi-byte
  // charsets a locale can have, every byte of a character past the first
  // may be ASCII but the first never is, so no step starts inside one.
  while (i < typed.size()) {
    if (byte_of(typed[i]) < kHigh) {
      stored[n++] = typed[i++];
      continue;
    }
    const auto byte = stored_byte(std::string_view(typed.data() + i, typed.size() - i));
    if (!byte) return std::nullopt;
    stored[n++] = static_cast<char>(*byte);
    i += glyphs_[*byte].size;
  }
  return n;
}

void Charset::store_arguments(Platform& platform, std::span<std::string_view> words,
                              std::span<char> storage, Reporter& reporter) const {
  for (std::size_t n = 0; n < words.size(); ++n) {
    const std::string_view typed = words[n];
    if (const auto size = to_stored(typed, storage)) {
      words[n] = std::string_view(storage.data(), *size);
      storage = storage.subspan(*size);
      continue;
    }
    reporter.report(platform.is_text(typed, terminal_.text())
                        ? Failure::argument_lacks(n + 1, typed, codepage_.text())
                        : Failure::argument_invalid(n + 1, typed, terminal_.text()));
  }
}

}  // namespace wm
