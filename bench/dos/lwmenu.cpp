// LWMENU OLD NEW: the least work that gives menuconv's result on an old
// menu file that is well formed: OLD read in blocks of 141 records
// (65,424 bytes) into a DOS memory block, the new records built in
// another and written in one write to NEW, created; the progress text,
// the same bytes, written in one write at the end. No more than 255
// records, the most a menu holds. Nothing is checked.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

constexpr std::uint16_t kOld = 464, kNew = 167;
constexpr std::uint16_t kPerRead = 141 * kOld;
constexpr std::uint16_t kText1 = 131, kByte = 268, kText2 = 276, kTail = 412;
constexpr std::uint16_t kText1Len = 75, kText2Len = 80;
constexpr std::uint16_t kMost = 255;  // records the new file's block holds
constexpr std::size_t kHeadRoom = 256;

char text[0x8000];
std::size_t used = 0;
char old_name[64], new_name[64];

void put(const char* t, std::size_t n) {
  std::memcpy(text + used, t, n);
  used += n;
}
void put(const char* t) { put(t, std::strlen(t)); }
void put_number(unsigned v) {
  char digits[8];
  std::size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) text[used++] = digits[--k];
}

// The bytes of `from` up to its first zero, at most `n`, then zeros to `n`.
void bounded(dos::Far2* to, const dos::Far* from, std::uint16_t n) {
  std::uint16_t i = 0;
  for (; i < n && from[i] != 0; ++i) to[i] = from[i];
  for (; i < n; ++i) to[i] = 0;
}

}  // namespace

int main(int, char**) {
  std::size_t length = 0;
  const char* tail = dos::command_tail(length);
  std::size_t at = 0;
  char* const names[] = {old_name, new_name};
  for (char* name : names) {
    while (at < length && tail[at] == ' ') ++at;
    std::size_t n = 0;
    while (at < length && tail[at] != ' ') name[n++] = tail[at++];
    name[n] = '\0';
  }

  const std::uint16_t records = dos::block(kPerRead);
  const std::uint16_t menu = dos::block(std::uint32_t{kMost} * kNew);
  dos::set_fs(records);
  dos::set_gs(menu);
  const dos::Far* in = nullptr;
  dos::Far2* out = nullptr;

  // The records' texts go after room for the lines before them, which
  // say the count, known at the end.
  used = kHeadRoom;
  const int old_file = dos::open_read(old_name);
  const int new_file = dos::create(new_name);
  unsigned k = 0;
  for (;;) {
    const std::uint16_t got = dos::far_read(old_file, records, kPerRead);
    for (std::uint16_t r = 0; r + kOld <= got; r += kOld) {
      put(" record #");
      put_number(++k);
      for (std::uint16_t i = kText1; i < kOld && in[r + i] != 0; ++i) {
        text[used++] = static_cast<char>(in[r + i]);
      }
      dos::Far2* m = out + (k - 1) * kNew;
      m[0] = in[r];
      for (std::uint16_t i = 1; i < 3; ++i) m[i] = in[r + i];
      for (std::uint16_t i = 0; i < 4; ++i) m[3 + i] = in[r + 9 + i];
      bounded(m + 7, in + r + kText1, kText1Len);
      m[7 + kText1Len] = 0;
      m[83] = in[r + kByte];
      bounded(m + 84, in + r + kText2, kText2Len);
      m[84 + kText2Len] = 0;
      m[165] = in[r + kTail];
      m[166] = in[r + kTail + 1];
    }
    if (got < kPerRead) break;
  }
  dos::close(old_file);
  dos::far_write(new_file, menu, static_cast<std::uint16_t>(k * kNew));
  dos::close(new_file);
  const std::size_t body = used;
  used = 0;
  put("\r\nLoading menu: ");
  put(old_name);
  put(" ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167\r\nWriting menu: ");
  put(new_name);
  put(" ... \r\nconverting ");
  put_number(k);
  put(" records ");
  const std::size_t head = used;
  std::memmove(text + kHeadRoom - head, text, head);
  dos::write(1, text + kHeadRoom - head, static_cast<std::uint16_t>(body - kHeadRoom + head));
  return 1;
}
