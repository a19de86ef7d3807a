// The rules by which a run finds its fixed names and tells one file from
// another, on file systems in memory that tell case, ignore it, or follow
// DOS: each system's rules are met on every system the suite runs on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "core/reporter.h"
#include "tests/support/memory_platform.h"
#include "tests/support/texts.h"

namespace wm {
namespace {

using Rules = test::MemoryPlatform::Rules;
constexpr Rules kPosix{};
constexpr Rules kFolding{.fold_case = true};
constexpr Rules kDos{.dos_names = true};

// Counts the listings of the directory.
class Listed : public test::MemoryPlatform {
 public:
  using MemoryPlatform::MemoryPlatform;
  long listings = 0;
  bool list_names(NameVisitor& visitor, int& error) override {
    ++listings;
    return MemoryPlatform::list_names(visitor, error);
  }
};

// The DataFiles of a program called "test", its lines kept.
struct Lookup {
  explicit Lookup(Platform& platform)
      : err(platform, Stream::kErr, buffer),
        reporter(platform, "test", err),
        files(platform, reporter, "nothing done") {}
  std::string lines(test::CapturePlatform& platform) {
    err.flush();
    return platform.err;
  }
  char buffer[256];
  Output err;
  Reporter reporter;
  DataFiles files;
};

TEST(Names, FindChoosesTheFileForTheFixedName) {
  struct Case {
    const char* system;
    Rules rules;
    const char* fixed;
    std::vector<const char*> present;
    std::optional<std::string> found;  // nothing: ambiguous
    long listings;
  };
  const Case kCases[] = {
      {"posix", kPosix, "USERS.BBS", {}, "USERS.BBS", 1},  // absent: created upper case
      {"posix", kPosix, "USERS.BBS", {"USERS.BBS"}, "USERS.BBS", 0},
      {"posix", kPosix, "USERS.BBS", {"users.bbs"}, "users.bbs", 1},
      {"posix", kPosix, "USERS.BBS", {"MSGHDR.BBS", "Users.Bbs"}, "Users.Bbs", 1},
      // The exact name wins.
      {"posix", kPosix, "USERS.BBS", {"users.bbs", "USERS.BBS"}, "USERS.BBS", 0},
      {"posix", kPosix, "USERS.BBS", {"users.bbs", "Users.BBS"}, std::nullopt, 1},
      {"posix", kPosix, "USERS.BBS", {"users.bbs0", "xusers.bbs", "users.bb"}, "USERS.BBS", 1},
      // Ignoring case, the fixed name is the file in whatever case it was
      // made; a second spelling is the same entry.
      {"folding", kFolding, "USERS.BBS", {"users.bbs"}, "USERS.BBS", 0},
      {"folding", kFolding, "USERS.BBS", {"users.bbs", "Users.BBS"}, "USERS.BBS", 0},
      // DOS keeps every name in upper case, cut to 8.3, without a trailing dot.
      {"dos", kDos, "USERS.BBS", {"users.bbs"}, "USERS.BBS", 0},
      {"dos", kDos, "USERS.BBS", {"users.bbs."}, "USERS.BBS", 0},
      {"dos", kDos, "USERSNOW.BBS", {"UsersNow.BbsOld"}, "USERSNOW.BBS", 0},
  };
  for (const Case& c : kCases) {
    Listed platform(c.rules);
    for (const char* name : c.present) platform.put(name, {1});
    Lookup run(platform);
    const std::optional<std::string_view> found = run.files.find(c.fixed);
    const std::string row = std::string(c.system) + " " + std::to_string(c.present.size());
    EXPECT_EQ(platform.listings, c.listings) << row;
    if (c.found) {
      ASSERT_TRUE(found) << row;
      EXPECT_EQ(*found, *c.found) << row;
      EXPECT_EQ(run.lines(platform), "") << row;
    } else {
      EXPECT_FALSE(found) << row;
      EXPECT_EQ(run.lines(platform), test::ambiguous("USERS.BBS", {"Users.BBS", "users.bbs"}))
          << row;
    }
  }
}

// What find() gives is the name to open: the file it found, in its case.
TEST(Names, FoundNameOpensTheFile) {
  for (const Rules rules : {kPosix, kFolding, kDos}) {
    test::MemoryPlatform platform(rules);
    platform.put("msgidx.bbs", {7, 8});
    Lookup run(platform);
    const auto found = run.files.find("MSGIDX.BBS");
    ASSERT_TRUE(found);
    File f = File::open(platform, *found, OpenMode::kRead);
    ASSERT_TRUE(f.is_open()) << *found;
    EXPECT_EQ(f.length(), 2u) << *found;
  }
}

// A variant of any kind is a variant: the caller's open then says what it is.
TEST(Names, DirectoryInAnotherCaseIsFound) {
  test::MemoryPlatform platform;
  platform.make_directory("users.bbs");
  Lookup run(platform);
  EXPECT_EQ(run.files.find("USERS.BBS"), "users.bbs");
}

// A directory that cannot be listed holds no variant: the fixed name is
// used, and nothing is said.
TEST(Names, UnlistableDirectoryGivesTheFixedName) {
  test::MemoryPlatform platform;
  platform.put("users.bbs", {1});
  platform.fail_listings(EACCES);
  Lookup run(platform);
  EXPECT_EQ(run.files.find("USERS.BBS"), "USERS.BBS");
  EXPECT_EQ(run.lines(platform), "");
}

// Two names that lead to one file are refused, however they lead there: a
// link, the file system's own case, DOS's cut and its trailing dot. Names
// of two files, or that lead nowhere, pass.
TEST(Names, DistinctRefusesTwoNamesOfOneFile) {
  struct Case {
    const char* system;
    Rules rules;
    const char* first;
    const char* second;
    bool same;
  };
  const Case kCases[] = {
      {"posix", kPosix, "USERS.BBS", "LINKED.BBS", true},
      {"posix", kPosix, "USERS.BBS", "USERS.BBS", true},
      {"posix", kPosix, "USERS.BBS", "users.bbs", false},
      {"posix", kPosix, "USERS.BBS", "NONE.BBS", false},
      {"posix", kPosix, "NONE.BBS", "NONE.BBS", false},
      {"folding", kFolding, "USERS.BBS", "users.bbs", true},
      {"folding", kFolding, "USERS.BBS", "LINKED.BBS", true},
      {"dos", kDos, "USERS.BBS", "users.bbs.", true},
      {"dos", kDos, "USERS.BBS", "USERSNOWHERE.BBSX", false},
      {"dos", kDos, "USERSNOW.BBS", "UsersNowhere.BbsX", true},
  };
  for (const Case& c : kCases) {
    test::MemoryPlatform platform(c.rules);
    platform.put("USERS.BBS", {1});
    platform.put("USERSNOW.BBS", {2});
    platform.link("USERS.BBS", "LINKED.BBS");
    if (c.rules.fold_case || c.rules.dos_names) {
      // One entry, so nothing for the posix rows to find by case.
    } else {
      platform.put("users.bbs", {3});
    }
    Lookup run(platform);
    const std::string row = std::string(c.system) + " " + c.first + " " + c.second;
    EXPECT_EQ(run.files.distinct({c.first, c.second}), !c.same) << row;
    EXPECT_EQ(run.lines(platform),
              c.same ? test::same_file("test", c.first, c.second, "nothing done") : "")
        << row;
  }
}

// On DOS a device answers to its name, whatever its case and extension, in
// every directory that is there; it is no data file.
TEST(Names, DosDevicesInEveryDirectory) {
  test::MemoryPlatform platform(kDos);
  platform.make_directory("SUB");
  for (const char* name : {"NUL", "con", "Prn.Txt", "COM1.BBS", "LPT2", "SUB\\AUX", "sub/nul.x"}) {
    FileStatus st;
    int error = 0;
    ASSERT_TRUE(platform.status(name, st, error)) << name;
    EXPECT_EQ(st.kind, FileKind::kCharDevice) << name;
    EXPECT_TRUE(platform.has_entry(name)) << name;
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kCreate}) {
      const File f = File::open(platform, name, mode);
      EXPECT_FALSE(f.is_open()) << name;
      EXPECT_EQ(f.failure().kind, FileKind::kCharDevice) << name;
    }
  }
  EXPECT_EQ(platform.open_handles(), 0u);
  for (const char* name : {"NOSUB\\NUL", "COM0", "NULL", "CONFIG.BBS"}) {
    FileStatus st;
    int error = 0;
    EXPECT_FALSE(platform.status(name, st, error)) << name;
    EXPECT_EQ(error, ENOENT) << name;
  }
  // Elsewhere those names are files like any other.
  test::MemoryPlatform posix;
  File f = File::open(posix, "NUL", OpenMode::kCreate);
  EXPECT_TRUE(f.is_open());
}

// Names DOS cannot have are refused as missing files, and nothing is made.
TEST(Names, DosRefusesWhatIsNoName) {
  test::MemoryPlatform platform(kDos);
  for (const char* name : {"USERS.*", "US?RS.BBS", "A.B.C", ".BBS", ""}) {
    const File f = File::open(platform, name, OpenMode::kCreate);
    EXPECT_TRUE(f.missing()) << name;
  }
  int error = 0;
  struct Names final : NameVisitor {
    int count = 0;
    void visit(std::string_view) override { ++count; }
  } names;
  ASSERT_TRUE(platform.list_names(names, error));
  EXPECT_EQ(names.count, 0);
}

}  // namespace
}  // namespace wm
