/* Baseline: the least work that carries MESSAGES.RA's areas into the board
 * table of CONFIG.BBS, in plain C straight on the system calls, linked
 * statically: MESSAGES.RA read whole in one call, the 200 board records
 * built in one block and written at byte 1911 in one call, and the line
 * cfgsync prints. It checks nothing that cfgsync checks (names in another
 * case, what kind of file a name leads to, links, the sizes of the files)
 * and its bytes are those of cfgsync, so it marks the least cfgsync could
 * spend.
 *
 * usage: bench_cfgsync   (in the data directory)
 */
#include <fcntl.h>
#include <unistd.h>

#include "bench/write_all.h"

enum {
  kAreas = 200,
  kArea = 224,
  kAreaName = 4,
  kAreaKind = 45,
  kAreaSetting = 46,
  kAreaFlags = 47,
  kAreaWord1 = 52,
  kAreaWord2 = 62,
  kAreaWord3 = 72,
  kBoard = 39,
  kBoardNameLen = 16,
  kBoardWord1 = 21,
  kBoardWord2 = 27,
  kBoardWord3 = 33,
  kBoardTable = 1911
};

static unsigned char areas[kAreas * kArea];
static unsigned char boards[kAreas * kBoard];

int main(void) {
  static const char kUpdating[] = "\r\nUpdating message information in CONFIG.BBS . . .";
  static const char kCreating[] = "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .";
  const int ra = open("MESSAGES.RA", O_RDONLY);
  if (ra < 0) return 1;
  /* Areas past the end of a short file stay zero, as in cfgsync. */
  size_t got = 0;
  while (got < sizeof areas) {
    const ssize_t r = read(ra, areas + got, sizeof areas - got);
    if (r < 0) return 1;
    if (r == 0) break;
    got += (size_t)r;
  }
  close(ra);

  for (int n = 0; n < kAreas; ++n) {
    const unsigned char* a = areas + n * kArea;
    unsigned char* b = boards + n * kBoard;
    const unsigned len = a[kAreaName] < kBoardNameLen ? a[kAreaName] : kBoardNameLen;
    b[0] = (unsigned char)len;
    for (unsigned i = 0; i < len; ++i) b[1 + i] = a[kAreaName + 1 + i];
    b[17] = a[kAreaKind] == 2 ? 3 : a[kAreaKind];
    b[18] = a[kAreaSetting];
    b[19] = (a[kAreaFlags] & 0x02) != 0;
    b[20] = (a[kAreaFlags] & 0x08) != 0;
    for (int i = 0; i < kBoard - kBoardWord1; ++i) b[kBoardWord1 + i] = a[kAreaWord1 + i];
    b[kBoardWord2] = a[kAreaWord2];
    b[kBoardWord2 + 1] = a[kAreaWord2 + 1];
    b[kBoardWord3] = a[kAreaWord3];
    b[kBoardWord3 + 1] = a[kAreaWord3 + 1];
  }

  /* A new file's head is the hole before the table, which reads as zeros. */
  const char* said = kUpdating;
  size_t said_size = sizeof kUpdating - 1;
  int cfg = open("CONFIG.BBS", O_WRONLY);
  if (cfg < 0) {
    cfg = open("CONFIG.BBS", O_WRONLY | O_CREAT | O_EXCL, 0666);
    said = kCreating;
    said_size = sizeof kCreating - 1;
  }
  if (cfg < 0) return 1;
  if (pwrite(cfg, boards, sizeof boards, kBoardTable) != (ssize_t)sizeof boards) return 1;
  if (close(cfg) != 0) return 1;
  return write_all(1, said, said_size) ? 0 : 1;
}
