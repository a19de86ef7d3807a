// The manual pages: each has the sections a sysop looks for, and renders
// without a single warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/pstring.h"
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
      ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH ENVIRONMENT", ".SH FILES",
      ".SH \"EXIT STATUS\"", ".SH DIAGNOSTICS", ".SH EXAMPLES", ".SH NOTES",       ".SH \"SEE ALSO\""};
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

}  // namespace
}  // namespace wm
