#include "core/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;

TEST(File, ShortReadIsZeroFilledAndCounted) {
  DataDir dir;
  const test::InDir here(dir);
  dir.write("F", Bytes{1, 2, 3, 4, 5});
  File f = File::open(native_platform(), "F", OpenMode::kRead);
  ASSERT_TRUE(f.is_open());
  EXPECT_EQ(f.length(), 5u);
  std::array<std::uint8_t, 3> rec;
  EXPECT_EQ(f.read(rec), 3u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{1, 2, 3}));
  rec.fill(0xAA);
  EXPECT_EQ(f.read(rec), 2u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{4, 5, 0}));
  rec.fill(0xAA);
  EXPECT_EQ(f.read(rec), 0u);
  EXPECT_EQ(rec, (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(File, ModesCreateAndCutOnlyWhenAsked) {
  DataDir dir;
  const test::InDir here(dir);
  EXPECT_FALSE(File::open(native_platform(), "NONE", OpenMode::kRead).is_open());
  EXPECT_FALSE(File::open(native_platform(), "NONE", OpenMode::kUpdate).is_open());
  EXPECT_FALSE(dir.exists("NONE"));

  dir.write("F", Bytes{9, 9, 9, 9});
  {
    File f = File::open(native_platform(), "F", OpenMode::kUpdate);
    ASSERT_TRUE(f.is_open());
    ASSERT_TRUE(f.seek(1));
    const std::uint8_t two[] = {7, 7};
    ASSERT_TRUE(f.write(two));
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(dir.read("F"), (Bytes{9, 7, 7, 9}));

  // kCreate cuts nothing at the open: the new bytes go over the old ones,
  // and close() cuts the file where they end.
  File g = File::open(native_platform(), "F", OpenMode::kCreate);
  ASSERT_TRUE(g.is_open());
  EXPECT_EQ(g.length(), 4u);
  const std::uint8_t five[] = {5};
  ASSERT_TRUE(g.write(five));
  EXPECT_EQ(dir.read("F"), (Bytes{9, 7, 7, 9})) << "buffered until the close";
  ASSERT_TRUE(g.close());
  EXPECT_EQ(dir.read("F"), (Bytes{5}));

  File h = File::open(native_platform(), "F", OpenMode::kCreate);
  ASSERT_TRUE(h.close());
  EXPECT_TRUE(dir.read("F").empty()) << "nothing written is a new length of 0";
}

// A name beyond a path's usual length (Windows' MAX_PATH, 260) is neither
// cut nor refused: the file made under its temporary name takes that
// name, and each call by name reaches it.
TEST(File, LongNamesReachTheirFile) {
  DataDir dir;
  const test::InDir here(dir);
  const std::string folders = std::string(100, 'D') + "/" + std::string(100, 'E') + "/";
  std::filesystem::create_directories(dir / folders);
  const std::string name = folders + std::string(90, 'N') + ".BBS";
  {
    File f = File::open(native_platform(), name, OpenMode::kCreate, true);
    ASSERT_TRUE(f.is_open());
    const std::uint8_t three[] = {1, 2, 3};
    ASSERT_TRUE(f.write(three));
    ASSERT_TRUE(f.close());
  }
  EXPECT_EQ(dir.read(name), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / folders),
                          std::filesystem::directory_iterator()),
            1)
      << "the temporary is gone";
  FileStatus st;
  int error = 0;
  ASSERT_TRUE(native_platform().status(name, st, error)) << error;
  EXPECT_EQ(st.size, 3u);
  File again = File::open(native_platform(), name, OpenMode::kRead);
  EXPECT_EQ(again.length(), 3u);
}

// Reads run ahead of the position and writes lag behind it; switching from
// one to the other must still land each byte where the position says.
TEST(File, ReadsAndWritesMeetAtThePosition) {
  DataDir dir;
  const test::InDir here(dir);
  dir.write("F", Bytes{1, 2, 3, 4, 5, 6});
  File f = File::open(native_platform(), "F", OpenMode::kUpdate);
  std::array<std::uint8_t, 2> two;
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
  const test::InDir here(dir);
  Bytes content(200 * 1000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7);
  {
    File out = File::open(native_platform(), "F", OpenMode::kCreate);
    // Small writes, then one larger than the buffer, then small ones.
    std::size_t at = 0;
    for (const std::size_t n :
         {std::size_t{187}, std::size_t{3}, std::size_t{150000}, std::size_t{49810}}) {
      ASSERT_TRUE(out.write(std::span(content).subspan(at, n)));
      at += n;
    }
    ASSERT_TRUE(out.close());
  }
  ASSERT_EQ(dir.read("F"), content);
  File in = File::open(native_platform(), "F", OpenMode::kRead);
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
  const test::InDir here(dir);
  File f = File::open(native_platform(), "F", OpenMode::kCreate);
  ASSERT_TRUE(f.seek(4));
  const std::uint8_t one[] = {5};
  ASSERT_TRUE(f.write(one));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(dir.read("F"), (Bytes{0, 0, 0, 0, 5}));
}

// Only regular files are data files; whatever else stands under the name is
// refused at once, without blocking on it (a FIFO no one writes to would
// block an ordinary open for reading for ever).
TEST(File, OnlyRegularFilesOpen) {
  DataDir dir;
  const test::InDir here(dir);
  enum Make { kDirectory, kFifo, kLinkToDevZero, kDevice };
  struct Case {
    std::string name;
    Make make;
    FileKind kind;
  };
  const Case kCases[] = {
      {"D", kDirectory, FileKind::kDirectory},
      {"P", kFifo, FileKind::kFifo},
      {"Z", kLinkToDevZero, FileKind::kCharDevice},
      {test::device_path(), kDevice, FileKind::kCharDevice},
  };
  for (const auto& c : kCases) {
    if ((c.make == kFifo || c.make == kLinkToDevZero) &&
        test::skip_row_unless_posix(c.name + ", a FIFO or a link to /dev/zero")) {
      continue;
    }
    switch (c.make) {
      case kDirectory: std::filesystem::create_directory(dir / c.name); break;
      case kFifo: dir.make_fifo(c.name); break;
      case kLinkToDevZero: dir.symlink(c.name, "/dev/zero"); break;
      case kDevice: break;
    }
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate, OpenMode::kCreate}) {
      const File f = File::open(native_platform(), c.name, mode);
      EXPECT_FALSE(f.is_open()) << c.name;
      EXPECT_EQ(f.failure().kind, c.kind) << c.name;
      EXPECT_FALSE(f.cannot_open()) << c.name;
    }
  }
  const File missing = File::open(native_platform(), "NONE", OpenMode::kRead);
  EXPECT_TRUE(missing.cannot_open());
  EXPECT_EQ(missing.failure().error, ENOENT);
}

// Line ends and the DOS end-of-file byte are data like any other: nothing
// is added, dropped or stopped at, however the file is written and read.
TEST(File, EveryByteGoesThroughUnchanged) {
  const Bytes bytes{'\r', '\n', '\n', 0x1A, 'x', 0x00, '\r', 0x1A, 0xFF, '\n'};
  DataDir dir;
  const test::InDir here(dir);
  {
    File out = File::open(native_platform(), "F", OpenMode::kCreate);
    ASSERT_TRUE(out.write(bytes));
    ASSERT_TRUE(out.close());
  }
  EXPECT_EQ(dir.read("F"), bytes);
  File in = File::open(native_platform(), "F", OpenMode::kRead);
  EXPECT_EQ(in.length(), bytes.size());
  Bytes back(bytes.size() + 1, 0xAA);
  EXPECT_EQ(in.read(back), bytes.size());
  back.pop_back();
  EXPECT_EQ(back, bytes);
  std::array<std::uint8_t, 3> at_end;
  EXPECT_EQ(in.read_at(7, at_end), 3u);
  EXPECT_EQ(at_end, (std::array<std::uint8_t, 3>{0x1A, 0xFF, '\n'}));
}

// A positioned read may move the system's position (Windows does); the
// reads and writes around it still go on from where they were.
TEST(File, ReadAtLeavesThePositionAlone) {
  DataDir dir;
  const test::InDir here(dir);
  dir.write("F", Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  File f = File::open(native_platform(), "F", OpenMode::kUpdate);
  std::array<std::uint8_t, 2> two;
  ASSERT_EQ(f.read_at(6, two), 2u);
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{6, 7}));
  std::array<std::uint8_t, 3> three;
  ASSERT_EQ(f.read(three), 3u);
  EXPECT_EQ(three, (std::array<std::uint8_t, 3>{0, 1, 2}));
  ASSERT_EQ(f.read_at(8, two), 2u);
  const std::uint8_t mark[] = {0xEE};
  ASSERT_TRUE(f.write(mark));
  ASSERT_EQ(f.read(two), 2u);
  EXPECT_EQ(two, (std::array<std::uint8_t, 2>{4, 5}));
  ASSERT_TRUE(f.close());
  EXPECT_EQ(dir.read("F"), (Bytes{0, 1, 2, 0xEE, 4, 5, 6, 7, 8, 9}));
}

// `n` bytes counting up modulo `period`, so that a byte out of place shows.
Bytes pattern(std::size_t n, unsigned period) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i % period);
  return b;
}

// Records read in place and built in place: a view is the file's bytes,
// whole even where a record straddles the end of what one read brought,
// and short only at the end of the file; what is built in the buffer
// reaches the file where the position says. Both files are long enough
// that reads and writes go from the small window to the whole buffer.
TEST(File, RecordsInTheBuffer) {
  DataDir dir;
  const test::InDir here(dir);
  const std::size_t record = 1016;
  const std::size_t records = 8 * native_platform().file_buffer_size() / record;
  const Bytes content = pattern(records * record + 100, 251);
  dir.write("F", content);
  {
    File f = File::open(native_platform(), "F", OpenMode::kRead);
    for (std::size_t k = 0; k < records; ++k) {
      const auto view = f.next(record);
      ASSERT_EQ(view.size(), record) << k;
      ASSERT_TRUE(std::equal(view.begin(), view.end(), content.begin() + k * record)) << k;
    }
    EXPECT_EQ(f.next(record).size(), 100u);
    EXPECT_TRUE(f.next(record).empty());
    EXPECT_FALSE(f.failed());
  }
  {
    File f = File::open(native_platform(), "G", OpenMode::kCreate);
    for (std::size_t k = 0; k < 100000; ++k) {
      const auto room = f.append(3);
      ASSERT_EQ(room.size(), 3u);
      room[0] = static_cast<std::uint8_t>(k);
      room[1] = static_cast<std::uint8_t>(k >> 8);
      room[2] = 7;
    }
    ASSERT_TRUE(f.seek(1));
    const std::uint8_t mark[] = {0xEE};
    ASSERT_TRUE(f.write(mark));
    ASSERT_TRUE(f.close());
  }
  const Bytes g = dir.read("G");
  ASSERT_EQ(g.size(), 300000u);
  EXPECT_EQ(g[0], 0);
  EXPECT_EQ(g[1], 0xEE);
  EXPECT_EQ(g[3 * 70000 + 0], static_cast<std::uint8_t>(70000));
  EXPECT_EQ(g[3 * 70000 + 1], static_cast<std::uint8_t>(70000 >> 8));
  EXPECT_EQ(g[3 * 70000 + 2], 7);
}

// Records taken and built many at a time are those taken and built one at
// a time, whatever the most asked for, up to a file that ends in a piece
// of a record.
TEST(File, RecordsManyAtATime) {
  DataDir dir;
  const test::InDir here(dir);
  const std::size_t record = 187;
  const std::size_t records = 4 * native_platform().file_buffer_size() / record;
  const Bytes content = pattern(records * record + 50, 253);
  dir.write("F", content);
  for (const std::size_t most : {std::size_t{1}, std::size_t{7}, records}) {
    File in = File::open(native_platform(), "F", OpenMode::kRead);
    File out = File::open(native_platform(), "G", OpenMode::kCreate);
    std::size_t taken = 0;
    for (;;) {
      const auto some = in.next_records(record, most);
      if (some.size() < record) {
        EXPECT_EQ(some.size(), 50u) << most;
        break;
      }
      ASSERT_EQ(some.size() % record, 0u) << most;
      ASSERT_LE(some.size() / record, most);
      ASSERT_TRUE(std::equal(some.begin(), some.end(), content.begin() + taken)) << most;
      // Copied through rooms of as many records as the window has, which
      // may be fewer than were taken.
      for (std::size_t at = 0; at < some.size();) {
        const auto room = out.append_records(record, (some.size() - at) / record);
        ASSERT_FALSE(room.empty()) << most;
        std::copy_n(some.begin() + at, room.size(), room.begin());
        at += room.size();
      }
      taken += some.size();
    }
    EXPECT_EQ(taken, records * record) << most;
    EXPECT_FALSE(in.failed()) << most;
    ASSERT_TRUE(out.close()) << most;
    EXPECT_EQ(dir.read("G"), Bytes(content.begin(), content.end() - 50)) << most;
  }
}

}  // namespace
}  // namespace wm
