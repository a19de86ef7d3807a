// Stored bytes that an 8-bit terminal, or the conversion to the
// terminal's charset, would take for controls: a pseudo-terminal shows
// them as '?', in a C locale and with two charsets, while a pipe gets the
// bytes as it always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/users.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::DataDir;
using test::RunOptions;

// CSI 2 J (erase the screen), then OSC 0 (the window's title), in C1
// controls; and 0xE9, a letter in every code page here.
const std::string kName =
    "\x9b"
    "2J\x9d"
    "0;title\x07\xe9";

TEST(HighControlsOnATerminal, AreShownAsQuestionMarks) {
  WENDMARK_SKIP_UNLESS_POSIX("a pseudo-terminal");
  DataDir dir;
  dir.write(kUsersFile, test::Record<usersbbs::kSize>()
                            .set_string(usersbbs::kName, kName + '\0')
                            .set_string(usersbbs::kLocation, std::string("Here\0", 5)));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::string piped;  // the name as a pipe gets it
    std::string shown;  // and as the terminal shows it
  };
  const Case kCases[] = {
      // ASCII: 0x80-0x9F are no characters, and an 8-bit terminal's controls.
      {"C locale", {{"LC_ALL", "C"}}, kName, "?2J?0;title?\xe9"},
      // A lone 0x9B is no UTF-8 character: shown as one that is not valid.
      {"UTF-8 locale",
       {{"LC_ALL", "C.UTF-8"}},
       kName,
       "\x9b"
       "2J\x9d"
       "0;title?\xe9"},
      // U+009B and U+009D are C1 controls.
      {"ISO-8859-1 to UTF-8",
       {{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", "ISO-8859-1"}},
       "\xc2\x9b"
       "2J\xc2\x9d"
       "0;title\x07\xc3\xa9",
       "?2J?0;title?\xc3\xa9"},
      // This code page's 0x9B and 0x9D are ESC and GS.
      {"ISIRI-3342 to UTF-8",
       {{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", "ISIRI-3342"}},
       "\x1b"
       "2J\x1d"
       "0;title\x07\xd9\x80",
       "?2J?0;title?\xd9\x80"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.env = c.env;
    const auto piped = test::run_program("roster", {}, dir, o);
    ASSERT_NE(piped.out.find(c.piped), std::string::npos) << "the pipe gets the bytes as before";
    std::string want = piped.out;
    for (std::size_t at; (at = want.find(c.piped)) != std::string::npos;) {
      want.replace(at, c.piped.size(), c.shown);
    }
    o.out = test::Stream::kTerminal;
    const auto r = test::run_program("roster", {}, dir, o);
    EXPECT_EQ(r.status, piped.status);
    EXPECT_EQ(r.err, piped.err);
    EXPECT_EQ(r.out, want);
  }
}

}  // namespace
}  // namespace wm
