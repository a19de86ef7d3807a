/*
 * Checks load_areas() by writing an areas file, loading it into both an AreaTable and an
 * AreaNames, and comparing each board with the bytes expected. Most cases go through
 * expect_loaded() and differ in the file's length: empty, short of boards, cut inside a record, or
 * longer than the table. The last one withholds memory instead and looks at the error.
 */
#include "core/area_table.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/support.h"

namespace wm {
namespace {

using test::Area;  // 224 bytes, the areaname field at 4
using test::Bytes;
using test::DataDir;

Area area(std::uint8_t tag) { return Area().fill(tag); }

// Loads MESSAGES.RA holding `content`, whole records and names alone, and
// checks each board against `expect`.
void expect_loaded(const Bytes& content, const std::vector<Bytes>& expect) {
  DataDir dir;
  const test::InDir here(dir);
  dir.write(kAreasFile, content);
  AreaTable table(native_platform());
  AreaNames names(native_platform());
  int error = 0;
  File f = File::open(native_platform(), kAreasFile, OpenMode::kRead);
  ASSERT_EQ(load_areas(f, table, error), AreaLoad::kLoaded);
  // Opened again because the first load has moved the position of f; g starts at the first record.
  File g = File::open(native_platform(), kAreasFile, OpenMode::kRead);
  ASSERT_EQ(load_areas(g, names, error), AreaLoad::kLoaded);
  for (std::size_t b = 0; b < kBoards; ++b) {
    const MsgBoard record = table.get(b);
    const Bytes got(record.begin(), record.end());
    // Boards past the end of expect must be 224 zero bytes, so a test lists just the boards its
    // file holds.
    const Bytes want = b < expect.size() ? expect[b] : Bytes(224, 0);
    ASSERT_EQ(got, want) << "board " << b + 1;
    const auto name = names.get(b);
    ASSERT_EQ(Bytes(name.begin(), name.end()),
              Bytes(want.begin() + 4, want.begin() + 4 + name.size()))
        << "board " << b + 1 << "'s name";
  }
}

TEST(LoadAreas, EmptyFileIsAllZero) { expect_loaded({}, {}); }

TEST(LoadAreas, MissingBoardsAreZero) {
  std::vector<Area> recs;
  std::vector<Bytes> expect;
  for (int i = 0; i < 150; ++i) {
    // Tags run from 1 to 150, never 0, so a loaded record cannot pass for a missing one.
    recs.push_back(area(static_cast<std::uint8_t>(i + 1)));
    expect.push_back(recs.back());
  }
  expect_loaded(test::join(recs), expect);
}

TEST(LoadAreas, CutShortRecordIsZeroFilled) {
  Bytes content = area(0x11);
  content.insert(content.end(), 76, 0x22);  // a file of 300 bytes
  Bytes second(224, 0);
  std::fill(second.begin(), second.begin() + 76, 0x22);
  expect_loaded(content, {area(0x11), second});
}

TEST(LoadAreas, RecordCutShortInItsName) {
  Bytes content = area(0x11);
  // Ten bytes are the 4 ahead of the name and the first 6 of the name itself; what follows must be
  // zero in both tables.
  content.insert(content.end(), 10, 0x22);
  Bytes second(224, 0);
  std::fill(second.begin(), second.begin() + 10, 0x22);
  expect_loaded(content, {area(0x11), second});
}

TEST(LoadAreas, RecordsPastTheTableAreNotRead) {
  std::vector<Area> recs(250, area(0x33));
  for (int i = 200; i < 250; ++i) recs[i] = area(0x44);
  expect_loaded(test::join(recs), std::vector<Bytes>(200, area(0x33)));
}

TEST(LoadAreas, NoTableNoLoad) {
  DataDir dir;
  const test::InDir here(dir);
  dir.write(kAreasFile, {});
  test::FaultyPlatform heap;
  // Set before the table is made, so the limit holds wherever the table asks for its memory. A
  // File's buffer is not counted in it.
  heap.allow_allocations(0);
  File f = File::open(heap, kAreasFile, OpenMode::kRead);
  AreaTable table(heap);
  int error = 0;
  EXPECT_EQ(load_areas(f, table, error), AreaLoad::kNoMemory);
  EXPECT_EQ(error, ENOMEM);
}

}  // namespace
}  // namespace wm
