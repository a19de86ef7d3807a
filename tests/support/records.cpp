#include "tests/support/records.h"

#include <algorithm>

namespace wm::test {

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes noise(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  // The remainder is 0 to 252, so the bytes are 1 to 253. Seed 1 gives 2, 9, 16 and so on, and the
  // pattern repeats after 253 bytes.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 253 + 1);
  return b;
}

// `to` is not included: 2 and 5 give bytes 2, 3 and 4. Needs from <= to <= b.size(), which is not
// checked.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

Header header(std::uint8_t board, std::string_view to, std::uint8_t attr, std::uint8_t fill) {
  return Header()
      .fill(fill)
      .set8(24, attr)       // msgattr
      .set8(26, board)      // board
      .set_string(42, to);  // toname, string[35]
}

Info info(std::uint16_t low, std::uint16_t high, std::uint16_t total,
          const std::vector<std::pair<int, std::uint16_t>>& boards, std::uint8_t fill) {
  Info r;
  r.fill(fill).set16(0, low).set16(2, high).set16(4, total);
  for (const auto& [b, n] : boards) r.set16(6 + 2 * static_cast<std::size_t>(b - 1), n);
  return r;
}

User user(const UserFields& f, std::uint8_t fill) {
  // In the order of the offsets: a text's zero byte may be the next
  // field's length byte, which that field then sets.
  return User()
      .fill(fill)
      .set_text(0, f.name)         // string[35]
      .set_text(36, f.location)    // string[25]
      .set_text(62, f.alt1)        // length byte, then a zero-ended text
      .set_text(266, f.alt2)       // likewise
      .set16(383, f.pwdvalue)      // word
      .set_text(387, f.data)       // string[15]
      .set_text(403, f.voice)      // string[15]
      .set_text(916, f.password);  // string[15]
}

Area area(std::string_view name, std::uint8_t fill) {
  return Area().fill(fill).set_string(4, name);  // areaname, string[40]
}

// The texts go in last and are bounded only by the record's end: a text1 longer than 137 bytes
// would overwrite the value at 268.
OldMenu old_menu(std::string_view text1, std::string_view text2) {
  return OldMenu()
      .fill(0xEE)
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(9, "\x44\x55\x66\x77")
      .set8(268, 0x88)
      .set_bytes(412, "\x1F\x4E")
      .set_bytes(131, text1)
      .set_bytes(276, text2);
}

// Carries the values of old_menu() to their new places: 9 to 3, 268 to 83 and 412 to 165. There is
// no fill, so bytes after a text stay zero. text1 has 76 bytes before the next value, text2 has
// 81.
NewMenu new_menu(std::string_view text1, std::string_view text2) {
  return NewMenu()
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(3, "\x44\x55\x66\x77")
      .set_bytes(7, text1)
      .set8(83, 0x88)
      .set_bytes(84, text2)
      .set_bytes(165, "\x1F\x4E");
}

// CONFIG.BBS: a head of 1911 bytes, then 200 boards of 39 bytes, to byte
// 9711.
Bytes board_table(const std::vector<Board>& boards) {
  Bytes t = join(boards);
  t.resize(200 * 39, 0);
  return t;
}

Bytes config_with(const std::optional<Bytes>& before, const Bytes& table) {
  Bytes c = before ? *before : Bytes(1911, 0);
  c.resize(std::max<std::size_t>(c.size(), 9711), 0);
  std::copy(table.begin(), table.end(), c.begin() + 1911);
  return c;
}

}  // namespace wm::test
