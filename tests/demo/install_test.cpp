// make install into a temporary prefix: the five programs and their manual
// pages, as written, and nothing else; and make uninstall takes them all
// away again, and only them, whatever installed from the build since.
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

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

test::CommandResult make(const std::string& target, const fs::path& prefix, const fs::path& list) {
  return test::run_command({"make", "-s", "-C", WENDMARK_SOURCE_DIR, target,
                            "BUILD=" WENDMARK_BUILD_DIR, "PREFIX=" + prefix.string(),
                            "INSTALLED=" + list.string()});
}

TEST(Install, PutsTheProgramsAndManualPagesUnderThePrefixAndTakesThemAway) {
  WENDMARK_SKIP_UNLESS_POSIX("the build machine's make and cmake; Windows gets a zip");
  if (!test::have_program("make")) GTEST_SKIP() << "make is not installed";
  test::DataDir prefix;
  test::DataDir other;  // where another install from the build goes meanwhile
  test::DataDir record;
  const fs::path list = record.path() / "installed-files.txt";
  const auto r = make("install", prefix.path(), list);
  ASSERT_EQ(r.status, 0) << r.output;

  std::vector<std::string> want;
  for (const auto& p : kPrograms) want.push_back("bin/" + p);
  for (const auto& p : kPrograms) want.push_back("share/man/man1/" + p + ".1");
  EXPECT_EQ(files_below(prefix.path()), want);

  for (const auto& p : kPrograms) {
    const auto perms = fs::status(prefix / ("bin/" + p)).permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << p;
    std::ifstream source(fs::path(WENDMARK_SOURCE_DIR) / "man" / (p + ".1"), std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(source),
                           std::istreambuf_iterator<char>()};
    EXPECT_NE(page.find(std::string("\"Wendmark ") + kVersion + "\""), std::string::npos)
        << p << ": the .TH line names another version";
    EXPECT_EQ(test::to_string(prefix.read("share/man/man1/" + p + ".1")), page) << p;
  }

  // As the suite's other runs and cpack do: cmake's own list of the build
  // now names these files, not the ones make install put in place.
  const auto again = test::run_command(
      {WENDMARK_CMAKE_COMMAND, "--install", WENDMARK_BUILD_DIR, "--prefix", other.path().string()});
  ASSERT_EQ(again.status, 0) << again.output;

  const auto removed = make("uninstall", prefix.path(), list);
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_EQ(files_below(prefix.path()), std::vector<std::string>{}) << "left after the uninstall";
  EXPECT_EQ(files_below(other.path()), want) << "another install's files were removed";
  EXPECT_FALSE(fs::exists(list));

  // A second uninstall has no list to go by, and says so.
  const auto twice = make("uninstall", prefix.path(), list);
  EXPECT_NE(twice.status, 0);
  EXPECT_NE(twice.output.find("nothing installed by make install"), std::string::npos)
      << twice.output;
}

}  // namespace
}  // namespace wm
