// cfgsync over a damaged MESSAGES.RA, or a CONFIG.BBS of any length or in
// the way.
#include <gtest/gtest.h>

#include <cerrno>

#include "formats/areas.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;
using test::operator+;
using test::Area;
using test::Board;
using test::board_table;
using test::slice;

// The bytes of CONFIG.BBS before the board table; cfgsync keeps them and replaces what follows.
constexpr std::size_t kHead = 1911;
// 200 boards of 39 bytes, 7800 in all, which with the head makes a file of 9711 bytes.
constexpr std::size_t kTable = 200 * 39;
const std::string kUpdating = test::cfgsync::updating();
const std::string kCreating = test::cfgsync::creating();

// MSGBOARD bytes 52-73 hold 00 to 15 hex in every area of the fixture.
const std::string kCarriedIn = [] {
  // Each byte holds its own distance from byte 52, so a value in the output tells where it was
  // taken from.
  std::string s;
  for (char c = 0; c < 22; ++c) s += c;
  return s;
}();
// The length must be given, since the text starts with a zero byte. Of the 22 bytes 18 arrive,
// partly in another order: 0A and 0B follow 05 and come again after 09, while 06, 07, 0C, 0D, 12
// and 13 are dropped.
const std::string kCarriedOut(
    "\x00\x01\x02\x03\x04\x05\x0A\x0B\x08\x09\x0A\x0B\x14\x15\x0E\x0F\x10\x11", 18);

Area area(const std::string& name, std::uint8_t kind, std::uint8_t flags, bool lengths255) {
  Area a;
  // The fill has to come first, as it covers the whole record. Bytes not set afterwards stay 0x33,
  // which shows up wherever one is copied.
  a.fill(0x33).set8(45, kind).set8(47, flags).set_bytes(52, kCarriedIn);
  set_text(a, msgboard::kAreaName, name, lengths255);
  return a;
}

Bytes areas(bool lengths255) {
  return test::join(
      std::vector{area("General", 2, 0x0A, lengths255), area("Local", 1, 0x02, lengths255)});
}

Board board(const std::string& name, std::uint8_t kind, std::uint8_t bit1, std::uint8_t bit3) {
  // The name takes bytes 0 to 16, its length first. The 18 carried bytes start at 21 and end at
  // 38, the last of the record.
  return Board()
      .set_string(0, name)
      .set8(17, kind)
      .set8(18, 0x33)
      .set8(19, bit1)
      .set8(20, bit3)
      .set_bytes(21, kCarriedOut);
}

TEST(CfgsyncSweep, EveryFileDamagedEveryWay) {
  const Bytes config = noise(kHead + kTable);
  const Program cfgsync{"cfgsync",
                        {},
                        {{kAreasFile, areas(false)}, {"CONFIG.BBS", config}},
                        {{kAreasFile, areas(true)}},
                        // Areas read from CONFIG.BBS, or the board table written into MESSAGES.RA.
                        {{kAreasFile, "CONFIG.BBS"}, {"CONFIG.BBS", kAreasFile}}};
  const std::string same = test::same_file("cfgsync", kAreasFile, "CONFIG.BBS", "nothing written");
  const Bytes sound = board_table({board("General", 3, 1, 1), board("Local", 1, 1, 0)});
  const Bytes head = slice(config, 0, kHead);
  const auto holds = [](const Bytes& b) {
    return std::map<std::string, std::optional<Bytes>>{{"CONFIG.BBS", b}};
  };
  const auto over_head = [&](const Bytes& board_table) { return holds(head + board_table); };
  Board ff;
  ff.set8(0, 16).set_bytes(1, std::string(16, '\xFF')).set_bytes(17, std::string(22, '\xFF'));
  ff.set8(19, 1).set8(20, 1);
  // The length byte capped at 16 takes the zero byte and what follows it.
  Board general_255 = board("General", 3, 1, 1);
  general_255.set8(0, 16).set_bytes(8, std::string("\0\x33\x33\x33\x33\x33\x33\x33\x33", 9));
  Board local_255 = board("Local", 1, 1, 0);
  local_255.set8(0, 16).set_bytes(6, std::string("\0", 1) + std::string(10, '\x33'));

  const auto part = [](std::size_t size) {
    return part_record("cfgsync", kAreasFile, size, msgboard::kSize, Piece::kPadded);
  };
  const auto short_head = [](std::size_t size) {
    return test::short_head("cfgsync", "CONFIG.BBS", size, kHead);
  };
  const std::vector<Row> rows = {
      {kAreasFile, D::kMissing, 0, "", cant_open("cfgsync", kAreasFile, ENOENT)},
      {kAreasFile, D::kEmpty, 1, kUpdating, "", over_head(board_table({}))},
      // One byte that no field holds: board 1 is as empty as the rest.
      {kAreasFile, D::kOneByte, 1, kUpdating, part(1), over_head(board_table({}))},
      {kAreasFile, D::kShort, 1, kUpdating, part(447), over_head(sound)},
      {kAreasFile, D::kOver, 1, kUpdating, part(449), over_head(sound)},
      {kAreasFile, D::kAllFF, 1, kUpdating, "", over_head(board_table({ff, ff}))},
      {kAreasFile, D::kLengths255, 1, kUpdating, "",
       over_head(board_table({general_255, local_255}))},
      {kAreasFile, D::kDirectory, 0, "", not_regular("cfgsync", kAreasFile, "a directory")},
      {kAreasFile, D::kReadOnly, 0, "", cant_open("cfgsync", kAreasFile, EACCES)},
      {kAreasFile, D::kFifo, 0, "", not_regular("cfgsync", kAreasFile, "a FIFO")},
      {kAreasFile, D::kDevZero, 0, "", not_regular("cfgsync", kAreasFile, "a character device")},
      // The areas are read from CONFIG.BBS, 9711 bytes, before it is refused.
      {kAreasFile, D::kLinkToOther, 0, "", part(kHead + kTable) + same},
      {kAreasFile, D::kHardLinkToOther, 0, "", part(kHead + kTable) + same},

      {"CONFIG.BBS", D::kMissing, 1, kCreating, "", holds(Bytes(kHead, 0) + sound)},
      // A head that falls short keeps what it has; the gap reads as zeros.
      {"CONFIG.BBS", D::kEmpty, 1, kUpdating, short_head(0), holds(Bytes(kHead, 0) + sound)},
      {"CONFIG.BBS", D::kOneByte, 1, kUpdating, short_head(1),
       holds(slice(config, 0, 1) + Bytes(kHead - 1, 0) + sound)},
      {"CONFIG.BBS", D::kShort, 1, kUpdating, "", over_head(sound)},
      {"CONFIG.BBS", D::kOver, 1, kUpdating, "", holds(head + sound + Bytes{0x5A})},
      {"CONFIG.BBS", D::kAllFF, 1, kUpdating, "", holds(Bytes(kHead, 0xFF) + sound)},
      {"CONFIG.BBS", D::kDirectory, 0, "", not_regular("cfgsync", "CONFIG.BBS", "a directory")},
      {"CONFIG.BBS", D::kReadOnly, 0, "", cant_open("cfgsync", "CONFIG.BBS", EACCES)},
      {"CONFIG.BBS", D::kDevFull, 0, "",
       not_regular("cfgsync", "CONFIG.BBS", "a character device")},
      {"CONFIG.BBS", D::kFifo, 0, "", not_regular("cfgsync", "CONFIG.BBS", "a FIFO")},
      {"CONFIG.BBS", D::kDevZero, 0, "",
       not_regular("cfgsync", "CONFIG.BBS", "a character device")},
      {"CONFIG.BBS", D::kLinkToOther, 0, "", same},
      {"CONFIG.BBS", D::kHardLinkToOther, 0, "", same},

      // Copied from DOS: found in any case, and written in place; two
      // cases are not guessed between, and no third name is made.
      {kAreasFile, D::kLowerCase, 1, kUpdating, "", over_head(sound)},
      {kAreasFile, D::kMixedCase, 1, kUpdating, "", over_head(sound)},
      {kAreasFile, D::kTwoCases, 0, "", two_cases(kAreasFile)},
      {kAreasFile, D::kCaseTwin, 1, kUpdating, "", over_head(sound)},
      {"CONFIG.BBS", D::kLowerCase, 1, kUpdating, "", over_head(sound)},
      {"CONFIG.BBS", D::kMixedCase, 1, kUpdating, "", over_head(sound)},
      {"CONFIG.BBS", D::kTwoCases, 0, "", two_cases("CONFIG.BBS")},
      {"CONFIG.BBS", D::kCaseTwin, 1, kUpdating, "", over_head(sound)},
  };
  run_rows(cfgsync, rows);
}

}  // namespace
}  // namespace wm::sweep
