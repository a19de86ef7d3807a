// LWSYNC: the least work that gives cfgsync's result on a MESSAGES.RA of
// 200 areas and a CONFIG.BBS that is there: MESSAGES.RA read whole, in one
// read, into a DOS memory block; the 200 board records built and written
// at their place in CONFIG.BBS in one write; the line cfgsync prints.
// Nothing is checked.
#include <cstddef>
#include <cstdint>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

constexpr std::uint16_t kArea = 224, kBoard = 39, kBoards = 200, kBoardTable = 1911;
constexpr std::uint16_t kAreaName = 4, kAreaKind = 45, kAreaSetting = 46, kAreaFlags = 47;
constexpr std::uint16_t kAreaWord1 = 52, kAreaWord2 = 62, kAreaWord3 = 72;
constexpr std::uint16_t kNameMax = 16;

constexpr char kUpdating[] = "\r\nUpdating message information in CONFIG.BBS . . .";

std::uint8_t boards[kBoards * kBoard];

}  // namespace

int main(int, char**) {
  const std::uint16_t areas = dos::block(std::uint32_t{kBoards} * kArea);
  dos::set_fs(areas);
  const dos::Far* a = nullptr;
  int h = dos::open_read("MESSAGES.RA");
  dos::far_read(h, areas, kBoards * kArea);
  dos::close(h);

  for (std::uint16_t n = 0; n < kBoards; ++n, a += kArea) {
    std::uint8_t* b = boards + n * kBoard;
    const std::uint8_t len = a[kAreaName] < kNameMax ? a[kAreaName] : kNameMax;
    b[0] = len;
    for (std::uint8_t i = 0; i < len; ++i) b[1 + i] = a[kAreaName + 1 + i];
    const std::uint8_t kind = a[kAreaKind];
    b[17] = kind == 2 ? 3 : kind;
    b[18] = a[kAreaSetting];
    b[19] = (a[kAreaFlags] & 0x02) != 0 ? 1 : 0;
    b[20] = (a[kAreaFlags] & 0x08) != 0 ? 1 : 0;
    for (std::uint16_t i = 0; i < 18; ++i) b[21 + i] = a[kAreaWord1 + i];
    b[27] = a[kAreaWord2];
    b[28] = a[kAreaWord2 + 1];
    b[33] = a[kAreaWord3];
    b[34] = a[kAreaWord3 + 1];
  }

  dos::write(1, kUpdating, sizeof kUpdating - 1);
  h = dos::open_write("CONFIG.BBS");
  dos::seek(h, kBoardTable);
  dos::write(h, boards, sizeof boards);
  dos::close(h);
  return 1;
}
