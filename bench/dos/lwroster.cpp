// LWROSTER: the least work that gives roster's result, run without a
// pattern, on a USERS.BBS that is well formed: its banner on standard
// error, USERS.BBS read 16 records (16,256 bytes) at a time, every user's
// line built in a DOS memory block and written out about 32 KiB at a
// time, and the closing count. No size, kind or case of name is checked.
#include <cstddef>
#include <cstdint>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

constexpr std::uint16_t kRecord = 1016;
constexpr std::uint16_t kPerRead = 16 * kRecord;
constexpr std::uint16_t kLocation = 36, kDataPhone = 387, kVoicePhone = 403;
constexpr std::uint16_t kTermChars = 34, kPhone = 12, kNameWidth = 20;
// A line is at most 2 + 34 + 34 + 12 + 2 + 12 + 2 bytes.
constexpr std::uint16_t kOutSize = 0x8000, kLineMax = 98;

constexpr char kBanner[] =
    "\r\nRoster for Wendmark 80a release\r\nFrom the Wendmark sysop utilities project\r\n";

const dos::Far* in = nullptr;
dos::Far2* out = nullptr;
std::uint16_t used = 0;

// The text at `from`, at most `max` bytes, up to a zero, then blanks to
// `width`.
void field(std::uint16_t from, std::uint16_t max, std::uint16_t width) {
  std::uint16_t n = 0;
  for (; n < max && in[from + n] != 0; ++n) out[used + n] = in[from + n];
  for (; n < width; ++n) out[used + n] = ' ';
  used += n;
}

void two(char a, char b) {
  out[used] = static_cast<std::uint8_t>(a);
  out[used + 1] = static_cast<std::uint8_t>(b);
  used += 2;
}

void text(const char* t) {
  while (*t != '\0') out[used++] = static_cast<std::uint8_t>(*t++);
}

}  // namespace

int main(int, char**) {
  dos::write(2, kBanner, sizeof kBanner - 1);
  const std::uint16_t records = dos::block(kPerRead);
  const std::uint16_t lines = dos::block(kOutSize);
  dos::set_fs(records);
  dos::set_gs(lines);

  const int h = dos::open_read("USERS.BBS");
  std::uint32_t count = 0;
  for (;;) {
    const std::uint16_t got = dos::far_read(h, records, kPerRead);
    for (std::uint16_t r = 0; r + kRecord <= got; r += kRecord) {
      two('\r', '\n');
      const std::uint8_t name = in[r];
      const std::uint8_t location = in[r + kLocation];
      field(r + 1, name < kTermChars ? name : kTermChars, kNameWidth);
      field(r + kLocation + 1, location < kTermChars ? location : kTermChars, kNameWidth);
      field(r + kDataPhone + 1, kPhone, kPhone);
      two(' ', ' ');
      field(r + kVoicePhone + 1, kPhone, kPhone);
      two(' ', ' ');
      ++count;
      if (used > kOutSize - kLineMax) {
        dos::far_write(1, lines, used);
        used = 0;
      }
    }
    if (got < kPerRead) break;
  }
  dos::close(h);

  if (count == 0) {
    text("\r\nNo users found");
  } else {
    text("\r\nFound ");
    char digits[10];
    std::size_t k = 0;
    for (std::uint32_t v = count; v != 0; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
    while (k > 0) out[used++] = static_cast<std::uint8_t>(digits[--k]);
    text(" users in user database");
  }
  dos::far_write(1, lines, used);
  return count < 255 ? static_cast<int>(count) : 255;
}
