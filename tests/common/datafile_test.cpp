#include "common/datafile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/support.h"

namespace wm {
namespace {

using test::DataDir;

// Counts the listings of the directory.
class Listings : public test::CapturePlatform {
 public:
  long listings = 0;
  bool list_names(NameVisitor& visitor, int& error) override {
    // Counted before the call is passed on, so a listing that fails counts as well.
    ++listings;
    return CapturePlatform::list_names(visitor, error);
  }
};

// Looks `fixed` up with `dir` as the current directory.
struct Lookup {
  // Nothing when find() chose no file.
  std::optional<std::string> path;
  std::string err;
};
Lookup lookup(const DataDir& dir, const char* fixed, Listings& platform) {
  const test::InDir here(dir);
  char buffer[256];
  Output err(platform, Stream::kErr, buffer);
  DataFiles files(platform, "test", "", err);
  const auto found = files.find(fixed);
  // Reported lines wait in `buffer` until this flush; without it platform.err would be read too
  // early.
  err.flush();
  // The path is copied into a string, so the result does not depend on `files`, which ends with
  // this call. platform.err is not cleared, so lines of several lookups on one platform add up.
  return {found ? std::optional<std::string>(*found) : std::nullopt, platform.err};
}
Lookup lookup(const DataDir& dir, const char* fixed) {
  Listings platform;
  return lookup(dir, fixed, platform);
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
    // One byte of content is enough, since these cases look only at names.
    for (const auto& name : c.present) dir.write(name, {1});
    const Lookup r = lookup(dir, "USERS.BBS");
    if (c.expect) {
      ASSERT_TRUE(r.path) << c.present.size();
      EXPECT_EQ(*r.path, *c.expect);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_FALSE(r.path);
      // The variants stand in byte order: 'U' (0x55) sorts before 'u' (0x75), so Users.BBS comes
      // first whatever order they were created in.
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
  Listings platform;
  EXPECT_EQ(lookup(dir, "MSGHDR.BBS", platform).path, "MSGHDR.BBS");
  EXPECT_EQ(platform.listings, 0);
  // The same platform serves both lookups, so the count goes from 0 to 1: only the name without an
  // exact match needs the directory.
  EXPECT_EQ(lookup(dir, "MSGIDX.BBS", platform).path, "msgidx.bbs");
  EXPECT_EQ(platform.listings, 1);
}

// The link leads nowhere, so a check that follows links would find nothing under the exact name
// and fall back to config.bbs. The link itself must win.
TEST(FindDataFile, DanglingLinkOfTheExactNameIsTheFile) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  DataDir dir;
  dir.symlink("CONFIG.BBS", "/nonexistent/config");
  dir.write("config.bbs", {1});
  const Lookup r = lookup(dir, "CONFIG.BBS");
  ASSERT_TRUE(r.path);
  EXPECT_EQ(*r.path, "CONFIG.BBS");
}

// Where the file system ignores case, the system finds a file of any case
// under the fixed name itself, and no directory is listed.
TEST(FindDataFile, FileSystemThatIgnoresCaseFindsItAlone) {
  WENDMARK_SKIP_UNLESS_WINDOWS("file names that ignore case");
  DataDir dir;
  dir.write("msgidx.bbs", {7});
  Listings platform;
  const Lookup r = lookup(dir, "MSGIDX.BBS", platform);
  ASSERT_TRUE(r.path);
  EXPECT_EQ(*r.path, "MSGIDX.BBS");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(platform.listings, 0);
  EXPECT_EQ(dir.read(*r.path), test::Bytes{7});
}

}  // namespace
}  // namespace wm
