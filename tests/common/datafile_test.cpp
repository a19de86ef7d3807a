#include "common/datafile.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/support.h"

namespace wm {
namespace {

using test::DataDir;

// Looks `fixed` up with `dir` as the current directory.
struct Lookup {
  std::optional<std::filesystem::path> path;
  std::string err;
};
Lookup lookup(const DataDir& dir, const char* fixed) {
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::ostringstream err;
  Lookup r{find_data_file(fixed, err), ""};
  std::filesystem::current_path(before);
  r.err = err.str();
  return r;
}

TEST(FindDataFile, ChoosesByDosRules) {
  WENDMARK_SKIP_UNLESS_POSIX("names that differ only in case");
  struct Case {
    std::vector<std::string> present;
    std::optional<std::string> expect;  // nothing: ambiguous
  };
  const Case kCases[] = {
      {{}, "USERS.BBS"},                          // absent: created upper case
      {{"USERS.BBS"}, "USERS.BBS"},
      {{"users.bbs"}, "users.bbs"},
      {{"Users.Bbs", "MSGHDR.BBS"}, "Users.Bbs"},
      {{"USERS.BBS", "users.bbs"}, "USERS.BBS"},  // the exact name wins
      {{"users.bbs", "Users.BBS"}, std::nullopt},
      {{"users.bbs0", "xusers.bbs"}, "USERS.BBS"},  // near names are other files
  };
  for (const auto& c : kCases) {
    DataDir dir;
    for (const auto& name : c.present) dir.write(name, {1});
    const Lookup r = lookup(dir, "USERS.BBS");
    if (c.expect) {
      ASSERT_TRUE(r.path) << c.present.size();
      EXPECT_EQ(r.path->string(), *c.expect);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_FALSE(r.path);
      EXPECT_EQ(r.err,
                "USERS.BBS: more than one file answers to this name "
                "(Users.BBS, users.bbs); none is used\n");
    }
  }
}

TEST(FindDataFile, ExactNameCostsNoListing) {
  WENDMARK_SKIP_UNLESS_POSIX("names that differ only in case");
  DataDir dir;
  dir.write("MSGHDR.BBS", {1});
  dir.write("msgidx.bbs", {1});
  const long before = data_file_listings();
  EXPECT_EQ(lookup(dir, "MSGHDR.BBS").path->string(), "MSGHDR.BBS");
  EXPECT_EQ(data_file_listings(), before);
  EXPECT_EQ(lookup(dir, "MSGIDX.BBS").path->string(), "msgidx.bbs");
  EXPECT_EQ(data_file_listings(), before + 1);
}

TEST(FindDataFile, DanglingLinkOfTheExactNameIsTheFile) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  DataDir dir;
  dir.symlink("CONFIG.BBS", "/nonexistent/config");
  dir.write("config.bbs", {1});
  const Lookup r = lookup(dir, "CONFIG.BBS");
  ASSERT_TRUE(r.path);
  EXPECT_EQ(r.path->string(), "CONFIG.BBS");
}

// Where the file system ignores case, the system finds a file of any case
// under the fixed name itself, and no directory is listed.
TEST(FindDataFile, FileSystemThatIgnoresCaseFindsItAlone) {
  WENDMARK_SKIP_UNLESS_WINDOWS("file names that ignore case");
  DataDir dir;
  dir.write("msgidx.bbs", {7});
  const long before = data_file_listings();
  const Lookup r = lookup(dir, "MSGIDX.BBS");
  ASSERT_TRUE(r.path);
  EXPECT_EQ(r.path->string(), "MSGIDX.BBS");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(data_file_listings(), before);
  EXPECT_EQ(dir.read(r.path->string()), test::Bytes{7});
}

}  // namespace
}  // namespace wm
