/* Baseline: the least work that converts a menu file of 464-byte records
 * into one of 167-byte records, in plain C straight on the system calls,
 * linked statically: the old file read in blocks of 64 KiB, the new one
 * built in a block of 64 KiB written whole, and menuconv's progress text
 * (each record's first text among it) gathered in a block of 64 KiB. It
 * checks nothing that menuconv checks (what kind of file a name leads to,
 * links, a file that shrinks under the run, a new file made whole or not
 * at all) and its bytes are those of menuconv, so it marks the least
 * menuconv could spend.
 *
 * usage: bench_menuconv OLDMENU NEWMENU   (in the data directory)
 */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/write_all.h"

enum {
  kOld = 464,
  kOldWord = 1,
  kOldQuad = 9,
  kOldText1 = 131,
  kOldByte = 268,
  kOldText2 = 276,
  kOldTail = 412,
  kNew = 167,
  kText1Len = 75,
  kText2Len = 80,
  kPerRead = 141, /* 65,424 bytes of old records */
  kPerWrite = 392 /* 65,464 bytes of new records */
};

static unsigned char old_block[kPerRead * kOld];
static unsigned char new_block[kPerWrite * kNew];
static char text[65536];
static size_t text_used;

static int say(const char* s, size_t n) {
  while (n > 0) {
    if (text_used == sizeof text) {
      if (!write_all(1, text, text_used)) return 0;
      text_used = 0;
    }
    size_t room = sizeof text - text_used;
    if (room > n) room = n;
    memcpy(text + text_used, s, room);
    text_used += room;
    s += room;
    n -= room;
  }
  return 1;
}

static int say_text(const char* s) { return say(s, strlen(s)); }

static int say_number(unsigned long n) {
  char digits[24];
  char* p = digits + sizeof digits;
  do {
    *--p = (char)('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return say(p, (size_t)(digits + sizeof digits - p));
}

/* Up to the first zero of the `size` bytes, the rest of `to` zero. */
static void bounded_copy(const unsigned char* from, unsigned char* to, size_t size) {
  const unsigned char* zero = memchr(from, 0, size);
  const size_t n = zero != NULL ? (size_t)(zero - from) : size;
  memcpy(to, from, n);
  memset(to + n, 0, size - n);
}

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  struct stat st;
  const int old = open(argv[1], O_RDONLY);
  if (old < 0 || fstat(old, &st) != 0) return 1;
  const unsigned long records = (unsigned long)st.st_size / kOld;
  say_text("\r\nLoading menu: ");
  say_text(argv[1]);
  say_text(" ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167\r\nWriting menu: ");
  const int new_fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (new_fd < 0) return 1;
  say_text(argv[2]);
  say_text(" ... \r\nconverting ");
  say_number(records);
  say_text(" records ");

  unsigned long k = 0;
  size_t used = 0;
  while (k < records) {
    const size_t want = (records - k < kPerRead ? records - k : kPerRead) * kOld;
    size_t got = 0;
    while (got < want) {
      const ssize_t r = read(old, old_block + got, want - got);
      if (r <= 0) return 1;
      got += (size_t)r;
    }
    for (const unsigned char* in = old_block; in < old_block + want; in += kOld) {
      ++k;
      say_text(" record #");
      say_number(k);
      const unsigned char* text1 = in + kOldText1;
      const unsigned char* end = memchr(text1, 0, kOld - kOldText1);
      say((const char*)text1, end != NULL ? (size_t)(end - text1) : (size_t)(kOld - kOldText1));

      unsigned char* out = new_block + used;
      out[0] = in[0];
      memcpy(out + 1, in + kOldWord, 2);
      memcpy(out + 3, in + kOldQuad, 4);
      bounded_copy(in + kOldText1, out + 7, kText1Len);
      out[7 + kText1Len] = 0;
      out[83] = in[kOldByte];
      bounded_copy(in + kOldText2, out + 84, kText2Len);
      out[84 + kText2Len] = 0;
      memcpy(out + 165, in + kOldTail, 2);
      used += kNew;
      if (used == sizeof new_block) {
        if (!write_all(new_fd, new_block, used)) return 1;
        used = 0;
      }
    }
  }
  if (!write_all(new_fd, new_block, used) || close(new_fd) != 0) return 1;
  close(old);
  return write_all(1, text, text_used) ? 0 : 1;
}
