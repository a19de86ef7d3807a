// Record images of every layout the programs read or write, built by field,
// and the few whole files tests compare against.
//
// Offsets and sizes are written out here from the layouts in
// docs/formats.md rather than taken from the programs' layout headers, so
// that a wrong constant there moves the program's reads but not the test
// data, and shows as a failure.
//
// Nothing here needs GoogleTest: the fuzz targets use it too.
#ifndef WENDMARK_TESTS_SUPPORT_RECORDS_H_
#define WENDMARK_TESTS_SUPPORT_RECORDS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/bytes.h"

namespace wm::test {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view s);
std::string to_string(const Bytes& b);

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `n` bytes that differ from their neighbours and are never 0x00 or 0xFF,
// so a moved, zeroed or filled byte shows.
Bytes noise(std::size_t n, std::uint8_t seed = 1);

// The bytes of `b` from `from` to `to`.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to);

// A record image of N bytes, all zero until its fields are set by offset.
template <std::size_t N>
class Record {
 public:
  Record& set8(std::size_t off, std::uint8_t v) {
    check(off, 1);
    bytes_[off] = v;
    return *this;
  }
  Record& set16(std::size_t off, std::uint16_t v) {
    check(off, 2);
    put16(&bytes_[off], v);
    return *this;
  }
  // A string[N] field: the length byte, then the characters (no terminator).
  Record& set_string(std::size_t off, std::string_view text) {
    check(off, 1 + text.size());
    bytes_[off] = static_cast<std::uint8_t>(text.size());
    return set_bytes(off + 1, text);
  }
  // A text as the BBS writes one shorter than its field: the length byte,
  // the characters and a zero byte, for the readers that end a text there.
  Record& set_text(std::size_t off, std::string_view text) {
    set_string(off, text);
    return off + 1 + text.size() < N ? set8(off + 1 + text.size(), 0) : *this;
  }
  Record& set_bytes(std::size_t off, std::string_view raw) {
    check(off, raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      bytes_[off + i] = static_cast<std::uint8_t>(raw[i]);
    }
    return *this;
  }
  Record& fill(std::uint8_t v) {
    bytes_.fill(v);
    return *this;
  }
  std::uint8_t operator[](std::size_t off) const { return bytes_.at(off); }
  const std::array<std::uint8_t, N>& bytes() const { return bytes_; }
  operator Bytes() const { return Bytes(bytes_.begin(), bytes_.end()); }
  friend bool operator==(const Record& r, const Bytes& b) {
    return std::equal(r.bytes_.begin(), r.bytes_.end(), b.begin(), b.end());
  }

 private:
  static void check(std::size_t off, std::size_t len) {
    if (off + len > N) throw std::out_of_range("field past the record");
  }
  std::array<std::uint8_t, N> bytes_{};
};

// The records back to back, as a file holds them.
template <std::size_t N>
Bytes join(const std::vector<Record<N>>& records) {
  Bytes out;
  for (const auto& r : records) out.insert(out.end(), r.bytes().begin(), r.bytes().end());
  return out;
}

// What the builders put in the bytes no reader interprets, unless told
// otherwise: a line that depended on them would show.
constexpr std::uint8_t kNoise = 0x5A;

// ---- The message base -------------------------------------------------------

using Header = Record<187>;
using Info = Record<406>;

// A message to `to` on `board`; the addressee's characters are followed by
// `fill` as the rest is, so only the length byte ends them.
Header header(std::uint8_t board, std::string_view to = "Someone", std::uint8_t attr = 0,
              std::uint8_t fill = kNoise);

// MSGINFO.BBS: the range, the total and the count of each board given as
// (board, count); every other byte `fill`, zero as basefix writes it.
Info info(std::uint16_t low, std::uint16_t high, std::uint16_t total,
          const std::vector<std::pair<int, std::uint16_t>>& boards = {}, std::uint8_t fill = 0);

// ---- The user file ------------------------------------------------------------

using User = Record<1016>;

struct UserFields {
  std::string name = "";
  std::string location = "";
  std::string alt1 = "";
  std::string alt2 = "";
  std::string data = "";   // the data phone
  std::string voice = "";  // the voice phone
  std::string password = "";
  std::uint16_t pwdvalue = 0;
};

// Every text as the BBS writes it (Record::set_text); every other byte
// `fill`.
User user(const UserFields& fields, std::uint8_t fill = kNoise);

// ---- The area file ------------------------------------------------------------

using Area = Record<224>;

// An area named `name` (no zero byte after it); every other byte `fill`.
Area area(std::string_view name, std::uint8_t fill = kNoise);

// ---- Menu files -----------------------------------------------------------------

using OldMenu = Record<464>;
using NewMenu = Record<167>;

// An RA2MENU record with its texts placed raw from bytes 131 and 276 (a
// text's zero byte is part of it); the bytes carried are set to values of
// their own, those not carried to noise.
OldMenu old_menu(std::string_view text1, std::string_view text2);

// The MENU record menuconv makes of old_menu(): the carried bytes, and each
// text as given followed by zeros up to its field's end.
NewMenu new_menu(std::string_view text1, std::string_view text2);

// ---- CONFIG.BBS -----------------------------------------------------------------

using Board = Record<39>;

// The board table of 200 records: `boards` first, zero records after them.
Bytes board_table(const std::vector<Board>& boards);

// CONFIG.BBS as cfgsync leaves it: `before` (an empty head where there was
// no file), lengthened with zeros to reach past the board table, and the
// board table `table` at its place.
Bytes config_with(const std::optional<Bytes>& before, const Bytes& table);

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_RECORDS_H_
