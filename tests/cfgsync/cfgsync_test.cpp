// cfgsync run as a program, and in-process for allocation failures, in a
// temporary data directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "cfgsync/cfgsync.h"
#include "common/file.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using cfgsync::config::kBoardTable;
using cfgsync::config::kEnd;
using cfgsync::config::kHeadSize;
using cfgsync::kConfigFile;
using test::As;
using test::Bytes;
using test::operator+;
using test::DataDir;
using Area = test::Record<msgboard::kSize>;
using Board = test::Record<cfgsync::qboard::kSize>;

const std::string kUpdating = "\r\nUpdating message information in CONFIG.BBS . . .";
const std::string kCreating = "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .";

// Nonzero bytes that differ from their neighbours, so a byte moved or
// zeroed shows.
Bytes noise(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % 251 + 1);
  return b;
}

Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

// Board n's record (from 1) in a board table.
Bytes record_of(const Bytes& table, std::size_t n) {
  const std::size_t size = cfgsync::qboard::kSize;
  return slice(table, (n - 1) * size, n * size);
}

// The board table holding `boards` for boards 1, 2, ..., then zero records.
Bytes table(const std::vector<Board>& boards) {
  Bytes t = test::join(boards);
  t.resize(kEnd - kBoardTable, 0);
  return t;
}

// An area whose name and words tell its board apart.
Area area(int n) {
  return Area()
      .set_string(msgboard::kAreaName, "Area " + std::to_string(n))
      .set16(msgboard::kAreaWord1, static_cast<std::uint16_t>(n))
      .set16(msgboard::kAreaWord3, static_cast<std::uint16_t>(1000 + n));
}

// The board record area(n) becomes.
Board board(int n) {
  return Board()
      .set_string(cfgsync::qboard::kBoardName, "Area " + std::to_string(n))
      .set16(cfgsync::qboard::kBoardWord1, static_cast<std::uint16_t>(n))
      .set16(cfgsync::qboard::kBoardWord3, static_cast<std::uint16_t>(1000 + n));
}

std::vector<Area> areas(int count) {
  std::vector<Area> v;
  for (int n = 1; n <= count; ++n) v.push_back(area(n));
  return v;
}

// A data directory with MESSAGES.RA and, when given, a CONFIG.BBS.
struct Bbs {
  DataDir dir;
  Bytes messages;
  explicit Bbs(Bytes ra, const std::optional<Bytes>& config = std::nullopt)
      : messages(std::move(ra)) {
    dir.write(kAreasFile, messages);
    if (config) dir.write(kConfigFile, *config);
  }
  test::RunResult run(const std::vector<std::string>& args = {}, As who = As::kSelf) {
    return test::run_program("cfgsync", args, dir, who);
  }
  Bytes config() const { return dir.read(kConfigFile); }
  // CONFIG.BBS still holds `before`, or still does not exist.
  void expect_config_untouched(const std::optional<Bytes>& before, const std::string& what) const {
    if (before) {
      EXPECT_EQ(config(), *before) << what;
    } else {
      EXPECT_FALSE(dir.exists(kConfigFile)) << what;
    }
  }
  // The board table of CONFIG.BBS as it now stands.
  Bytes written_table() const {
    const Bytes c = config();
    return c.size() < kEnd ? Bytes{} : slice(c, kBoardTable, kEnd);
  }
};

TEST(Cfgsync, WritesOnlyTheBoardTable) {
  const Bytes boards = table({board(1), board(2)});
  const Bytes big = noise(20000);
  const Bytes small = noise(100);
  struct Case {
    const char* what;
    std::optional<Bytes> before;
    std::string out;
    Bytes after;
    std::string err = "";
  };
  const Case cases[] = {
      {"no CONFIG.BBS", std::nullopt, kCreating, Bytes(kHeadSize, 0) + boards},
      {"20,000 bytes", big, kUpdating,
       slice(big, 0, kHeadSize) + boards + slice(big, kEnd, big.size())},
      {"shorter than its head", small, kUpdating,
       small + Bytes(kHeadSize - small.size(), 0) + boards,
       "cfgsync: CONFIG.BBS is 100 bytes, shorter than its 1911-byte head; "
       "the missing 1811 bytes are taken as zero\n"},
  };
  for (const Case& c : cases) {
    Bbs bbs(test::join(areas(2)), c.before);
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitWritten) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(bbs.config(), c.after) << c.what;
    EXPECT_EQ(bbs.dir.read(kAreasFile), bbs.messages) << c.what;
    EXPECT_EQ(bbs.dir.names(), (std::vector<std::string>{kConfigFile, kAreasFile})) << c.what;
  }
}

TEST(Cfgsync, OneBoardRecordPerAreaRecord) {
  std::vector<Board> first150;
  for (int n = 1; n <= 150; ++n) first150.push_back(board(n));
  std::vector<Board> all200;
  for (int n = 1; n <= 200; ++n) all200.push_back(board(n));
  // Cut after byte 59 of board 2: its word1 survives, its word3 is zeros.
  const Bytes cut = slice(test::join(areas(2)), 0, msgboard::kSize + 60);
  const Board cut_board = Board()
                              .set_string(cfgsync::qboard::kBoardName, "Area 2")
                              .set16(cfgsync::qboard::kBoardWord1, 2);
  struct Case {
    const char* what;
    Bytes messages;
    Bytes boards;
  };
  const Case cases[] = {
      {"empty", {}, table({})},
      {"150 records", test::join(areas(150)), table(first150)},
      {"250 records", test::join(areas(250)), table(all200)},
      {"second record cut short", cut, table({board(1), cut_board})},
  };
  for (const Case& c : cases) {
    Bbs bbs(c.messages);
    EXPECT_EQ(bbs.run().status, cfgsync::kExitWritten) << c.what;
    EXPECT_EQ(bbs.config().size(), kEnd) << c.what;
    EXPECT_EQ(bbs.written_table(), c.boards) << c.what;
  }
}

TEST(Cfgsync, BoardNameIsTheLengthCappedAreaName) {
  struct Case {
    const char* what;
    std::uint8_t length;
    std::string chars;  // stored from byte 5; 'x' fills the rest of the field
    std::string name;   // the board name's characters
  };
  const Case cases[] = {
      {"length 5", 5, "Local", "Local"},
      {"length 30", 30, "Thirty characters of area name", "Thirty character"},
      {"zero byte among the characters", 6, std::string("Ab\0cd!", 6), std::string("Ab\0cd!", 6)},
      {"length 0", 0, "Unused", ""},
      {"length above 40", 200, "", "xxxxxxxxxxxxxxxx"},
  };
  std::vector<Area> records;
  std::vector<Board> expected;
  for (const Case& c : cases) {
    records.push_back(Area()
                          .set_bytes(msgboard::kAreaName + 1, std::string(msgboard::kAreaNameLen, 'x'))
                          .set8(msgboard::kAreaName, c.length)
                          .set_bytes(msgboard::kAreaName + 1, c.chars));
    expected.push_back(Board().set_string(cfgsync::qboard::kBoardName, c.name));
  }
  Bbs bbs(test::join(records));
  ASSERT_EQ(bbs.run().status, cfgsync::kExitWritten);
  const Bytes got = bbs.written_table();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(record_of(got, i + 1), Bytes(expected[i])) << cases[i].what;
  }
}

TEST(Cfgsync, KindSettingAndFlagBits) {
  struct Case {
    std::uint8_t kind, setting, flags;
    std::uint8_t board_kind, bit1, bit3;
  };
  const Case cases[] = {
      {0, 0x00, 0x0A, 0, 1, 1},   {1, 0x5A, 0xF5, 1, 0, 0},
      {2, 0xFF, 0x02, 3, 1, 0},   {3, 0x01, 0x08, 3, 0, 1},
      {4, 0x80, 0x00, 4, 0, 0},   {255, 0x02, 0xFF, 255, 1, 1},
  };
  std::vector<Area> records;
  for (const Case& c : cases) {
    records.push_back(Area()
                          .set8(msgboard::kAreaKind, c.kind)
                          .set8(msgboard::kAreaSetting, c.setting)
                          .set8(msgboard::kAreaFlags, c.flags));
  }
  Bbs bbs(test::join(records));
  ASSERT_EQ(bbs.run().status, cfgsync::kExitWritten);
  const Bytes got = bbs.written_table();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Bytes expected = Board()
                               .set8(cfgsync::qboard::kBoardKind, c.board_kind)
                               .set8(cfgsync::qboard::kBoardSetting, c.setting)
                               .set8(cfgsync::qboard::kBoardBit1, c.bit1)
                               .set8(cfgsync::qboard::kBoardBit3, c.bit3);
    EXPECT_EQ(record_of(got, i + 1), expected)
        << "kind " << int{c.kind} << ", flags " << int{c.flags};
  }
}

TEST(Cfgsync, WorkedByteMap) {
  // Every byte the board table does not take is noise that must not show.
  Area a = Area().fill(0xEE);
  for (std::uint8_t i = 0; i <= 0x15; ++i) a.set8(msgboard::kAreaWord1 + i, i);
  Bbs bbs(a);
  ASSERT_EQ(bbs.run().status, cfgsync::kExitWritten);
  const Bytes expected = {
      0x10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // length capped at 16, 16 characters
      0xEE, 0xEE, 0x01, 0x01,              // kind, setting, both flag bits
      0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0B, 0x08,
      0x09, 0x0A, 0x0B, 0x14, 0x15, 0x0E, 0x0F, 0x10, 0x11};
  EXPECT_EQ(record_of(bbs.written_table(), 1), expected);
}

TEST(Cfgsync, ArgumentsAreIgnored) {
  Bbs bbs(test::join(areas(1)));
  const auto r = bbs.run({"-x", "CONFIG.BBS", "/?"});
  EXPECT_EQ(r.status, cfgsync::kExitWritten);
  EXPECT_EQ(r.out, kCreating);
  EXPECT_EQ(bbs.written_table(), table({board(1)}));
}

TEST(Cfgsync, UnusableAreaFileLeavesConfigAlone) {
  struct Case {
    const char* what;
    std::function<void(const DataDir&)> spoil;
    std::string err;
    bool posix_only = false;
  };
  const std::string not_used = ", not a regular file; not used\n";
  const auto replace = [](std::function<void(const DataDir&)> make) {
    return [make](const DataDir& d) {
      std::filesystem::remove(d / kAreasFile);
      make(d);
    };
  };
  const Case kCases[] = {
      {"missing", replace([](const DataDir&) {}),
       "cfgsync: can't open MESSAGES.RA: " + std::string(std::strerror(ENOENT)) + "\n"},
      {"read-only", [](const DataDir& d) { d.make_read_only(kAreasFile); },
       "cfgsync: can't open MESSAGES.RA: " + std::string(std::strerror(EACCES)) + "\n"},
      {"a FIFO", replace([](const DataDir& d) { d.make_fifo(kAreasFile); }),
       "cfgsync: MESSAGES.RA is a FIFO" + not_used, true},
      {"a link to /dev/zero", replace([](const DataDir& d) { d.symlink(kAreasFile, "/dev/zero"); }),
       "cfgsync: MESSAGES.RA is a character device" + not_used, true},
  };
  const Bytes old = noise(10000);
  for (const auto& c : kCases) {
    if (c.posix_only && test::skip_row_unless_posix(c.what)) continue;
    for (const std::optional<Bytes>& before : {std::optional<Bytes>(), std::optional(old)}) {
      const std::string what = std::string(c.what) + (before ? ", with CONFIG.BBS" : ", no CONFIG.BBS");
      Bbs bbs(test::join(areas(3)), before);
      c.spoil(bbs.dir);
      const auto r = bbs.run({}, As::kNobody);
      EXPECT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.status, cfgsync::kExitFailed) << what;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_EQ(r.err, c.err) << what;
      bbs.expect_config_untouched(before, what);
    }
  }
}

TEST(Cfgsync, ConfigThatCanBeNeitherOpenedNorCreated) {
  for (const bool fifo : {false, true}) {
    if (fifo && test::skip_row_unless_posix("CONFIG.BBS a FIFO")) continue;
    Bbs bbs(test::join(areas(1)));
    if (fifo) {
      bbs.dir.make_fifo(kConfigFile);
    } else {
      std::filesystem::create_directory(bbs.dir / kConfigFile);
    }
    const auto r = bbs.run();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("cfgsync: CONFIG.BBS is ") + (fifo ? "a FIFO" : "a directory") +
                         ", not a regular file; not used\n");
  }
  {
    const Bytes old = noise(3000);
    Bbs bbs(test::join(areas(1)), old);
    bbs.dir.make_read_only(kConfigFile);
    const auto r = bbs.run({}, As::kNobody);
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, "");
    // Not taken for a missing file: nothing is created over it.
    EXPECT_EQ(r.err, "cfgsync: can't open CONFIG.BBS: " + std::string(std::strerror(EACCES)) + "\n");
    EXPECT_EQ(bbs.config(), old);
  }
}

// Writing the board table into the area file would destroy what it is made
// from.
TEST(Cfgsync, OneFileUnderTwoNamesIsRefused) {
  for (const bool hard : {false, true}) {
    if (!hard && test::skip_row_unless_posix("CONFIG.BBS a symbolic link")) continue;
    Bbs bbs(test::join(areas(3)));
    if (hard) {
      bbs.dir.hard_link(kConfigFile, kAreasFile);
    } else {
      bbs.dir.symlink(kConfigFile, kAreasFile);
    }
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitFailed) << hard;
    EXPECT_EQ(r.out, "") << hard;
    EXPECT_EQ(r.err, "cfgsync: MESSAGES.RA and CONFIG.BBS are the same file; nothing written\n") << hard;
    EXPECT_EQ(bbs.dir.read(kAreasFile), bbs.messages) << hard;
  }
}

// A full disk refuses a write or, the writes being buffered, only the close;
// either way the opening message has gone out by then.
TEST(Cfgsync, FullDiskIsAFailure) {
  for (const bool exists : {false, true}) {
    Bbs bbs(test::join(areas(1)), exists ? std::optional(noise(kEnd)) : std::nullopt);
    test::FaultyPlatform full;
    full.fail_writes(ENOSPC);
    const auto r = test::run_in_process(cfgsync::run, {}, bbs.dir, full);
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, exists ? kUpdating : kCreating);
    EXPECT_EQ(r.err, "cfgsync: can't write CONFIG.BBS: " + std::string(std::strerror(ENOSPC)) + "\n");
  }
}

// The area table is the first allocation, the board records the second.
TEST(CfgsyncHeap, AllocationFailureLeavesConfigAlone) {
  const std::string no_memory = std::string(": ") + std::strerror(ENOMEM) + "\n";
  struct Case {
    long blocks;
    std::string err;
  };
  const Case cases[] = {
      {0, "Can't allocate memory for msgboards" + no_memory},
      {1, "Can't allocate memory for qboards" + no_memory},
  };
  const Bytes old = noise(kEnd);
  for (const Case& c : cases) {
    for (const std::optional<Bytes>& before : {std::optional<Bytes>(), std::optional(old)}) {
      Bbs bbs(test::join(areas(5)), before);
      test::FaultyPlatform heap;
      heap.allow_allocations(c.blocks);
      const auto r = test::run_in_process(cfgsync::run, {}, bbs.dir, heap);
      EXPECT_EQ(r.status, cfgsync::kExitFailed) << c.blocks << " blocks";
      EXPECT_EQ(r.out, "") << c.blocks << " blocks";
      EXPECT_EQ(r.err, c.err) << c.blocks << " blocks";
      bbs.expect_config_untouched(before, std::to_string(c.blocks) + " blocks");
    }
  }
}

TEST(CfgsyncHeap, TwoAllocationsAreEnough) {
  Bbs bbs(test::join(areas(5)));
  test::FaultyPlatform heap;
  heap.allow_allocations(2);
  const auto r = test::run_in_process(cfgsync::run, {}, bbs.dir, heap);
  EXPECT_EQ(r.status, cfgsync::kExitWritten);
  EXPECT_EQ(r.out, kCreating);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(bbs.written_table(), table({board(1), board(2), board(3), board(4), board(5)}));
}

// Files copied from DOS often stand in lower or mixed case: they are used
// where they are, and the config file is updated in place, never twinned.
TEST(Cfgsync, FilesInAnyCase) {
  const Bytes boards = table({board(1), board(2)});
  const Bytes old = noise(10000);
  for (const char* config_name : {"config.bbs", "Config.Bbs"}) {
    DataDir dir;
    dir.write("messages.ra", test::join(areas(2)));
    dir.write(config_name, old);
    const auto r = test::run_program("cfgsync", {}, dir);
    EXPECT_EQ(r.status, cfgsync::kExitWritten) << config_name;
    EXPECT_EQ(r.out, kUpdating) << config_name;
    EXPECT_EQ(r.err, "") << config_name;
    EXPECT_EQ(dir.names().size(), 2u) << config_name;
    EXPECT_EQ(dir.read(config_name),
              slice(old, 0, kHeadSize) + boards + slice(old, kEnd, old.size()))
        << config_name;
  }
}

TEST(Cfgsync, AmbiguousNameIsNotGuessed) {
  WENDMARK_SKIP_UNLESS_POSIX("two case variants of one name");
  const std::string why = ": more than one file answers to this name (";
  {
    // Two area files: nothing is read, and no config file is made.
    Bbs bbs({});
    std::filesystem::rename(bbs.dir / kAreasFile, bbs.dir / "messages.ra");
    bbs.dir.write("Messages.RA", {});
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(kAreasFile) + why + "Messages.RA, messages.ra); none is used\n");
    EXPECT_FALSE(bbs.dir.exists(kConfigFile));
  }
  {
    // Two config files: neither is written, and no third is created.
    Bbs bbs(test::join(areas(1)));
    bbs.dir.write("config.bbs", noise(50));
    bbs.dir.write("CONFIG.bbs", noise(60));
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(kConfigFile) + why + "CONFIG.bbs, config.bbs); none is used\n");
    EXPECT_EQ(bbs.dir.read("config.bbs"), noise(50));
    EXPECT_EQ(bbs.dir.read("CONFIG.bbs"), noise(60));
    EXPECT_FALSE(bbs.dir.exists(kConfigFile));
  }
}

}  // namespace
}  // namespace wm
