// The manual pages: each has the sections a sysop looks for, renders
// without a single warning, and reads right as the text page of the
// Windows zip; the zip's other text files are plain ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/pstring.h"
#include "tests/support/command.h"
#include "tests/support/support.h"

namespace wm {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPages{"basefix", "postscan", "roster", "menuconv", "cfgsync"};

fs::path page(const std::string& program) {
  return fs::path(WENDMARK_SOURCE_DIR) / "man" / (program + ".1");
}

TEST(ManualPages, HaveTheirSections) {
  const std::vector<std::string> sections{
      ".SH NAME",        ".SH SYNOPSIS", ".SH DESCRIPTION",     ".SH OPTIONS",
      ".SH ENVIRONMENT", ".SH FILES",    ".SH \"EXIT STATUS\"", ".SH DIAGNOSTICS",
      ".SH EXAMPLES",    ".SH NOTES",    ".SH \"SEE ALSO\""};
  for (const auto& program : kPages) {
    std::ifstream in(page(program));
    ASSERT_TRUE(in) << page(program);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(".TH ")) {
        std::istringstream words(line.substr(4));
        std::string title, section;
        words >> title >> section;
        EXPECT_EQ(title, test::upper_ascii(program));
        EXPECT_EQ(section, "1") << program;
      }
      if (line.starts_with(".SH ")) found.push_back(line);
    }
    EXPECT_EQ(found, sections) << program;
  }
}

TEST(ManualPages, RenderWithoutWarnings) {
  if (!test::have_program("groff")) GTEST_SKIP() << "groff is not installed";
  for (const auto& program : kPages) {
    const auto r = test::run_command({"groff", "-ww", "-z", "-man", page(program).string()});
    EXPECT_EQ(r.status, 0) << program;
    EXPECT_EQ(r.output, "") << program;
  }
}

// Renders `in` as cmake/text-page.cmake does for the zip.
test::CommandResult text_page(const fs::path& in, const fs::path& out) {
  return test::run_command({WENDMARK_CMAKE_COMMAND, "-DIN=" + in.string(), "-DOUT=" + out.string(),
                            "-DGROFF=groff", "-P", WENDMARK_SOURCE_DIR "/cmake/text-page.cmake"});
}

// Every line ends in CR LF, and none is wider than a console.
void expect_windows_lines(const std::string& text, const std::string& label) {
  ASSERT_TRUE(text.ends_with("\r\n")) << label;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    ASSERT_TRUE(line.ends_with('\r')) << label << ": " << line;
    EXPECT_LE(line.size() - 1, 80u) << label << ": " << line;
  }
}

// groff's text output marks italics only by overstriking, which the page
// drops; each placeholder must still read as one, in <brackets>.
TEST(TextPages, ShowEveryPlaceholderInBrackets) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's cmake and groff");
  if (!test::have_program("groff")) GTEST_SKIP() << "groff is not installed";
  struct Case {
    std::string program;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"basefix",
       {"basefix: <a> and <b> are the same file; nothing rebuilt",
        "basefix: MSGHDR.BBS holds <n> messages, more than"}},
      {"postscan",
       {"       postscan <user> <name> ...\r\n", "prints \"Can't find user <name>\"",
        "       <n>    The number of new messages found"}},
      {"roster",
       {"       roster <pattern> ... [-p]\r\n", "\"Found <n> users in user database\"",
        "       <n>    The number of users listed"}},
      {"menuconv",
       {"       menuconv <oldmenu> <newmenu>\r\n", "\"Loading menu: <oldmenu> ...\"",
        "\" record #<k>\" directly followed"}},
      {"cfgsync", {"Can't allocate memory for msgboards: <reason>"}},
  };
  test::DataDir out;
  for (const auto& c : kCases) {
    const fs::path txt = out.path() / (c.program + ".txt");
    const auto r = text_page(fs::path(WENDMARK_BUILD_DIR) / "man" / (c.program + ".1"), txt);
    ASSERT_EQ(r.status, 0) << c.program << "\n" << r.output;
    const std::string text = test::to_string(out.read(c.program + ".txt"));
    EXPECT_EQ(text.find('\b'), std::string::npos) << c.program;
    expect_windows_lines(text, c.program);
    std::vector<std::string> lines = c.lines;
    lines.push_back(c.program + ": can't <operation> <file>: <reason>\r\n");
    // menuconv looks up no fixed name, so never meets two of one.
    if (c.program != "menuconv") {
      lines.push_back("<NAME>: more than one file answers to this name (<a>, <b>)");
    }
    for (const auto& line : lines)
      EXPECT_NE(text.find(line), std::string::npos) << c.program << ": " << line;
  }
}

TEST(TextPages, OtherFilesArePlainAscii) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's cmake");
  test::DataDir out;
  for (const char* file : {"LICENSE", "packaging/README-windows.txt"}) {
    const auto r = text_page(fs::path(WENDMARK_SOURCE_DIR) / file, out.path() / "out.txt");
    ASSERT_EQ(r.status, 0) << file << "\n" << r.output;
    expect_windows_lines(test::to_string(out.read("out.txt")), file);
  }
  // What a Windows console would garble is refused.
  out.write("utf8.txt", test::to_bytes("J\xC3\xBCrgen M\xC3\xBCller\n"));
  const auto r = text_page(out.path() / "utf8.txt", out.path() / "utf8-out.txt");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("not plain ASCII"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace wm
