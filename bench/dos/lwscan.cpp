// LWSCAN NAME...: the least work that gives postscan's result on a base
// that is well formed. The user's record of USERS.BBS read a record at a
// time, the first 6 bytes of MSGINFO.BBS, MESSAGES.RA read whole into a
// DOS memory block, then one 187-byte read per message, in order; the
// progress text postscan prints, the same bytes, written in 512-byte
// blocks, and its report. No file is checked for size, kind or case of
// name, and a short read is taken for the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bench/dos/calls.h"

namespace {

namespace dos = wm::bench::dos;

constexpr std::size_t kHeader = 187, kAttr = 24, kBoardByte = 26, kToName = 42, kToLen = 35;
constexpr std::uint8_t kReceived = 0x10;
constexpr std::size_t kUser = 1016, kAlt1 = 62, kAlt2 = 266, kUserRun = 35;
constexpr std::size_t kArea = 224, kAreaName = 4;
constexpr std::uint16_t kBoards = 200, kLimit = 99;

char out_buffer[512];
std::size_t used = 0;

void flush() {
  dos::write(1, out_buffer, static_cast<std::uint16_t>(used));
  used = 0;
}
// Copies as much as fits and flushes the moment the block is full, so used is below 512 whenever a
// call starts: with 500 held, 20 more bytes go as 12, a flush, then 8.
void put(const char* text, std::size_t n) {
  while (n > 0) {
    std::size_t k = sizeof out_buffer - used;
    if (k > n) k = n;
    std::memcpy(out_buffer + used, text, k);
    used += k;
    text += k;
    n -= k;
    if (used == sizeof out_buffer) flush();
  }
}
void put(const char* text) { put(text, std::strlen(text)); }
// Digits are stored from the end of the array backwards, so they come out in order without
// reversing; 0 still gives one digit. width must not exceed 8.
void put_number(unsigned v, std::size_t width = 0) {
  char digits[8];
  std::size_t k = 0;
  do {
    digits[sizeof digits - ++k] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k < width) digits[sizeof digits - ++k] = ' ';
  put(digits + sizeof digits - k, k);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool same(const char* a, std::size_t an, const char* b, std::size_t bn) {
  if (an != bn) return false;
  for (std::size_t i = 0; i < an; ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}
std::size_t run_of(const std::uint8_t* text, std::size_t max) {
  const void* zero = std::memchr(text, 0, max);
  return zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text)
                         : max;
}

char typed[128];
std::size_t typed_size = 0;
char names[3][kUserRun];
std::size_t name_sizes[3];
std::size_t name_count = 0;
std::uint8_t user[kUser];
std::uint8_t header[kHeader];
std::uint16_t counts[kBoards];
std::uint16_t numbers[kBoards][kLimit];

void add_name(const char* text, std::size_t n) {
  std::memcpy(names[name_count], text, n);
  name_sizes[name_count++] = n;
}

}  // namespace

int main(int, char**) {
  std::size_t length = 0;
  const char* tail = dos::command_tail(length);
  // Words are joined by single blanks and blanks at either end are dropped, so extra blanks
  // between Bench and Reader do not spoil the comparison.
  for (std::size_t at = 0; at < length;) {
    while (at < length && tail[at] == ' ') ++at;
    if (at == length) break;
    if (typed_size > 0) typed[typed_size++] = ' ';
    while (at < length && tail[at] != ' ') typed[typed_size++] = tail[at++];
  }

  int h = dos::open_read("USERS.BBS");
  bool found = false;
  // A match ends the loop before another read, leaving that user's record in place for the names
  // taken below.
  while (!found && dos::read(h, user, kUser) == kUser) {
    found = same(reinterpret_cast<const char*>(user + 1), run_of(user + 1, kUserRun), typed,
                 typed_size);
  }
  dos::close(h);
  if (found) {
    constexpr std::size_t kFields[] = {0, kAlt1, kAlt2};
    for (const std::size_t field : kFields) {
      // An empty field is left out, since a zero-length name would equal the recipient of every
      // message that has none.
      const std::size_t n = run_of(user + field + 1, kUserRun);
      if (n > 0) add_name(reinterpret_cast<const char*>(user + field + 1), n);
    }
  } else {
    put("Can't find user ");
    put(typed, typed_size);
    put("\n");
    add_name(typed, typed_size);
  }

  std::uint16_t info[3];
  h = dos::open_read("MSGINFO.BBS");
  dos::read(h, info, sizeof info);
  dos::close(h);
  const std::uint16_t lowmsg = info[0], highmsg = info[1], totalmsgs = info[2];

  const std::uint16_t areas = dos::block(kBoards * kArea);
  h = dos::open_read("MESSAGES.RA");
  const std::size_t area_count = dos::far_read(h, areas, kBoards * kArea) / kArea;
  dos::close(h);
  dos::set_fs(areas);
  const dos::Far* area = nullptr;

  put("\r\nChecking ");
  put_number(totalmsgs);
  put(" messages for new mail addressed to you ...\r\n");
  put("   0%");
  h = dos::open_read("MSGHDR.BBS");
  // Message n lies at (n - 1) * 187, so the reads start in step with n. A lowmsg of 0 needs no
  // seek: the loop skips number 0 without reading, and number 1 takes the first record.
  if (lowmsg > 1) dos::seek(h, (lowmsg - 1u) * std::uint32_t{kHeader});
  const std::uint16_t tenth = totalmsgs / 10;
  char figure[8] = {'\b', '\b', '\b', '\b', ' ', ' ', '0', '%'};
  unsigned shown = 0;
  unsigned total = 0;
  // n is 32 bits wide: a 16-bit counter would wrap after a highmsg of 65535 and never end the
  // loop.
  for (std::uint32_t n = lowmsg; n <= highmsg; ++n) {
    // Moves in steps of ten: with 1000 messages tenth is 100 and number 250 gives 20. Under ten
    // messages it stays 0; numbers far above the count are held to the three digits figure has.
    unsigned value = tenth == 0 ? 0 : static_cast<std::uint16_t>(n) / tenth * 10u;
    if (value > 999) value = 999;
    if (value != shown) {
      shown = value;
      figure[4] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
      figure[5] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
      figure[6] = static_cast<char>('0' + value % 10);
    }
    put(figure, sizeof figure);
    if (n == 0 || dos::read(h, header, kHeader) != kHeader) continue;
    if ((header[kAttr] & kReceived) != 0) continue;
    std::uint8_t* to = header + kToName;
    // The text ends at its length byte or at 34 characters, whichever is less, unless a zero comes
    // sooner: a length of 5 puts the zero in to[6], and the one in to[35] bounds longer texts.
    to[kToLen] = 0;
    if (to[0] < kToLen) to[1 + to[0]] = 0;
    const std::size_t to_size = run_of(to + 1, kToLen);
    bool addressed = false;
    for (std::size_t i = 0; i < name_count && !addressed; ++i) {
      addressed = same(reinterpret_cast<const char*>(to + 1), to_size, names[i], name_sizes[i]);
    }
    const std::uint8_t board = header[kBoardByte];
    if (!addressed || board < 1 || board > kBoards) continue;
    std::uint16_t& count = counts[board - 1];
    // A board's hundredth message is neither listed nor added to total, so the sum reported equals
    // the count of numbers printed.
    if (count < kLimit) {
      numbers[board - 1][count++] = static_cast<std::uint16_t>(n);
      ++total;
    }
  }
  dos::close(h);
  put("\b\b\b\b100%");

  if (total == 0) {
    put("\r\nNo new mail found addressed to you ...\r\n");
    flush();
    return 0;
  }
  put("\r\n\nYou have ");
  put_number(total);
  put(" messages waiting in the following areas:\r\n"
      "\r\nMessage Board     Message Numbers\r\n"
      "----------------- ------------------------------------");
  for (std::size_t b = 0; b < kBoards; ++b) {
    if (counts[b] == 0) continue;
    // A board beyond the records read counts as unnamed, so nothing past them is taken from the
    // block.
    const std::uint8_t size = b < area_count ? area[b * kArea + kAreaName] : 0;
    if (size != 0) {
      char name[39];
      std::size_t n = 0;
      for (const std::size_t max = size < 39 ? size : 39; n < max; ++n) {
        name[n] = static_cast<char>(area[b * kArea + kAreaName + 1 + n]);
        if (name[n] == '\0') break;
      }
      put("\r\n");
      put(name, n);
      // Fourteen columns, three blanks and the one before the first number bring the numbers under
      // their heading; longer names push them right.
      for (; n < 14; ++n) put(" ", 1);
      put("   ");
    } else {
      put("\r\n(Unknown area)   ");
    }
    for (std::uint16_t i = 0; i < counts[b]; ++i) {
      put(i == 0 ? " " : ", ");
      put_number(numbers[b][i]);
    }
  }
  flush();
  // An exit status is one byte: 256 would come back as 0, the status for no mail.
  return total < 255 ? static_cast<int>(total) : 255;
}
