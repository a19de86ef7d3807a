#include "common/areas.h"

#include <gtest/gtest.h>

#include "common/heap.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;
using Area = test::Record<msgboard::kSize>;

Area area(std::uint8_t tag) { return Area().fill(tag); }

// Loads MESSAGES.RA holding `content` and checks each board against `expect`.
void expect_loaded(const Bytes& content, const std::vector<Bytes>& expect) {
  DataDir dir;
  dir.write(kAreasFile, content);
  File f = File::open(dir / kAreasFile, OpenMode::kRead);
  AreaTable table;
  ASSERT_EQ(load_areas(f, table), AreaLoad::kLoaded);
  for (int b = 0; b < kBoards; ++b) {
    ASSERT_TRUE(table[b]);
    const Bytes got(table[b]->begin(), table[b]->end());
    const Bytes want = b < static_cast<int>(expect.size()) ? expect[b] : Bytes(msgboard::kSize, 0);
    ASSERT_EQ(got, want) << "board " << b + 1;
  }
}

TEST(LoadAreas, EmptyFileIsAllZero) { expect_loaded({}, {}); }

TEST(LoadAreas, MissingBoardsAreZero) {
  std::vector<Area> recs;
  std::vector<Bytes> expect;
  for (int i = 0; i < 150; ++i) {
    recs.push_back(area(static_cast<std::uint8_t>(i + 1)));
    expect.push_back(recs.back());
  }
  expect_loaded(test::join(recs), expect);
}

TEST(LoadAreas, CutShortRecordIsZeroFilled) {
  Bytes content = area(0x11);
  content.insert(content.end(), 76, 0x22);  // a file of 300 bytes
  Bytes second(msgboard::kSize, 0);
  std::fill(second.begin(), second.begin() + 76, 0x22);
  expect_loaded(content, {area(0x11), second});
}

TEST(LoadAreas, RecordsPastTheTableAreNotRead) {
  std::vector<Area> recs(250, area(0x33));
  // Records 201 to 250 differ from those before them, so one that landed in the table would show
  // as 0x44.
  for (int i = 200; i < 250; ++i) recs[i] = area(0x44);
  expect_loaded(test::join(recs), std::vector<Bytes>(200, area(0x33)));
}

TEST(LoadAreas, AllocationFailureStopsTheLoad) {
  DataDir dir;
  dir.write(kAreasFile, {});
  File f = File::open(dir / kAreasFile, OpenMode::kRead);
  AreaTable table;
  heap_fail_after(7);
  const AreaLoad load = load_areas(f, table);
  heap_fail_reset();
  EXPECT_EQ(load, AreaLoad::kNoMemory);
  EXPECT_TRUE(table[6]);
  EXPECT_FALSE(table[7]);
}

}  // namespace
}  // namespace wm
