// This file is UTF-8: a literal "ü" is the bytes C3 BC, what a UTF-8
// terminal shows and sends. Stored code-page bytes are written as escapes.
#include "core/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/output.h"
#include "core/reporter.h"

#include "tests/support/support.h"

namespace wm {
namespace {

// What the conversions need; on Windows, whose console shows the stored
// bytes, the system converts nothing (platform/platform.h).
constexpr char kConverter[] = "the system's character-set converter";

Charset make_or_fail(const char* codepage, const char* terminal) {
  auto cs = Charset::make(native_platform(), codepage, terminal);
  if (!cs) throw std::runtime_error(std::string("no Charset ") + codepage + " -> " + terminal);
  return *cs;
}

std::string shown(const Charset& cs, std::string_view stored) {
  std::string out;
  for (const char c : stored) out += cs.shown(static_cast<std::uint8_t>(c));
  return out;
}

std::optional<std::string> stored(const Charset& cs, std::string_view typed) {
  std::string out(typed.size(), '\0');
  const auto n = cs.to_stored(typed, out);
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

TEST(Charset, StoredBytesToTerminalText) {
  WENDMARK_SKIP_UNLESS_POSIX(kConverter);
  struct Case {
    const char* codepage;
    const char* terminal;
    std::string stored;
    std::string expect;
  };
  const Case kCases[] = {
      {"CP437", "UTF-8", "J\x81rgen M\x81ller", "Jürgen Müller"},
      {"CP437", "UTF-8", "\xDA\xC4\xBF\xB3\xC0\xC4\xD9", "┌─┐│└─┘"},
      {"CP437", "UTF-8", "\x7F\x80\xFF",
       "\x7F"
       "Ç\u00A0"},
      {"CP437", "UTF-8", "\r\n\b\b\b\b 90%\x01", "\r\n\b\b\b\b 90%\x01"},
      {"CP437", "UTF-8", "", ""},
      {"CP850", "UTF-8", "S\x9Bren \xD0\xC4\x80\xFF", "Søren ð─Ç\u00A0"},
      {"CP866", "UTF-8", "\x8C\xAE\xE1\xAA\xA2\xA0 \x80\xFF", "Москва А\u00A0"},
      // A terminal charset that lacks some characters shows each as '?'.
      {"CP437", "ISO-8859-1", "M\x81ller \xC4\xB3", "M\xFCller ??"},
      {"CP437", "ANSI_X3.4-1968", "M\x81ller \xC4", "M?ller ?"},
      {"CP866", "KOI8-R", "\x80\xA0", "\xE1\xC1"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(shown(make_or_fail(c.codepage, c.terminal), c.stored), c.expect)
        << c.codepage << " -> " << c.terminal << ": " << c.stored;
  }
}

TEST(Charset, TypedTextToStoredBytes) {
  WENDMARK_SKIP_UNLESS_POSIX(kConverter);
  struct Case {
    const char* codepage;
    const char* terminal;
    std::string typed;
    std::optional<std::string> expect;
  };
  const Case kCases[] = {
      {"CP437", "UTF-8", "Jürgen Müller", "J\x81rgen M\x81ller"},
      {"CP437", "UTF-8", "┌─┐", "\xDA\xC4\xBF"},
      {"CP437", "UTF-8", "Ç\u00A0", "\x80\xFF"},
      {"CP437", "UTF-8", "john smith -p ?", "john smith -p ?"},
      {"CP437", "UTF-8", "", ""},
      {"CP850", "UTF-8", "Søren", "S\x9Bren"},
      {"CP866", "UTF-8", "Москва", "\x8C\xAE\xE1\xAA\xA2\xA0"},
      // Characters the code page lacks.
      {"CP437", "UTF-8", "Søren", std::nullopt},
      {"CP437", "UTF-8", "100 €", std::nullopt},
      {"CP437", "UTF-8", "東京", std::nullopt},
      // Not UTF-8: Latin-1 bytes, and a character cut short.
      {"CP437", "UTF-8", "M\xFCller", std::nullopt},
      {"CP437", "UTF-8", "M\xC3", std::nullopt},
      // A Latin-1 terminal; and an ASCII one, where every byte 128-255
      // shows as '?' and a typed '?' must stay one.
      {"CP437", "ISO-8859-1", "M\xFCller", "M\x81ller"},
      {"CP437", "ANSI_X3.4-1968", "who?", "who?"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(stored(make_or_fail(c.codepage, c.terminal), c.typed), c.expect)
        << c.codepage << " <- " << c.terminal << ": " << c.typed;
  }
}

TEST(Charset, EveryByteShownCanBeTypedBack) {
  WENDMARK_SKIP_UNLESS_POSIX(kConverter);
  for (const char* codepage : {"CP437", "CP850", "CP866"}) {
    const Charset cs = make_or_fail(codepage, "UTF-8");
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(stored(cs, shown(cs, all)), all) << codepage;
  }
}

TEST(Charset, RefusesWhatIsNoOneByteCodePage) {
  struct Case {
    const char* codepage;
    const char* terminal;
  };
  const Case kCases[] = {
      {"NO-SUCH-PAGE", "UTF-8"}, {"", "UTF-8"},       {"CP437", ""},
      {"UTF-8", "UTF-8"},                              // bytes that only start a character
      {"UTF-16", "UTF-8"},       {"IBM037", "UTF-8"},  // EBCDIC: its bytes 0-127 are not ASCII
      {"CP437", "UTF-16"},
  };
  for (const auto& c : kCases) {
    EXPECT_FALSE(Charset::make(native_platform(), c.codepage, c.terminal))
        << c.codepage << " -> " << c.terminal;
  }
}

TEST(Charset, ArgumentsWithoutStoredFormStayAsTypedWithALineEach) {
  WENDMARK_SKIP_UNLESS_POSIX(kConverter);
  const Charset cs = make_or_fail("CP437", "UTF-8");
  std::vector<std::string_view> args{"Jürgen", "M\xFCller", "€uro", "-p"};
  std::string storage(64, '\0');
  test::CapturePlatform platform;
  char buffer[256];
  Output err(platform, Stream::kErr, buffer);
  Reporter reporter(platform, "roster", err);
  cs.store_arguments(platform, args, storage, reporter);
  err.flush();
  EXPECT_EQ(args, (std::vector<std::string_view>{"J\x81rgen", "M\xFCller", "€uro", "-p"}));
  EXPECT_EQ(platform.err,
            "roster: argument 2 (\"M\xFCller\") is not valid UTF-8 text; it is used as typed\n"
            "roster: argument 3 (\"€uro\") holds a character CP437 lacks; it is used as typed\n");
}

// Sets an environment variable, or removes it for nullptr, for the life of
// the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) { test::set_env(name_, value); }
  const char* name_;
  std::optional<std::string> old_;
};

// C.UTF-8 and C come with the C library, so these hold on any machine.
TEST(Charset, FromTheEnvironment) {
  WENDMARK_SKIP_UNLESS_POSIX("the locales; WENDMARK_CHARSET has no effect on Windows");
  const std::string kUnknown =
      "postscan: WENDMARK_CHARSET: NO-SUCH-PAGE is not a one-byte code page this system knows"
      " (such as CP437, CP850, CP866); text passes unchanged\n";
  const std::string kNoLocale =
      "postscan: WENDMARK_CHARSET: the locale that LC_ALL, LC_CTYPE or LANG names is"
      " not installed; text passes unchanged\n";
  struct Case {
    const char* variable;              // nullptr: unset
    const char* locale;                // LC_ALL
    std::optional<std::string> shows;  // what stored "M\x81ller" shows as
    std::string err;
  };
  const Case kCases[] = {
      {nullptr, "C.UTF-8", std::nullopt, ""},
      {"", "C.UTF-8", std::nullopt, ""},
      {"CP437", "C.UTF-8", "Müller", ""},
      {"cp850", "C.UTF-8", "Müller", ""},
      {"CP437", "C", "M?ller", ""},
      {"UTF-8", "C.UTF-8", std::nullopt, ""},  // the terminal's own: nothing to do
      {"NO-SUCH-PAGE", "C.UTF-8", std::nullopt, kUnknown},
      {"CP437", "xx_XX.UTF-8", std::nullopt, kNoLocale},
  };
  for (const auto& c : kCases) {
    const ScopedEnv variable(kCharsetVariable, c.variable);
    const ScopedEnv locale("LC_ALL", c.locale);
    test::CapturePlatform platform;
    char buffer[256];
    Output err(platform, Stream::kErr, buffer);
    Reporter reporter(platform, "postscan", err);
    const auto cs = Charset::from_environment(platform, reporter);
    err.flush();
    const std::string label = std::string(c.variable ? c.variable : "(unset)") + " in " + c.locale;
    EXPECT_EQ(cs ? std::optional(shown(*cs, "M\x81ller")) : std::nullopt, c.shows) << label;
    EXPECT_EQ(platform.err, c.err) << label;
  }
}

}  // namespace
}  // namespace wm
