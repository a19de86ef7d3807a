/*
 * Builds test records by chaining setters, each of which overwrites what earlier ones left at its
 * offsets. A fill therefore comes first in a chain, and the fields follow it. The setters throw
 * when a field would pass the record's end. Finished records convert to Bytes, which board_table()
 * and config_with() assemble into larger pieces of a file.
 */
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
      .set8(msgheader::kMsgAttr, attr)
      .set8(msgheader::kBoard, board)
      .set_string(msgheader::kToName, to);
}

Info info(std::uint16_t low, std::uint16_t high, std::uint16_t total,
          const std::vector<std::pair<int, std::uint16_t>>& boards, std::uint8_t fill) {
  Info r;
  r.fill(fill)
      .set16(msginfo::kLowMsg, low)
      .set16(msginfo::kHighMsg, high)
      .set16(msginfo::kTotalMsgs, total);
  // The counts are not checked against `total`, so a file whose numbers disagree can be built. A
  // board given twice keeps its last count.
  for (const auto& [b, n] : boards) r.set16(msginfo::board_msgs(b), n);
  return r;
}

User user(const UserFields& f, std::uint8_t fill) {
  // In the order of the offsets: a text's zero byte may be the next
  // field's length byte, which that field then sets.
  return User()
      .fill(fill)
      .set_text(usersbbs::kName, f.name)
      .set_text(usersbbs::kLocation, f.location)
      .set_text(usersbbs::kAltName1, f.alt1)
      .set_text(usersbbs::kAltName2, f.alt2)
      .set16(usersbbs::kPwdValue, f.pwdvalue)
      .set_text(usersbbs::kDataPhone, f.data)
      .set_text(usersbbs::kVoicePhone, f.voice)
      .set_text(usersbbs::kPassword, f.password);
}

Area area(std::string_view name, std::uint8_t fill) {
  return Area().fill(fill).set_string(msgboard::kAreaName, name);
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

Bytes board_table(const std::vector<Board>& boards) {
  Bytes t = join(boards);
  // Pads a short list with zero records, and would cut one longer than the table.
  t.resize(cfgsync::config::kEnd - cfgsync::config::kBoardTable, 0);
  return t;
}

Bytes config_with(const std::optional<Bytes>& before, const Bytes& table) {
  Bytes c = before ? *before : Bytes(cfgsync::config::kHeadSize, 0);
  // The max only ever lengthens: a file that already goes past kEnd keeps its tail.
  c.resize(std::max<std::size_t>(c.size(), cfgsync::config::kEnd), 0);
  std::copy(table.begin(), table.end(), c.begin() + cfgsync::config::kBoardTable);
  return c;
}

}  // namespace wm::test
