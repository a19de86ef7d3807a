// cfgsync run as a program, and in-process for allocation failures, in a
// temporary data directory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "cfgsync/cfgsync.h"
#include "core/file.h"
#include "tests/support/fixture.h"

namespace wm {
namespace {

using cfgsync::kConfigFile;
using test::Area;
using test::As;
using test::Board;
using test::Bytes;
using test::operator+;
using test::DataDir;
using test::noise;
using test::slice;

const std::string kUpdating = test::cfgsync::updating();
const std::string kCreating = test::cfgsync::creating();

// CONFIG.BBS: a head of 1911 bytes, then the board table, 200 records of 39
// bytes, to byte 9711. Written out rather than taken from cfgsync, as the
// record offsets below are, so that a wrong constant there shows.
constexpr std::size_t kHeadSize = 1911;
constexpr std::size_t kBoardTable = 1911;
constexpr std::size_t kEnd = 9711;

// Board n's record (from 1) in a board table.
Bytes record_of(const Bytes& table, std::size_t n) { return slice(table, (n - 1) * 39, n * 39); }

Bytes table(const std::vector<Board>& boards) { return test::board_table(boards); }

// An area whose name and words tell its board apart.
Area area(int n) {
  return Area()
      .set_string(4, "Area " + std::to_string(n))        // areaname
      .set16(52, static_cast<std::uint16_t>(n))          // areaword1
      .set16(72, static_cast<std::uint16_t>(1000 + n));  // areaword3
}

// The board record area(n) becomes.
Board board(int n) {
  return Board()
      .set_string(0, "Area " + std::to_string(n))        // boardname
      .set16(21, static_cast<std::uint16_t>(n))          // areaword1
      .set16(33, static_cast<std::uint16_t>(1000 + n));  // areaword3
}

std::vector<Area> areas(int count) {
  std::vector<Area> v;
  for (int n = 1; n <= count; ++n) v.push_back(area(n));
  return v;
}

// A data directory with MESSAGES.RA and, when given, a CONFIG.BBS. Every
// run leaves every file but CONFIG.BBS as it was.
struct Bbs : test::Bbs {
  explicit Bbs(const Bytes& ra, const std::optional<Bytes>& config = std::nullopt)
      : test::Bbs("cfgsync", cfgsync::run) {
    put(kAreasFile, ra).put(kConfigFile, config);
  }
  test::Outcome run(const std::vector<std::string>& args = {}, As who = As::kSelf) const {
    const test::Outcome r = test::Bbs::run(args, who);
    EXPECT_EQ(r.changed_but({kConfigFile}), "");
    return r;
  }
  test::Outcome run_in_process(test::CapturePlatform& platform) const {
    const test::Outcome r = test::Bbs::run_in_process({}, platform);
    EXPECT_EQ(r.changed_but({kConfigFile}), "");
    return r;
  }
  Bytes config() const { return read(kConfigFile); }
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
  const Bytes head = noise(1911);
  const Bytes short_by_one = noise(1910);
  struct Case {
    const char* what;
    std::optional<Bytes> before;
    std::string out;
    Bytes after;
    std::string err = "";
  };
  const Case cases[] = {
      // A missing CONFIG.BBS is the sweep's.
      {"20,000 bytes", big, kUpdating,
       slice(big, 0, kHeadSize) + boards + slice(big, kEnd, big.size())},
      {"shorter than its head", small, kUpdating,
       small + Bytes(kHeadSize - small.size(), 0) + boards,
       test::short_head("cfgsync", kConfigFile, 100, kHeadSize)},
      {"a byte short of its head", short_by_one, kUpdating, short_by_one + Bytes{0} + boards,
       test::short_head("cfgsync", kConfigFile, 1910, kHeadSize)},
      {"its head alone", head, kUpdating, head + boards},
  };
  for (const Case& c : cases) {
    Bbs bbs(test::join(areas(2)), c.before);
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitWritten) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(bbs.config(), c.after) << c.what;
    EXPECT_EQ(bbs.config(), test::config_with(c.before, boards)) << c.what;
  }
}

TEST(Cfgsync, OneBoardRecordPerAreaRecord) {
  std::vector<Board> first150;
  for (int n = 1; n <= 150; ++n) first150.push_back(board(n));
  std::vector<Board> all200;
  for (int n = 1; n <= 200; ++n) all200.push_back(board(n));
  // Cut after byte 59 of board 2: its word1 survives, its word3 is zeros.
  const Bytes cut = slice(test::join(areas(2)), 0, 224 + 60);
  const Board cut_board = Board().set_string(0, "Area 2").set16(21, 2);
  struct Case {
    const char* what;
    Bytes messages;
    Bytes boards;
    std::string err = "";
  };
  const Case cases[] = {
      // An empty MESSAGES.RA is the sweep's.
      {"150 records", test::join(areas(150)), table(first150)},
      {"200 records", test::join(areas(200)), table(all200)},
      {"250 records", test::join(areas(250)), table(all200),
       test::past_table("cfgsync", kAreasFile, 250, 200)},
      {"second record cut short", cut, table({board(1), cut_board}),
       test::part_record("cfgsync", kAreasFile, 284, 224, test::Piece::kPadded)},
  };
  for (const Case& c : cases) {
    Bbs bbs(c.messages);
    const auto r = bbs.run();
    EXPECT_EQ(r.status, cfgsync::kExitWritten) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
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
    records.push_back(
        Area().set_bytes(5, std::string(40, 'x')).set8(4, c.length).set_bytes(5, c.chars));
    expected.push_back(Board().set_string(0, c.name));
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
      {0, 0x00, 0x0A, 0, 1, 1}, {1, 0x5A, 0xF5, 1, 0, 0}, {2, 0xFF, 0x02, 3, 1, 0},
      {3, 0x01, 0x08, 3, 0, 1}, {4, 0x80, 0x00, 4, 0, 0}, {255, 0x02, 0xFF, 255, 1, 1},
  };
  std::vector<Area> records;
  for (const Case& c : cases) {
    records.push_back(Area().set8(45, c.kind).set8(46, c.setting).set8(47, c.flags));
  }
  Bbs bbs(test::join(records));
  ASSERT_EQ(bbs.run().status, cfgsync::kExitWritten);
  const Bytes got = bbs.written_table();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Bytes expected =
        Board().set8(17, c.board_kind).set8(18, c.setting).set8(19, c.bit1).set8(20, c.bit3);
    EXPECT_EQ(record_of(got, i + 1), expected)
        << "kind " << int{c.kind} << ", flags " << int{c.flags};
  }
}

TEST(Cfgsync, WorkedByteMap) {
  // Every byte the board table does not take is noise that must not show.
  Area a = Area().fill(0xEE);
  for (std::uint8_t i = 0; i <= 0x15; ++i) a.set8(52 + i, i);  // areaword1 to areaword3
  Bbs bbs(a);
  ASSERT_EQ(bbs.run().status, cfgsync::kExitWritten);
  const Bytes expected = {
      0x10, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
      0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,  // length capped at 16, 16 characters
      0xEE, 0xEE, 0x01, 0x01,                          // kind, setting, both flag bits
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

// No CONFIG.BBS is made when MESSAGES.RA cannot be had. With a CONFIG.BBS
// there, which stays as it was, and a CONFIG.BBS that cannot be written,
// this is the sweep's.
TEST(Cfgsync, UnusableAreaFileMakesNoConfig) {
  struct Case {
    const char* what;
    std::function<void(const DataDir&)> spoil;
    std::string err;
    bool posix_only = false;
  };
  const auto replace = [](std::function<void(const DataDir&)> make) {
    return [make](const DataDir& d) {
      std::filesystem::remove(d / kAreasFile);
      make(d);
    };
  };
  const Case kCases[] = {
      {"missing", replace([](const DataDir&) {}), test::cant_open("cfgsync", kAreasFile, ENOENT)},
      {"read-only", [](const DataDir& d) { d.make_read_only(kAreasFile); },
       test::cant_open("cfgsync", kAreasFile, EACCES)},
      {"a FIFO", replace([](const DataDir& d) { d.make_fifo(kAreasFile); }),
       test::not_regular("cfgsync", kAreasFile, "a FIFO"), true},
      {"a link to /dev/zero", replace([](const DataDir& d) { d.symlink(kAreasFile, "/dev/zero"); }),
       test::not_regular("cfgsync", kAreasFile, "a character device"), true},
  };
  for (const auto& c : kCases) {
    if (c.posix_only && test::skip_row_unless_posix(c.what)) continue;
    const Bbs bbs(test::join(areas(3)));
    c.spoil(bbs.dir);
    const auto r = bbs.run({}, As::kNobody);
    EXPECT_FALSE(r.timed_out) << c.what;
    EXPECT_EQ(r.status, cfgsync::kExitFailed) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_FALSE(bbs.exists(kConfigFile)) << c.what;
  }
}

// A full disk refuses a write or, the writes being buffered, only the close;
// either way the opening message has gone out by then.
TEST(Cfgsync, FullDiskIsAFailure) {
  for (const bool exists : {false, true}) {
    Bbs bbs(test::join(areas(1)), exists ? std::optional(noise(kEnd)) : std::nullopt);
    test::FaultyPlatform full;
    full.fail_writes(ENOSPC);
    const auto r = bbs.run_in_process(full);
    EXPECT_EQ(r.status, cfgsync::kExitFailed);
    EXPECT_EQ(r.out, exists ? kUpdating : kCreating);
    EXPECT_EQ(r.err, test::cant("cfgsync", "write", kConfigFile, ENOSPC));
  }
}

// The area table is the first allocation, the board records the second.
TEST(CfgsyncHeap, AllocationFailureLeavesConfigAlone) {
  struct Case {
    long blocks;
    std::string err;
  };
  const Case cases[] = {
      {0, test::cfgsync::no_memory_for_areas()},
      {1, test::cfgsync::no_memory_for_boards()},
  };
  const Bytes old = noise(kEnd);
  for (const Case& c : cases) {
    for (const std::optional<Bytes>& before : {std::optional<Bytes>(), std::optional(old)}) {
      Bbs bbs(test::join(areas(5)), before);
      test::FaultyPlatform heap;
      heap.allow_allocations(c.blocks);
      const auto r = bbs.run_in_process(heap);
      EXPECT_EQ(r.status, cfgsync::kExitFailed) << c.blocks << " blocks";
      EXPECT_EQ(r.out, "") << c.blocks << " blocks";
      EXPECT_EQ(r.err, c.err) << c.blocks << " blocks";
    }
  }
}

TEST(CfgsyncHeap, TwoAllocationsAreEnough) {
  Bbs bbs(test::join(areas(5)));
  test::FaultyPlatform heap;
  heap.allow_allocations(2);
  const auto r = bbs.run_in_process(heap);
  EXPECT_EQ(r.status, cfgsync::kExitWritten);
  EXPECT_EQ(r.out, kCreating);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(bbs.written_table(), table({board(1), board(2), board(3), board(4), board(5)}));
}

// Two area files that differ only in case (the sweep has the rest of the
// names in any case): nothing is read, and no config file is made.
TEST(Cfgsync, AmbiguousAreaFileMakesNoConfigFile) {
  WENDMARK_SKIP_UNLESS_POSIX("two case variants of one name");
  Bbs bbs({});
  std::filesystem::rename(bbs.dir / kAreasFile, bbs.dir / "messages.ra");
  bbs.put("Messages.RA", Bytes{});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, cfgsync::kExitFailed);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, test::ambiguous(kAreasFile, {"Messages.RA", "messages.ra"}));
  EXPECT_FALSE(bbs.exists(kConfigFile));
}

}  // namespace
}  // namespace wm
