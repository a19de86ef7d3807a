// `cmake --install` into a temporary prefix: the five programs and their
// manual pages, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/command.h"
#include "tests/support/support.h"

namespace wm {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"basefix", "cfgsync", "menuconv", "postscan", "roster"};

TEST(Install, PutsTheProgramsAndManualPagesUnderThePrefix) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's cmake; Windows gets a zip (make package-windows)");
  test::DataDir prefix;
  const auto r = test::run_command(
      {WENDMARK_CMAKE_COMMAND, "--install", WENDMARK_BUILD_DIR, "--prefix", prefix.path().string()});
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
    std::ifstream source(fs::path(WENDMARK_SOURCE_DIR) / "man" / (p + ".1"), std::ios::binary);
    const test::Bytes page{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    EXPECT_EQ(prefix.read("share/man/man1/" + p + ".1"), page) << p;
  }
}

}  // namespace
}  // namespace wm
