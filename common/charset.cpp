#include "common/charset.h"

#include <cstdlib>
#include <utility>

#include "common/platform.h"
#include "common/pstring.h"

namespace wm {

namespace {

constexpr unsigned kHigh = 0x80;  // the first byte that is not ASCII
constexpr char kUnshown = '?';

unsigned byte_of(char c) { return static_cast<unsigned char>(c); }

}  // namespace

std::optional<Charset> Charset::make(std::string_view codepage, std::string_view terminal) {
  // An empty name means the locale's charset to iconv; here it means none.
  if (codepage.empty() || terminal.empty()) return std::nullopt;
  Charset cs;
  cs.codepage_ = codepage;
  cs.terminal_ = terminal;
  const auto texts = sys::byte_texts(cs.codepage_, cs.terminal_);
  if (!texts) return std::nullopt;
  // Bytes 0-127 are passed on without a look at the table; that is right
  // only where they are ASCII in both charsets.
  for (unsigned b = 0; b < kHigh; ++b) {
    if ((*texts)[b] != std::string(1, static_cast<char>(b))) return std::nullopt;
  }
  for (unsigned i = 0; i < cs.glyphs_.size(); ++i) {
    const std::string& text = (*texts)[kHigh + i];
    Glyph& glyph = cs.glyphs_[i];
    if (text.empty() || text.size() > glyph.bytes.size()) {
      glyph.bytes[0] = kUnshown;
      glyph.size = 1;
    } else {
      text.copy(glyph.bytes.data(), text.size());
      glyph.size = static_cast<std::uint8_t>(text.size());
    }
  }
  return cs;
}

std::optional<Charset> Charset::from_environment(std::string_view program,
                                                 std::ostream& err) {
  const char* value = std::getenv(kCharsetVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  const auto terminal = sys::locale_charset();
  if (!terminal) {
    err << program << ": " << kCharsetVariable
        << ": the locale that LC_ALL, LC_CTYPE or LANG names is not installed;"
           " text passes unchanged\n";
    return std::nullopt;
  }
  // Data files in the terminal's own charset need nothing, even where that
  // is no one-byte code page (UTF-8).
  if (equal_nocase(value, *terminal)) return std::nullopt;
  // The locale's charset is a name the converter always knows, so a
  // failure here is the variable's.
  auto cs = make(value, *terminal);
  if (!cs) {
    err << program << ": " << kCharsetVariable << ": " << value
        << " is not a one-byte code page this system knows (such as CP437,"
           " CP850, CP866); text passes unchanged\n";
    return std::nullopt;
  }
  if (cs->passes_through()) return std::nullopt;
  return cs;
}

bool Charset::passes_through() const {
  for (unsigned i = 0; i < glyphs_.size(); ++i) {
    const Glyph& glyph = glyphs_[i];
    if (glyph.size != 1 || byte_of(glyph.bytes[0]) != kHigh + i) return false;
  }
  return true;
}

void Charset::to_terminal(std::string_view stored, std::string& out) const {
  std::size_t i = 0;
  while (i < stored.size()) {
    std::size_t high = i;
    while (high < stored.size() && byte_of(stored[high]) < kHigh) ++high;
    out.append(stored.substr(i, high - i));
    if (high == stored.size()) break;
    out.append(glyphs_[byte_of(stored[high]) - kHigh].text());
    i = high + 1;
  }
}

std::optional<std::uint8_t> Charset::stored_byte(std::string_view typed) const {
  for (unsigned i = 0; i < glyphs_.size(); ++i) {
    const std::string_view text = glyphs_[i].text();
    // A glyph that begins with an ASCII byte is the stand-in '?' (or a code
    // page's odd ASCII look-alike): typed ASCII stays ASCII, so it never
    // stands for a stored byte 128-255.
    if (byte_of(text[0]) >= kHigh && typed.starts_with(text)) {
      return static_cast<std::uint8_t>(kHigh + i);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Charset::to_stored(std::string_view typed) const {
  std::string stored;
  stored.reserve(typed.size());
  std::size_t i = 0;
  // Each step takes a whole character. In the multi-byte charsets a locale
  // can have, every byte of a character past the first may be ASCII but
  // the first never is, so no step starts inside a character.
  while (i < typed.size()) {
    if (byte_of(typed[i]) < kHigh) {
      stored += typed[i++];
      continue;
    }
    const auto byte = stored_byte(typed.substr(i));
    if (!byte) return std::nullopt;
    stored += static_cast<char>(*byte);
    i += glyphs_[*byte - kHigh].size;
  }
  return stored;
}

void Charset::store_arguments(std::vector<std::string>& args, std::string_view program,
                              std::ostream& err) const {
  for (std::size_t n = 0; n < args.size(); ++n) {
    if (auto stored = to_stored(args[n])) {
      args[n] = std::move(*stored);
      continue;
    }
    err << program << ": argument " << n + 1 << " (\"" << args[n] << "\") ";
    if (sys::is_text(args[n], terminal_)) {
      err << "holds a character " << codepage_ << " lacks";
    } else {
      err << "is not valid " << terminal_ << " text";
    }
    err << "; it is used as typed\n";
  }
}

}  // namespace wm
