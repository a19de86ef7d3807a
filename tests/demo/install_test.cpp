// `cmake --install` into a temporary prefix: the five programs and their
// manual pages, the version in place, and nothing else; and the uninstall
// line of the README takes them all away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/version.h"
#include "tests/support/command.h"
#include "tests/support/support.h"

namespace wm {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"basefix", "cfgsync", "menuconv", "postscan", "roster"};

TEST(Install, PutsTheProgramsAndManualPagesUnderThePrefixAndTakesThemAway) {
  WENDMARK_SKIP_UNLESS_POSIX(
      "the build machine's cmake; Windows gets a zip (make package-windows)");
  test::DataDir prefix;
  const auto r = test::run_command({WENDMARK_CMAKE_COMMAND, "--install", WENDMARK_BUILD_DIR,
                                    "--prefix", prefix.path().string()});
  ASSERT_EQ(r.status, 0) << r.output;

  std::vector<std::string> installed;
  for (const auto& e : fs::recursive_directory_iterator(prefix.path())) {
    if (!e.is_directory()) installed.push_back(fs::relative(e.path(), prefix.path()).string());
  }
  std::sort(installed.begin(), installed.end());
  std::vector<std::string> want;
  for (const auto& p : kPrograms) want.push_back("bin/" + p);
  for (const auto& p : kPrograms) want.push_back("share/man/man1/" + p + ".1");
  EXPECT_EQ(installed, want);

  for (const auto& p : kPrograms) {
    const auto perms = fs::status(prefix / ("bin/" + p)).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << p;
    // The page as written, but for the version the build fills in.
    std::ifstream source(fs::path(WENDMARK_SOURCE_DIR) / "man" / (p + ".1"), std::ios::binary);
    std::string page{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    const std::string placeholder = "\"Wendmark @PROJECT_VERSION@\"";
    const auto at = page.find(placeholder);
    ASSERT_NE(at, std::string::npos) << p << ": the .TH line names no version to fill in";
    page.replace(at, placeholder.size(), std::string("\"Wendmark ") + kVersion + "\"");
    EXPECT_EQ(test::to_string(prefix.read("share/man/man1/" + p + ".1")), page) << p;
  }

  const auto removed = test::run_command(
      {"sh", "-c", "xargs -d '\\n' rm -f < \"$0\"/install_manifest.txt", WENDMARK_BUILD_DIR});
  ASSERT_EQ(removed.status, 0) << removed.output;
  for (const auto& e : fs::recursive_directory_iterator(prefix.path())) {
    EXPECT_TRUE(e.is_directory()) << e.path() << " is left after the uninstall";
  }
}

}  // namespace
}  // namespace wm
