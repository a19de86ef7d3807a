/* Baseline: the least work that rebuilds MSGIDX.BBS and MSGINFO.BBS from
 * MSGHDR.BBS, in plain C straight on the system calls: the headers read in
 * blocks of 64 KiB, the index built in a block of 64 KiB written whole, the
 * info record written once, and the banner basefix prints. It checks
 * nothing that basefix checks (names in another case, two names for one
 * file, what kind of file a name leads to, a file that shrinks under the
 * run) and its bytes are those of basefix, so it marks the least basefix
 * could spend.
 *
 * usage: bench_rebuild   (in the data directory)
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/write_all.h"

enum {
  kHeader = 187,
  kHeaderBoard = 26,
  kIndex = 3,
  kInfo = 406,
  kInfoBoards = 6, /* 200 words, board b's at 6 + 2 (b - 1) */
  kBoards = 200,
  kMaxMessages = 65535,
  kPerRead = 350,   /* 65,450 bytes of headers */
  kPerWrite = 21845 /* 65,535 bytes of index */
};

static unsigned char headers[kPerRead * kHeader];
static unsigned char index_block[kPerWrite * kIndex];
static unsigned char info[kInfo];
static unsigned short per_board[kBoards + 1];

static void put16(unsigned char* p, unsigned v) {
  p[0] = (unsigned char)(v & 0xFF);
  p[1] = (unsigned char)(v >> 8);
}

int main(void) {
  static const char kBanner[] = "\r\n\xE5 Rebuilding Wendmark Message Index File";
  struct stat st;
  const int hdr = open("MSGHDR.BBS", O_RDONLY);
  if (hdr < 0 || fstat(hdr, &st) != 0) return 1;
  const unsigned long n = (unsigned long)st.st_size / kHeader;
  if (n > kMaxMessages) return 1;
  if (!write_all(1, kBanner, sizeof kBanner - 1)) return 1;

  const int idx = open("MSGIDX.BBS", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (idx < 0) return 1;
  unsigned long k = 0;
  size_t used = 0;
  while (k < n) {
    size_t want = (n - k < kPerRead ? n - k : kPerRead) * kHeader;
    size_t got = 0;
    while (got < want) {
      const ssize_t r = read(hdr, headers + got, want - got);
      if (r <= 0) return 1;
      got += (size_t)r;
    }
    for (const unsigned char* h = headers; h < headers + want; h += kHeader) {
      const unsigned char board = h[kHeaderBoard];
      ++k;
      ++per_board[board <= kBoards ? board : 0];
      index_block[used] = (unsigned char)(k & 0xFF);
      index_block[used + 1] = (unsigned char)(k >> 8);
      index_block[used + 2] = board;
      used += kIndex;
      if (used == sizeof index_block) {
        if (!write_all(idx, index_block, used)) return 1;
        used = 0;
      }
    }
  }
  if (!write_all(idx, index_block, used) || close(idx) != 0) return 1;

  put16(info, 1);
  put16(info + 2, (unsigned)n);
  put16(info + 4, (unsigned)n);
  for (int b = 1; b <= kBoards; ++b) put16(info + kInfoBoards + 2 * (b - 1), per_board[b]);
  const int inf = open("MSGINFO.BBS", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (inf < 0 || !write_all(inf, info, kInfo) || close(inf) != 0) return 1;
  return close(hdr) == 0 ? 0 : 1;
}
