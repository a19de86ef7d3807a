// The manual pages: each has the sections a sysop looks for, renders
// without a single warning, and reads right as the text page of the
// Windows and the DOS zip, for its system; the zips' other text files
// are plain ASCII.
#include <gtest/gtest.h>

#include <cctype>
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
  // As the man page, and with each system's blocks as its text page.
  for (const auto& program : kPages) {
    for (const std::string system : {"", "-rwin=1", "-rdos=1"}) {
      std::vector<std::string> command{"groff", "-ww", "-z", "-man"};
      if (!system.empty()) command.push_back(system);
      command.push_back(page(program).string());
      const auto r = test::run_command(command);
      EXPECT_EQ(r.status, 0) << program << " " << system;
      EXPECT_EQ(r.output, "") << program << " " << system;
    }
  }
}

// Renders `in` as cmake/text-page.cmake does for the zip of `system`
// ("windows" or "dos"). The build machine's tools run in its own
// environment, not in the one a cross suite sets for the target's C
// library (its iconv modules and locales).
test::CommandResult text_page(const fs::path& in, const fs::path& out, const std::string& system) {
  return test::run_command({WENDMARK_CMAKE_COMMAND, "-E", "env", "--unset=GCONV_PATH",
                            "--unset=LOCPATH", WENDMARK_CMAKE_COMMAND, "-DIN=" + in.string(),
                            "-DOUT=" + out.string(), "-DGROFF=groff", "-DSYSTEM=" + system, "-P",
                            WENDMARK_SOURCE_DIR "/cmake/text-page.cmake"});
}

// Every line ends in CR LF, and none is wider than a console.
void expect_console_lines(const std::string& text, const std::string& label) {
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
  for (const std::string system : {"windows", "dos"}) {
    for (const auto& c : kCases) {
      const std::string label = system + " " + c.program;
      const auto r = text_page(page(c.program), out.path() / "page.txt", system);
      ASSERT_EQ(r.status, 0) << label << "\n" << r.output;
      const std::string text = test::to_string(out.read("page.txt"));
      EXPECT_EQ(text.find('\b'), std::string::npos) << label;
      expect_console_lines(text, label);
      std::vector<std::string> lines = c.lines;
      lines.push_back(c.program + ": can't <operation> <file>: <reason>\r\n");
      for (const auto& line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << label << ": " << line;
    }
  }
}

// Each system's page speaks of that system: none of what only a POSIX
// system has, the commands of its own batch files, and only characters its
// console shows right (TYPE and MORE show the OEM code page, 437 in the
// US): plain ASCII for Windows, whatever the console's code page; code
// page 437 for DOS.
TEST(TextPages, SpeakOfTheirOwnSystemInItsCharacters) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's cmake and groff");
  if (!test::have_program("groff")) GTEST_SKIP() << "groff is not installed";
  const std::vector<std::string> kPosixOnly{"root",   "link",  "fifo",  "ulimit", "$?",
                                            "chattr", "posix", "/dev/", "shell",  "0444"};
  struct System {
    std::string name;
    std::string readme;
    std::vector<std::string> own;  // what each page of it holds, in lower case
  };
  const System kSystems[] = {
      {"windows", "packaging/README-windows.txt", {"%errorlevel%"}},
      {"dos", "packaging/README-dos.txt", {"if errorlevel", ".com"}},
  };
  test::DataDir out;
  for (const auto& system : kSystems) {
    std::vector<std::pair<std::string, fs::path>> sources;
    for (const auto& program : kPages) sources.emplace_back(program, page(program));
    sources.emplace_back("README", fs::path(WENDMARK_SOURCE_DIR) / system.readme);
    for (const auto& [name, source] : sources) {
      const std::string label = system.name + " " + name;
      const auto r = text_page(source, out.path() / "page.txt", system.name);
      ASSERT_EQ(r.status, 0) << label << "\n" << r.output;
      const std::string text = test::to_string(out.read("page.txt"));
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const auto& word : kPosixOnly) {
        EXPECT_EQ(lower.find(word), std::string::npos) << label << " speaks of " << word;
      }
      if (name != "README") {
        for (const auto& word : system.own)
          EXPECT_NE(lower.find(word), std::string::npos) << label << ": " << word;
      }
      for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool ascii = byte == '\r' || byte == '\n' || (byte >= 0x20 && byte < 0x7F);
        // Code page 437's accented letters: a name in an example.
        const bool cp437_letter = system.name == "dos" && byte >= 0x80 && byte <= 0xA5;
        EXPECT_TRUE(ascii || cp437_letter) << label << ": byte " << int{byte};
      }
    }
  }
  // The DOS page of postscan has an accented name, in code page 437.
  ASSERT_EQ(text_page(page("postscan"), out.path() / "page.txt", "dos").status, 0);
  EXPECT_NE(test::to_string(out.read("page.txt")).find("J\x81rgen M\x81ller"), std::string::npos);
}

TEST(TextPages, OtherFilesArePlainAscii) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's cmake");
  test::DataDir out;
  for (const std::string system : {"windows", "dos"}) {
    for (const char* file :
         {"LICENSE", "packaging/README-windows.txt", "packaging/README-dos.txt"}) {
      const auto r =
          text_page(fs::path(WENDMARK_SOURCE_DIR) / file, out.path() / "out.txt", system);
      ASSERT_EQ(r.status, 0) << file << "\n" << r.output;
      expect_console_lines(test::to_string(out.read("out.txt")), file);
    }
    // What a console would garble is refused.
    out.write("utf8.txt", test::to_bytes("J\xC3\xBCrgen M\xC3\xBCller\n"));
    const auto r = text_page(out.path() / "utf8.txt", out.path() / "utf8-out.txt", system);
    EXPECT_NE(r.status, 0) << system;
    EXPECT_NE(r.output.find("not plain ASCII"), std::string::npos) << r.output;
  }
}

}  // namespace
}  // namespace wm
