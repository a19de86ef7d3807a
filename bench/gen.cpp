// Writes the benchmark data sets under the directory given on the command
// line: for each size a directory with MSGHDR.BBS, USERS.BBS and MESSAGES.RA,
// and menu files in the large one. MSGIDX.BBS and MSGINFO.BBS are left to
// basefix, as on a real board. Output is the same on every run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "bench/datasets.h"
#include "core/file.h"
#include "formats/areas.h"
#include "formats/bytes.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "menuconv/menu_records.h"

namespace wm::bench {
namespace {

namespace ra2menu = menuconv::ra2menu;

// Stores `text` as a string[n] field at `offset`: length byte, characters,
// and the zero byte the zero-ended readers expect when there is room.
void set_text(std::span<std::uint8_t> record, std::size_t offset, std::size_t n,
              std::string_view text) {
  // A text longer than n is cut to its first n bytes, and the length byte holds the cut length: 20
  // characters into a field of 15 store 15.
  const std::size_t len = text.size() < n ? text.size() : n;
  record[offset] = static_cast<std::uint8_t>(len);
  for (std::size_t i = 0; i < len; ++i) {
    record[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
  }
  // A text that fills the field gets no zero byte, since offset + 1 + n is already the next field.
  if (len < n) record[offset + 1 + len] = 0;
}

// The format must take exactly one unsigned value. Text past 63 characters would be cut by
// snprintf.
std::string numbered(const char* format, std::uint32_t n) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(n));
  return text;
}

// Writes `count` records made by `make(n, record)` for n = 1..count.
template <std::size_t kSize, class Make>
bool write_records(const std::filesystem::path& path, std::uint32_t count, Make make) {
  const std::string name = path.string();
  File file = File::open(native_platform(), name, OpenMode::kCreate);
  if (!file.is_open()) return false;
  std::array<std::uint8_t, kSize> record;
  for (std::uint32_t n = 1; n <= count; ++n) {
    // The buffer is reused, so without this a short text would keep the end of a longer one from
    // the record before. The make functions also rely on it for the fields they leave unset.
    record.fill(0);
    make(n, record);
    if (!file.write(record)) return false;
  }
  // A count of 0 still creates the file, empty. A failure reported only at the close makes the
  // result false too.
  return file.close();
}

void make_header(std::uint32_t n, MsgHeader& h) {
  std::string to;
  if (to_reader(n)) {
    to = "BENCH READER";  // the scan ignores case
  } else if (to_reader_alt(n)) {
    to = kReaderAltName;
  } else {
    // The number runs from 2 to 60001 (n = 59999 gives 60001, n = 60000 gives 2), never 1, the
    // user record make_user gives the reader. The five-digit form matches the names made there.
    to = numbered("Member %05u", n % 60000 + 2);
  }
  // Mail to either of the reader's names takes its received mark from received(n); other mail is
  // marked on even n.
  const bool mine = to_reader(n) || to_reader_alt(n);
  h[msgheader::kMsgAttr] =
      (mine ? received(n) : n % 2 == 0) ? msgheader::kReceived : std::uint8_t{0};
  h[msgheader::kBoard] = board_of(n);
  set_text(h, msgheader::kToName, msgheader::kToNameLen, to);
}

void make_user(std::uint32_t n, UsersBbs& u) {
  if (n == 1) {
    set_text(u, usersbbs::kName, usersbbs::kNameLen, kReaderName);
    set_text(u, usersbbs::kAltName1, usersbbs::kNameLen, kReaderAltName);
  } else {
    set_text(u, usersbbs::kName, usersbbs::kNameLen, numbered("Member %05u", n));
  }
  set_text(u, usersbbs::kLocation, 25, numbered("Harbour %04u", n % 9000));
  set_text(u, usersbbs::kDataPhone, 15, numbered("555-01-%05u", n));
  set_text(u, usersbbs::kVoicePhone, 15, numbered("555-02-%05u", n));
  set_text(u, usersbbs::kPassword, usersbbs::kPasswordLen, numbered("pw%05u", n));
  // The cast keeps the low 16 bits: n = 2115 gives 65565, stored as 29.
  put16(&u[usersbbs::kPwdValue], static_cast<std::uint16_t>(n * 31));
}

void make_area(std::uint32_t n, MsgBoard& a) {
  set_text(a, msgboard::kAreaName, msgboard::kAreaNameLen, numbered("Bench area %03u", n));
  // Kinds cycle through 0 to 3, so one area in four has kind 2, which lwsync.cpp turns into 3.
  a[msgboard::kAreaKind] = static_cast<std::uint8_t>(n % 4);
  a[msgboard::kAreaSetting] = static_cast<std::uint8_t>(n);
  // The low byte of n * 5 varies the bits lwsync.cpp tests, 0x02 and 0x08: area 1 gives 5 with
  // both clear, area 2 gives 10 with both set.
  a[msgboard::kAreaFlags] = static_cast<std::uint8_t>(n * 5);
  put16(&a[msgboard::kAreaWord1], static_cast<std::uint16_t>(n));
  put16(&a[msgboard::kAreaWord2], static_cast<std::uint16_t>(n + 1000));
  put16(&a[msgboard::kAreaWord3], static_cast<std::uint16_t>(n + 2000));
}

void make_menu_item(std::uint32_t n, menuconv::Ra2Menu& m) {
  m[ra2menu::kCode] = static_cast<std::uint8_t>(n);
  put16(&m[ra2menu::kWord], static_cast<std::uint16_t>(n));
  put16(&m[ra2menu::kQuad], static_cast<std::uint16_t>(n * 3));
  put16(&m[ra2menu::kQuad + 2], static_cast<std::uint16_t>(n));
  m[ra2menu::kByte] = static_cast<std::uint8_t>(n * 7);
  const std::string text1 = numbered("Option %04u: 50%% off in the file area", n);
  const std::string text2 = numbered("Second line of option %04u", n);
  // These texts have no length byte. They end at the zero left by the fill in write_records, which
  // is where the memchr in bench/menuconv.c stops.
  for (std::size_t i = 0; i < text1.size(); ++i) {
    m[ra2menu::kText1 + i] = static_cast<std::uint8_t>(text1[i]);
  }
  for (std::size_t i = 0; i < text2.size(); ++i) {
    m[ra2menu::kText2 + i] = static_cast<std::uint8_t>(text2[i]);
  }
  m[ra2menu::kTail] = 0x1F;
  m[ra2menu::kTail + 1] = 0x4E;
}

bool generate(const std::filesystem::path& root) {
  for (const DataSet& set : kDataSets) {
    const std::filesystem::path dir = root / set.dir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // The error_code overload reports failure here instead of throwing; a directory that already
    // exists is no error.
    if (ec) return false;
    if (!write_records<msgheader::kSize>(dir / kMsgHdrFile, set.messages, make_header) ||
        !write_records<usersbbs::kSize>(dir / kUsersFile, set.users, make_user) ||
        !write_records<msgboard::kSize>(dir / kAreasFile, set.areas, make_area)) {
      return false;
    }
  }
  // The menus come after the loop above because nothing here creates kFull.dir: it has to be the
  // directory of one of kDataSets.
  for (const MenuFile& menu : kMenus) {
    if (!write_records<ra2menu::kSize>(root / kFull.dir / menu.old_name, menu.records,
                                       make_menu_item)) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace wm::bench

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bench_gen DIR\n";
    return 2;
  }
  if (!wm::bench::generate(argv[1])) {
    std::cerr << "bench_gen: cannot write the data sets under " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
