#include "tools/samplebbs.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "core/file.h"
#include "formats/areas.h"
#include "formats/bytes.h"
#include "formats/msgbase.h"
#include "formats/pstring.h"
#include "formats/users.h"
#include "menuconv/menu_records.h"

namespace wm::sample {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores `text` as a string[max] field at `off`: the length byte, then the
// characters. The rest of the field stays zero, so each text is followed by
// the zero byte the BBS's readers expect.
template <std::size_t N>
void put_string(std::array<std::uint8_t, N>& rec, std::size_t off, std::string_view text,
                std::size_t max) {
  if (text.size() > max || off + 1 + max > N) {
    throw std::length_error("sample text does not fit its field");
  }
  rec[off] = static_cast<std::uint8_t>(text.size());
  std::memcpy(&rec[off + 1], text.data(), text.size());
}

// A zero-ended text with no length byte.
template <std::size_t N>
void put_text(std::array<std::uint8_t, N>& rec, std::size_t off, std::string_view text,
              std::size_t max) {
  if (text.size() >= max || off + max > N) {
    throw std::length_error("sample text does not fit its field");
  }
  std::memcpy(&rec[off], text.data(), text.size());
}

template <std::size_t N>
void append(Bytes& file, const std::array<std::uint8_t, N>& rec) {
  file.insert(file.end(), rec.begin(), rec.end());
}

// ---- MESSAGES.RA ----------------------------------------------------------

struct Area {
  const char* name;
  std::uint8_t kind;
  std::uint8_t setting;
  std::uint8_t flags;
};

// Board n is entry n - 1. Board 8 is left without a name, so postscan shows
// its mail as an unknown area; board 4's name is longer than the 16
// characters cfgsync keeps and the 14 postscan's column holds; board 12's
// kind 2 is the one cfgsync rewrites. Boards 7 and 11 have accented names
// in code page 437 ("Café Olé", "Música y Trackers").
constexpr std::array<Area, kAreas> kAreaTable = {{
    {"General Chat", 0, 0, 0x02},
    {"Sysop Corner", 0, 1, 0x0A},
    {"Programming Help", 0, 0, 0x02},
    {"Retro Hardware Swap Meet", 0, 0, 0x00},
    {"Modem Talk", 1, 0, 0x08},
    {"Door Games", 0, 2, 0x02},
    {"Caf\x82 Ol\x82", 0, 0, 0x00},
    {"", 0, 0, 0x00},
    {"File Announcements", 0, 3, 0x08},
    {"Ham Radio", 1, 0, 0x02},
    {"M\xA3sica y Trackers", 0, 0, 0x0A},
    {"Netmail", 2, 4, 0x02},
}};

Bytes make_areas() {
  Bytes file;
  for (int b = 1; b <= kAreas; ++b) {
    const Area& a = kAreaTable[b - 1];
    MsgBoard rec{};
    put_string(rec, msgboard::kAreaName, a.name, msgboard::kAreaNameLen);
    rec[msgboard::kAreaKind] = a.kind;
    rec[msgboard::kAreaSetting] = a.setting;
    rec[msgboard::kAreaFlags] = a.flags;
    put16(&rec[msgboard::kAreaWord1], static_cast<std::uint16_t>(10 * b));
    put16(&rec[msgboard::kAreaWord2], static_cast<std::uint16_t>(b % 3 == 0 ? 100 : 20));
    put16(&rec[msgboard::kAreaWord3], static_cast<std::uint16_t>(b));
    append(file, rec);
  }
  return file;
}

// ---- USERS.BBS ------------------------------------------------------------

// Users 0 to 2 are the demo's and get only the mail planned for them. The
// accented names and towns are in code page 437, the hex escapes split off
// from the letters after them: Jürgen Müller, Renée Fauchère, Åsa Öberg,
// Iñigo Peña; Bärenholt, Saint-Élan.
// clang-format off
constexpr std::array<const char*, kUsers> kNames = {
    "Ada Lanternby",    "Bram Tollwick",    kAccentedUser,      "Dov Quillhaven",
    "Esme Fogwhistle",  "Finn Hollowmere",  "Greta Inkwell",    "Hale Kettleby",
    "Iris Mossbank",    "Jory Emberly",     "Kit Thistlewood",  "Lark Pebbleton",
    "Mira Saltcombe",   "Ned Wrenfield",    "Ren\x82" "e Fauch\x8A" "re", "Pim Larkspur",
    "Quinn Ashcombe",   "Rhea Brindlewood", "Sol Tinderbox",    "Tess Harrowgate",
    "\x8F" "sa \x99" "berg", "Vim Coppergill", "Wren Oddington",  "Xan Millhollow",
    "Yara Stonebrook",  "Zed Cobblewick",   "Alma Nettlefold",  "Bo Ravenquill",
    "Cato Glimmerton",  "I\xA4igo Pe\xA4" "a", "Eli Puddingstone", "Fay Lumberjay",
    "Gus Marrowby",     "Hedy Quartermoss", "Ivo Bellwhistle",  "Juno Crinkleford",
};
// clang-format on

constexpr std::array<const char*, 12> kTowns = {
    "Port Ember",    "Millbrook Falls", "B\x84renholt",  "Saltmarsh Quay",
    "Cinder Hill",   "Northwick Bay",   "Glenharrow",    "Oakridge Junction",
    "Lower Fennick", "Thornby Wold",    "Saint-\x90lan", "Mossbank Cross",
};

// Every third user has a handle as first alternate name.
constexpr std::array<const char*, 12> kHandles = {
    kMailUserAlias, "Night Owl", "ByteRider", "Modem Mage", "Pixel",  "Tinker",
    "Old Salt",     "Starlight", "Lurker",    "Kilobaud",   "Packet", "Ansi Artist",
};

constexpr std::array<const char*, 12> kWords = {
    "ember",  "quill",  "marrow", "fog",  "wren", "moss",
    "tinder", "pebble", "salt",   "dusk", "fern", "cobble",
};

const char* alt_name1(int user) { return user % 3 == 0 ? kHandles[user / 3] : ""; }
const char* alt_name2(int user) {
  switch (user) {
    case 3: return "Dov Q";
    case 12: return "Co-Sysop";
    case 27: return "Bo R";
    default: return "";
  }
}

std::string phone(int block, int user) {
  const int n = block + user;
  return "555-0" + std::to_string(n / 100) + std::to_string(n / 10 % 10) + std::to_string(n % 10);
}

Bytes make_users() {
  Bytes file;
  for (int u = 0; u < kUsers; ++u) {
    UsersBbs rec{};
    put_string(rec, usersbbs::kName, kNames[u], usersbbs::kNameLen);
    put_string(rec, usersbbs::kLocation, kTowns[u % kTowns.size()], 25);
    put_string(rec, usersbbs::kAltName1, alt_name1(u), 35);
    put_string(rec, usersbbs::kAltName2, alt_name2(u), 35);
    put16(&rec[usersbbs::kPwdValue], static_cast<std::uint16_t>(1000 + 37 * u));
    put_string(rec, usersbbs::kDataPhone, phone(100, u), 15);
    put_string(rec, usersbbs::kVoicePhone, phone(150, u), 15);
    put_string(rec, usersbbs::kPassword,
               std::string(kWords[u % kWords.size()]) + std::to_string(11 + 7 * u),
               usersbbs::kPasswordLen);
    append(file, rec);
  }
  return file;
}

// ---- MSGHDR.BBS -----------------------------------------------------------

// The mail of the three demo users, at fixed message numbers; every other
// message goes to someone else.
struct Planned {
  int number;
  int board;
  const char* to;
  bool received;
};

// clang-format off
constexpr Planned kPlanned[] = {
    {12, 1, "Ada Lanternby", false},   {15, 1, "ADA LANTERNBY", false},
    {33, 2, "Bram Tollwick", true},    {40, 3, "Lantern", false},
    {77, 4, "Ada Lanternby", true},    {91, 4, "ada lanternby", false},
    {130, 8, "Lantern", false},        {150, 6, "BRAM TOLLWICK", true},
    {166, 9, "Ada Lanternby", false},  {201, 1, "Lantern", false},
    {245, 12, "Ada Lanternby", true},  {260, 2, "Bram Tollwick", true},
    {288, 9, "LANTERN", false},
    {58, 7, kAccentedUser, false},     {117, 7, "J\x81RGEN M\x81LLER", false},
    {199, 11, kAccentedUser, false},   {230, 5, kAccentedUser, true},
};
// clang-format on

const Planned* planned(int number) {
  for (const Planned& p : kPlanned) {
    if (p.number == number) return &p;
  }
  return nullptr;
}

Bytes make_headers() {
  // minstd_rand's sequence is fixed by the language, unlike the
  // distributions, so only its raw numbers are used.
  std::minstd_rand rng(1986);
  Bytes file;
  for (int n = 1; n <= kMessages; ++n) {
    MsgHeader rec{};
    std::string to;
    int board;
    bool received;
    if (const Planned* p = planned(n)) {
      to = p->to;
      board = p->board;
      received = p->received;
    } else {
      board = 1 + static_cast<int>(rng() % kAreas);
      received = rng() % 5 < 3;
      const auto pick = rng();
      const int user = 3 + static_cast<int>(pick % (kUsers - 3));  // not a demo user
      if (pick % 10 == 0) {
        to = "All";
      } else if (pick % 4 == 0 && *alt_name1(user) != '\0') {
        to = alt_name1(user);
      } else {
        to = kNames[user];
      }
      if (pick % 7 == 0) {
        for (char& c : to) c = upper_ascii(c);
      }
    }
    rec[msgheader::kMsgAttr] = received ? msgheader::kReceived : 0;
    rec[msgheader::kBoard] = static_cast<std::uint8_t>(board);
    put_string(rec, msgheader::kToName, to, msgheader::kToNameLen);
    append(file, rec);
  }
  return file;
}

// ---- the menu -------------------------------------------------------------

struct MenuLine {
  const char* shown;   // the first text, printed while converting
  const char* prompt;  // the second text
};

// Percent signs as menu texts hold them: a share, and the BBS's own
// placeholders, which must reach the screen unchanged. The last line is
// framed with code page 437's box-drawing characters, "──┤ (G)oodbye ├──",
// and its prompt says "Tschüss!".
constexpr std::array<MenuLine, kMenuRecords> kMenu = {{
    {"(M)essages - 12 areas, 100% local", "Read and write messages"},
    {"(F)iles - upload ratio 1:5 (20%)", "Browse and fetch files"},
    {"(D)oor games - 50% more turns tonight", "Play a door game"},
    {"(U)ser list of %BBSNAME%", "Look a caller up"},
    {"(C)hat - page %SYSOP% now", "Page the sysop"},
    {"\xC4\xC4\xB4 (G)oodbye \xC3\xC4\xC4", "Log off - Tsch\x81ss!"},
}};

// The two texts of an old menu record are plain characters ended by a zero
// byte, with no length byte in front.
Bytes make_menu() {
  using namespace menuconv;
  Bytes file;
  for (int k = 0; k < kMenuRecords; ++k) {
    Ra2Menu rec{};
    rec[ra2menu::kCode] = static_cast<std::uint8_t>(k + 1);
    put16(&rec[ra2menu::kWord], static_cast<std::uint16_t>(5 * k));
    put16(&rec[ra2menu::kQuad], static_cast<std::uint16_t>(0x100 + k));
    put_text(rec, ra2menu::kText1, kMenu[k].shown, kText1Len);
    rec[ra2menu::kByte] = static_cast<std::uint8_t>("MFDUCG"[k]);
    put_text(rec, ra2menu::kText2, kMenu[k].prompt, kText2Len);
    rec[ra2menu::kTail] = 0x1F;
    rec[ra2menu::kTail + 1] = 0x4E;
    append(file, rec);
  }
  return file;
}

bool write_file(const std::filesystem::path& path, const Bytes& bytes, std::ostream& err) {
  const std::string name = path.string();
  File f = File::open(native_platform(), name, OpenMode::kCreate);
  if (!f.is_open() || !f.write(bytes) || !f.close()) {
    err << "samplebbs: cannot write " << path.string() << ": " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool write_sample(const std::filesystem::path& dir, std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << "samplebbs: cannot make " << dir.string() << ": " << ec.message() << "\n";
    return false;
  }
  return write_file(dir / kAreasFile, make_areas(), err) &&
         write_file(dir / kUsersFile, make_users(), err) &&
         write_file(dir / kMsgHdrFile, make_headers(), err) &&
         write_file(dir / kMenuFile, make_menu(), err);
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr char kUsage[] =
      "usage: samplebbs DIRECTORY\n"
      "Makes DIRECTORY (or fills it) with a small sample BBS to try the programs on.\n";
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return kExitWritten;
  }
  // A name that begins with "-" is more likely a mistyped option than a
  // directory: "samplebbs -help" made one named "-help". "./-x" makes it.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
    if (args.size() == 1 && !args[0].empty()) {
      err << "samplebbs: " << args[0] << ": a directory name that begins with '-' is not taken;"
          << " say ./" << args[0] << " for one\n";
    }
    err << kUsage;
    return kExitFailed;
  }
  if (!write_sample(args[0], err)) return kExitFailed;
  out << "Sample BBS in " << args[0] << ": " << kAreas << " message areas in " << kAreasFile << ", "
      << kUsers << " users in " << kUsersFile << ", " << kMessages << " messages in " << kMsgHdrFile
      << ", a menu of " << kMenuRecords << " records in " << kMenuFile << "\n";
  return kExitWritten;
}

}  // namespace wm::sample
