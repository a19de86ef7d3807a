/*
 * Runs File against real files: a test lays down bytes with DataDir, works on them through File,
 * closes it and compares what DataDir reads back. The close has to come before the read-back,
 * because File keeps written bytes in a buffer and an earlier look could miss them.
 */
#include "common/file.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;

TEST(File, ShortReadIsZeroFilledAndCounted) {
  DataDir dir;
  dir.write("F", Bytes{1, 2, 3, 4, 5});
  File f = File::open(dir / "F", OpenMode::kRead);
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.length(), 5u);
  std::array<std::uint8_t, 3> rec;
  EXPECT_EQ(f.read(rec), 3u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{1, 2, 3}));
  // The fill leaves no zero in rec, so the zero expected below can come from nowhere but read().
  // The five bytes come back as 3, then 2, then 0.
  rec.fill(0xAA);
  EXPECT_EQ(f.read(rec), 2u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{4, 5, 0}));
  rec.fill(0xAA);
  EXPECT_EQ(f.read(rec), 0u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(File, ModesCreateAndTruncateOnlyWhenAsked) {
  DataDir dir;
  EXPECT_FALSE(File::open(dir / "NONE", OpenMode::kRead).is_open());
  EXPECT_FALSE(File::open(dir / "NONE", OpenMode::kUpdate).is_open());
  EXPECT_FALSE(dir.exists("NONE"));

  dir.write("F", Bytes{9, 9, 9, 9});
  {
    File f = File::open(dir / "F", OpenMode::kUpdate);
    ASSERT_TRUE(f.is_open());
    // kUpdate keeps what is not written over: two bytes at offset 1 turn 9 9 9 9 into 9 7 7 9.
    ASSERT_TRUE(f.seek(1));
    const std::uint8_t two[] = {7, 7};
    ASSERT_TRUE(f.write(two));
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(dir.read("F"), (Bytes{9, 7, 7, 9}));

  File g = File::open(dir / "F", OpenMode::kCreate);
  ASSERT_TRUE(g.is_open());
  EXPECT_EQ(g.length(), 0u);
  ASSERT_TRUE(g.close());
  EXPECT_TRUE(dir.read("F").empty());
}

// Reads run ahead of the position and writes lag behind it; switching from
// one to the other must still land each byte where the position says.
TEST(File, ReadsAndWritesMeetAtThePosition) {
  DataDir dir;
  dir.write("F", Bytes{1, 2, 3, 4, 5, 6});
  File f = File::open(dir / "F", OpenMode::kUpdate);
  std::array<std::uint8_t, 2> two;
  // Leaves the position at 2 even if the buffer already holds more, so the write must go to
  // offsets 2 and 3 and the next read must start at 4.
  ASSERT_EQ(f.read(two), 2u);
  const std::uint8_t mark[] = {9, 9};
  ASSERT_TRUE(f.write(mark));
  ASSERT_EQ(f.read(two), 2u);
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{5, 6}));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(dir.read("F"), (Bytes{1, 2, 9, 9, 5, 6}));
}

TEST(File, LargeRecordsCrossTheBuffer) {
  DataDir dir;
  Bytes content(200 * 1000);
  // Since 7 is odd, the pattern repeats after 256 bytes and no sooner, so a piece that lands off
  // by a distance other than a multiple of 256 breaks the comparison.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  {
    File out = File::open(dir / "F", OpenMode::kCreate);
    // Small writes, then one larger than the buffer, then small ones.
    std::size_t at = 0;
    // The sizes add up to 200000, the whole of content, as do those of the reads below; a changed
    // size must be made up for in another.
    for (const std::size_t n : {std::size_t{187}, std::size_t{3}, std::size_t{150000}, std::size_t{49810}}) {
      ASSERT_TRUE(out.write(std::span(content).subspan(at, n)));
      at += n;
    }
    ASSERT_TRUE(out.close());
  }
  ASSERT_EQ(dir.read("F"), content);
  File in = File::open(dir / "F", OpenMode::kRead);
  Bytes back(content.size());
  std::size_t at = 0;
  for (const std::size_t n : {std::size_t{1016}, std::size_t{100000}, std::size_t{98984}}) {
    ASSERT_EQ(in.read(std::span(back).subspan(at, n)), n);
    at += n;
  }
  EXPECT_EQ(back, content);
}

TEST(File, SeekPastTheEndLeavesAGap) {
  DataDir dir;
  File f = File::open(dir / "F", OpenMode::kCreate);
  // The file is still empty, so offsets 0 to 3 are never written and must read as zeros.
  ASSERT_TRUE(f.seek(4));
  const std::uint8_t one[] = {5};
  ASSERT_TRUE(f.write(one));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(dir.read("F"), (Bytes{0, 0, 0, 0, 5}));
}

TEST(File, DirectoryIsRefused) {
  DataDir dir;
  std::filesystem::create_directory(dir / "D");
  EXPECT_FALSE(File::open(dir / "D", OpenMode::kRead).is_open());
  EXPECT_FALSE(File::open(dir / "D", OpenMode::kUpdate).is_open());
}

TEST(File, FullDiskShowsAtClose) {
  // On Linux this device opens but refuses writes for want of space, which shows when close()
  // sends the buffer out.
  File f = File::open("/dev/full", OpenMode::kCreate);
  ASSERT_TRUE(f.is_open());
  const std::uint8_t rec[3] = {1, 0, 5};
  EXPECT_TRUE(f.write(rec)) << "buffered: the write itself is accepted";
  EXPECT_FALSE(f.close());
  EXPECT_FALSE(f.is_open());
}

}  // namespace
}  // namespace wm
