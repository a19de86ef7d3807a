/*
 * Checks how DataFiles settles a fixed name to a file on disk, opens it, and tells whether several
 * names lead to one file, and how whole_records() judges a file's size. Each case compares both
 * the result and the exact text reported. That text goes from a Reporter through a buffered Output
 * into the platform's err string, so the Output must be flushed before err is read. lookup() does
 * this for a single find(), and Files keeps the same chain alive for tests that make several
 * calls.
 */
#include "core/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/fixture.h"

namespace wm {
namespace {

using test::DataDir;

// Counts the listings of the directory.
class Listings : public test::CapturePlatform {
 public:
  long listings = 0;
  // Counts the call and then passes it on, so a lookup gets the same names as on a plain
  // CapturePlatform.
  bool list_names(NameVisitor& visitor, int& error) override {
    ++listings;
    return CapturePlatform::list_names(visitor, error);
  }
};

// Looks `fixed` up with `dir` as the current directory.
struct Lookup {
  // Holds nothing when find() could not settle on one file; err then has the line that says why.
  std::optional<std::string> path;
  std::string err;
};
// The caller keeps the platform, so its listings and err add up over several lookups. The path is
// copied into a string of its own and thus outlives the DataFiles made here.
Lookup lookup(const DataDir& dir, const char* fixed, Listings& platform) {
  const test::InDir here(dir);
  char buffer[256];
  Output err(platform, Stream::kErr, buffer);
  Reporter reporter(platform, "test", err);
  DataFiles files(platform, reporter, "");
  const auto found = files.find(fixed);
  err.flush();
  return {found ? std::optional<std::string>(*found) : std::nullopt, platform.err};
}
// Uses a fresh platform, so err holds the text of this one lookup.
Lookup lookup(const DataDir& dir, const char* fixed) {
  Listings platform;
  return lookup(dir, fixed, platform);
}

// The order of choice is the exact name, then a single file that differs in case alone; with
// neither, the fixed name itself comes back, and two or more variants without the exact name give
// nothing.
TEST(FindDataFile, ChoosesByDosRules) {
  WENDMARK_SKIP_UNLESS_POSIX("names that differ only in case");
  struct Case {
    std::vector<std::string> present;
    std::optional<std::string> expect;  // nothing: ambiguous
  };
  const Case kCases[] = {
      {{}, "USERS.BBS"},  // absent: created upper case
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
      EXPECT_EQ(*r.path, *c.expect);
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_FALSE(r.path);
      // The variants are named in byte order, not in the order the row makes them: 'U' (0x55)
      // sorts before 'u' (0x75), so Users.BBS comes first.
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
  // The exact name was found without reading the directory. The second lookup has to search for a
  // variant, and as both share the platform the count goes from 0 to 1.
  EXPECT_EQ(platform.listings, 0);
  EXPECT_EQ(lookup(dir, "MSGIDX.BBS", platform).path, "msgidx.bbs");
  EXPECT_EQ(platform.listings, 1);
}

TEST(FindDataFile, DanglingLinkOfTheExactNameIsTheFile) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  DataDir dir;
  // The link's target does not exist, so a check that follows links would call CONFIG.BBS absent
  // and settle on config.bbs instead.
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

// A line names 16 of the variants, whichever the directory lists first, in
// order, and counts the rest.
TEST(FindDataFile, ManyVariantsAreNamedAndCounted) {
  WENDMARK_SKIP_UNLESS_POSIX("names that differ only in case");
  DataDir dir;
  std::vector<std::string> names;
  // The low five bits of v choose which letters of "users" become upper case: 1 gives Users.bbs,
  // and 18, with bits 1 and 4 set, gives uSerS.bbs. Values below 32 give distinct names, and since
  // the extension stays lower case none is the exact name, which would win outright.
  for (int v = 1; v <= 18; ++v) {
    std::string name = "users.bbs";
    for (int bit = 0; bit < 5; ++bit) {
      if ((v >> bit & 1) != 0)
        name[static_cast<std::size_t>(bit)] = test::upper_ascii(name.substr(bit, 1))[0];
    }
    dir.write(name, {1});
    names.push_back(name);
  }
  const Lookup r = lookup(dir, "USERS.BBS");
  EXPECT_FALSE(r.path);
  const std::string head = "USERS.BBS: more than one file answers to this name (";
  // 18 variants less the 16 named leave 2; a change to the loop's bound changes this number.
  const std::string tail = ", and 2 more); none is used\n";
  // Must stop the test on a mismatch, because the length computed for substr() below relies on
  // both head and tail being there.
  ASSERT_TRUE(r.err.starts_with(head) && r.err.ends_with(tail)) << r.err;
  std::vector<std::string> named;
  std::istringstream list(r.err.substr(head.size(), r.err.size() - head.size() - tail.size()));
  // The text is split at commas, and std::ws drops the blank after each one, so the names compare
  // equal to those in the list.
  for (std::string name; std::getline(list >> std::ws, name, ',');) named.push_back(name);
  EXPECT_EQ(named.size(), 16u) << r.err;
  EXPECT_TRUE(std::is_sorted(named.begin(), named.end())) << r.err;
  for (const auto& name : named) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

// DataFiles of a program called "test" in `dir`, its lines kept.
class Files {
 public:
  // The platform is held by reference and must outlive this object. "nothing done" is the text
  // that the lines about one file under two names end with in the tests below.
  explicit Files(const DataDir& dir, test::CapturePlatform& platform)
      : here_(dir),
        platform_(platform),
        err_(platform, Stream::kErr, buffer_),
        reporter_(platform, "test", err_),
        files_(platform, reporter_, "nothing done") {
    // Forgets text from before, so the first lines() returns just what was reported through this
    // object.
    platform.err.clear();
  }
  DataFiles& operator*() { return files_; }
  DataFiles* operator->() { return &files_; }
  Reporter& reporter() { return reporter_; }
  // The lines reported so far, and forgets them.
  std::string lines() {
    // Text may still sit in buffer_; without the flush it would be missing here and turn up in a
    // later call.
    err_.flush();
    return std::exchange(platform_.err, "");
  }

 private:
  // The order of the members matters: the directory is made current first, and err_, reporter_ and
  // files_ each use the one before, so each must be built after it and destroyed ahead of it.
  test::InDir here_;
  test::CapturePlatform& platform_;
  char buffer_[512];
  Output err_;
  Reporter reporter_;
  DataFiles files_;
};

TEST(OpenDataFile, EveryOutcomeAndItsLine) {
  struct Case {
    const char* what;
    std::function<void(const DataDir&)> make;  // makes NAME
    OpenMode mode;
    Use use;
    OpenOutcome outcome;
    std::string line;
    // Set for rows whose NAME is a FIFO or a device; such a row is skipped elsewhere while the
    // others still run.
    bool posix_only = false;
  };
  const auto file = [](const DataDir& d) { d.write("NAME", {1, 2, 3}); };
  const auto none = [](const DataDir&) {};
  const auto directory = [](const DataDir& d) { std::filesystem::create_directory(d / "NAME"); };
  const Case kCases[] = {
      {"a file read", file, OpenMode::kRead, Use::kRead, OpenOutcome::kOpened, ""},
      {"a file written", file, OpenMode::kUpdate, Use::kWrite, OpenOutcome::kOpened, ""},
      {"a missing file read", none, OpenMode::kRead, Use::kRead, OpenOutcome::kMissing,
       test::cant_open("test", "NAME", ENOENT)},
      {"a missing file updated", none, OpenMode::kUpdate, Use::kWrite, OpenOutcome::kMissing,
       test::cant_open("test", "NAME", ENOENT)},
      // Its absence is no failure: the caller creates it then.
      {"a missing file written if present", none, OpenMode::kUpdate, Use::kWriteIfPresent,
       OpenOutcome::kMissing, ""},
      {"a missing file created", none, OpenMode::kCreate, Use::kWrite, OpenOutcome::kOpened, ""},
      {"a directory", directory, OpenMode::kRead, Use::kRead, OpenOutcome::kRefused,
       test::not_regular("test", "NAME", "a directory")},
      {"a directory written if present", directory, OpenMode::kUpdate, Use::kWriteIfPresent,
       OpenOutcome::kRefused, test::not_regular("test", "NAME", "a directory")},
      {"a FIFO", [](const DataDir& d) { d.make_fifo("NAME"); }, OpenMode::kRead, Use::kRead,
       OpenOutcome::kRefused, test::not_regular("test", "NAME", "a FIFO"), true},
      {"a device", [](const DataDir& d) { d.symlink("NAME", "/dev/zero"); }, OpenMode::kRead,
       Use::kRead, OpenOutcome::kRefused, test::not_regular("test", "NAME", "a character device"),
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.posix_only && test::skip_row_unless_posix(c.what)) continue;
    // A new directory for each row, or the NAME that one row makes would still be there for a row
    // that needs it missing.
    DataDir dir;
    c.make(dir);
    test::CapturePlatform platform;
    Files files(dir, platform);
    const Opened o = files->open("NAME", c.mode, c.use);
    EXPECT_EQ(o.outcome, c.outcome);
    // The File is open for kOpened and for no other outcome, so a caller may go by either.
    EXPECT_EQ(o.file.is_open(), c.outcome == OpenOutcome::kOpened);
    EXPECT_EQ(files.lines(), c.line);
  }
}

// An open that fails for a file that is there, and a failure past the open
// itself: each is reported, and neither passes for a missing file.
TEST(OpenDataFile, FailuresOfAFileThatIsThere) {
  for (const bool opens : {true, false}) {
    DataDir dir;
    dir.write("NAME", {1});
    test::FaultyPlatform platform;
    Files files(dir, platform);
    // The last argument says whether the open itself is counted. With true the first operation is
    // the open, giving kCannotOpen; with false it is the stat that follows, giving kFailed. The
    // fault is armed once Files is built, just before the open under test.
    platform.fail_at(1, EIO, EIO, opens);
    // With kWriteIfPresent a missing file is passed over without a line, so this use would show an
    // EIO wrongly taken for absence.
    const Opened o = files->open("NAME", OpenMode::kUpdate, Use::kWriteIfPresent);
    EXPECT_EQ(o.outcome, opens ? OpenOutcome::kCannotOpen : OpenOutcome::kFailed);
    EXPECT_FALSE(o.file.is_open());
    EXPECT_EQ(files.lines(), test::cant("test", opens ? "open" : "stat", "NAME", EIO));
  }
}

// A file to be written that this run has opened under another name is
// refused before it is truncated; the same written file opened again under
// its own name is not.
TEST(OpenDataFile, WrittenFileOpenedEarlierIsRefused) {
  DataDir dir;
  dir.write("READ", {1, 2, 3});
  // LINK and READ share no part of their names, so the match has to come from the identity of the
  // file itself.
  dir.hard_link("LINK", "READ");
  test::CapturePlatform platform;
  Files files(dir, platform);
  const Opened read = files->open("READ", OpenMode::kRead);
  ASSERT_EQ(read.outcome, OpenOutcome::kOpened);
  const Opened written = files->open("LINK", OpenMode::kCreate, Use::kWrite);
  EXPECT_EQ(written.outcome, OpenOutcome::kRefused);
  EXPECT_FALSE(written.file.is_open());
  EXPECT_EQ(files.lines(), test::same_file("test", "READ", "LINK", "nothing done"));
  // kCreate cuts a file it opens, so the three bytes still being there shows that the refusal came
  // first.
  EXPECT_EQ(dir.read("READ"), (test::Bytes{1, 2, 3}));

  Opened index = files->open("INDEX", OpenMode::kCreate, Use::kWrite);
  ASSERT_EQ(index.outcome, OpenOutcome::kOpened);
  EXPECT_TRUE(index.file.close());
  // INDEX was already opened by this run, but under this very name, so it opens again and no line
  // is given.
  const Opened again = files->open("INDEX", OpenMode::kUpdate, Use::kWrite);
  EXPECT_EQ(again.outcome, OpenOutcome::kOpened);
  EXPECT_EQ(files.lines(), "");
}

// find() gave the line of a name it could not settle; the open adds none.
TEST(OpenDataFile, NameFindCouldNotSettleIsRefused) {
  DataDir dir;
  test::CapturePlatform platform;
  Files files(dir, platform);
  // An empty name is what find() returns when several variants answer to it.
  const Opened o = files->open_found(std::nullopt, OpenMode::kRead);
  EXPECT_EQ(o.outcome, OpenOutcome::kRefused);
  EXPECT_EQ(files.lines(), "");
}

TEST(DistinctDataFiles, OneFileUnderTwoNamesIsReported) {
  struct Case {
    const char* what;
    // Names are checked in the order given, and the line quotes the two that met: C, A, B reports
    // A and B. MISSING twice is no match, because no file stands behind it.
    std::vector<std::string> names;  // of A, B (a hard link of A), C and MISSING
    bool distinct;
    std::string line;
  };
  const Case kCases[] = {
      {"other files", {"A", "C"}, true, ""},
      {"names that lead nowhere", {"MISSING", "MISSING", "A"}, true, ""},
      {"a hard link", {"C", "A", "B"}, false, test::same_file("test", "A", "B", "nothing done")},
      {"a name twice", {"C", "C"}, false, test::same_file("test", "C", "C", "nothing done")},
  };
  for (const Case& c : kCases) {
    DataDir dir;
    dir.write("A", {1});
    dir.hard_link("B", "A");
    dir.write("C", {1});
    test::CapturePlatform platform;
    Files files(dir, platform);
    bool distinct = false;
    // The names go in as a braced list, whose length is fixed where it is written, so each count
    // needs its own case. A row with another count would leave distinct false and test nothing.
    switch (c.names.size()) {
      case 2: distinct = files->distinct({c.names[0], c.names[1]}); break;
      case 3: distinct = files->distinct({c.names[0], c.names[1], c.names[2]}); break;
    }
    EXPECT_EQ(distinct, c.distinct) << c.what;
    EXPECT_EQ(files.lines(), c.line) << c.what;
  }
}

TEST(WholeRecords, PieceOfARecordIsWarnedOf) {
  struct Case {
    std::uint64_t size;
    // The two fields name the same treatment of the leftover piece, one for the code under test
    // and one for the expected text, and must be kept in step.
    Failure::Piece piece;
    test::Piece text;
  };
  const Case kCases[] = {
      {0, Failure::Piece::kUnused, test::Piece::kUnused},
      {374, Failure::Piece::kUnused, test::Piece::kUnused},
      {375, Failure::Piece::kUnused, test::Piece::kUnused},
      {1, Failure::Piece::kUnused, test::Piece::kUnused},
      {186, Failure::Piece::kPadded, test::Piece::kPadded},
      {188, Failure::Piece::kPadded, test::Piece::kPadded},
      {376, Failure::Piece::kRefused, test::Piece::kRefused},
  };
  // One directory serves the whole table, since whole_records() is given the size as a number and
  // no file NAME is made.
  DataDir dir;
  for (const Case& c : kCases) {
    test::CapturePlatform platform;
    Files files(dir, platform);
    // With records of 187 bytes, 0 and 374 are whole; 375 and 376 leave 1 and 2 bytes over, and
    // 186 falls one short of a record. A whole size must give no line, whatever the piece says.
    const bool whole = c.size % 187 == 0;
    EXPECT_EQ(whole_records(files.reporter(), "NAME", c.size, 187, c.piece), whole) << c.size;
    EXPECT_EQ(files.lines(), whole ? "" : test::part_record("test", "NAME", c.size, 187, c.text))
        << c.size;
  }
}

}  // namespace
}  // namespace wm
