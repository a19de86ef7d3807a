// LWFIX: the least work that gives basefix's result on a base that is well
// formed: its banner, MSGHDR.BBS read in blocks of 87 headers (16,269
// bytes, the most whole headers in 16 KiB), MSGIDX.BBS written in blocks of
// 16,383 bytes (5,461 records) and MSGINFO.BBS in one write, both blocks
// DOS memory blocks outside the program's segment. Nothing is checked: no
// name in another case, no second name for a file, no size.
#include <cstddef>
#include <cstdint>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

constexpr std::uint16_t kHeader = 187, kBoardByte = 26;
constexpr std::uint16_t kPerRead = 87 * kHeader;
constexpr std::uint16_t kPerWrite = 5461 * 3;
constexpr std::size_t kInfo = 406;
constexpr int kBoards = 200;

constexpr char kBanner[] = "\r\n\xE5 Rebuilding Wendmark Message Index File";

std::uint16_t per_board[256];
std::uint8_t info[kInfo];

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

int main(int, char**) {
  dos::write(1, kBanner, sizeof kBanner - 1);
  const std::uint16_t headers = dos::block(kPerRead);
  const std::uint16_t index = dos::block(kPerWrite);
  dos::set_fs(headers);
  dos::set_gs(index);
  const auto* h = static_cast<const dos::Far*>(nullptr);
  auto* x = static_cast<dos::Far2*>(nullptr);

  const int hdr = dos::open_read("MSGHDR.BBS");
  const int idx = dos::create("MSGIDX.BBS");
  std::uint16_t k = 0;
  std::uint16_t used = 0;
  for (;;) {
    const std::uint16_t got = dos::far_read(hdr, headers, kPerRead);
    for (std::uint16_t at = kBoardByte; at < got; at += kHeader) {
      const std::uint8_t board = h[at];
      ++per_board[board];
      ++k;
      x[used] = static_cast<std::uint8_t>(k);
      x[used + 1] = static_cast<std::uint8_t>(k >> 8);
      x[used + 2] = board;
      used += 3;
      if (used == kPerWrite) {
        dos::far_write(idx, index, used);
        used = 0;
      }
    }
    if (got < kPerRead) break;
  }
  if (used > 0) dos::far_write(idx, index, used);  // a write of 0 bytes cuts the file there
  dos::close(idx);
  dos::close(hdr);

  put16(info, 1);
  put16(info + 2, k);
  put16(info + 4, k);
  for (int b = 1; b <= kBoards; ++b) put16(info + 6 + 2 * (b - 1), per_board[b]);
  const int inf = dos::create("MSGINFO.BBS");
  dos::write(inf, info, kInfo);
  dos::close(inf);
  return 1;
}
