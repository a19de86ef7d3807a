#include "roster/roster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/datafile.h"
#include "common/file.h"
#include "common/pstring.h"
#include "common/users.h"

namespace wm::roster {

namespace {

constexpr char thisversion[] = "80a";
constexpr char thisstage[] = "release";
constexpr char kMaker[] = "From the Wendmark sysop utilities project";

constexpr char kUsageRequest[] = "?";
constexpr char kPasswordOption[] = "-p";
constexpr char kEveryone[] = "*";
// A longer pattern is cut to this. No text it is matched against is half
// as long, so a cut pattern fails exactly as the whole one would.
constexpr std::size_t kCompareMax = 79;
// Both name and location are terminated as string[35] (at most 34
// characters). The location field is only string[25], so all 25 of its
// characters are kept, and a length byte above 25 reads on into the bytes
// after it, up to byte 70.
constexpr std::size_t kTermLen = 35;

constexpr std::size_t kNameWidth = 20;  // Name and City alike
constexpr std::size_t kPhoneWidth = usersbbs::kPhoneShown;
constexpr std::size_t kPasswordWidth = usersbbs::kPasswordLen;

constexpr char kNormalHeading[] =
    "\r\nName                City                Data          Home          ";
constexpr char kPasswordHeading[] =
    "\r\nName                City                Home          Password      ";
constexpr char kRuler[] =
    "\r\n=================== =================== ============= ==============";

// Appends `s` to `line` filled with blanks to `width` (printf's "%-Ws": a
// longer `s` is whole).
void append_padded(std::string& line, std::string_view s, std::size_t width) {
  line += s;
  if (s.size() < width) line.append(width - s.size(), ' ');
}

// The same cut to `width` first (printf's "%-W.Ws").
void append_cut(std::string& line, std::string_view s, std::size_t width) {
  append_padded(line, s.substr(0, width), width);
}

// `to` := `from` in upper case, reusing its storage.
void assign_upper(std::string& to, std::string_view from) {
  to.assign(from);
  for (char& c : to) c = upper_ascii(c);
}

// One run over USERS.BBS: the record being looked at and what is known of
// the run so far. Counts are 64-bit so that a file of any length is listed
// whole.
struct Roster {
  explicit Roster(std::ostream& o) : out(o) {}

  std::ostream& out;
  bool passwords = false;
  std::string Compare;  // the joined pattern in upper case
  std::string Name;     // upper-case copies of the current record's texts
  std::string Location;
  std::string Data;  // the phone copies keep their stored case
  std::string Voice;
  std::string line;  // the line being shown
  UsersBbs usersbbs{};
  File fp;
  std::uint64_t usercount = 0;
  std::uint64_t userno = 0;
  std::uint64_t count = 0;

  // The texts of the current record. Each is bounded by its field, so none
  // is taken from past the record whatever its bytes hold; name and
  // location are meant to be read after userread() terminated them.
  std::string_view text(std::size_t offset, std::size_t length) const {
    return text_run(std::span(usersbbs).subspan(offset, length));
  }
  std::string_view name() const { return text(usersbbs::kName + 1, kTermLen); }
  std::string_view location() const {
    return text(usersbbs::kLocation + 1, kTermLen);
  }
  std::string_view dataphone() const {
    return text(usersbbs::kDataPhone + 1, usersbbs::kPhoneShown);
  }
  std::string_view voicephone() const {
    return text(usersbbs::kVoicePhone + 1, usersbbs::kPhoneShown);
  }
  std::string_view password() const {
    return text(usersbbs::kPassword + 1, usersbbs::kPasswordLen);
  }

  // Reads the next record. False when it could not be read whole (the file
  // shrank, or a read failed, which fp.failed() tells): that record is then
  // neither shown nor counted, since half of it would be zeros that the
  // file never held.
  bool userread() {
    if (fp.read(usersbbs) != usersbbs.size()) return false;
    pstrterm(std::span(usersbbs).subspan(usersbbs::kName, kTermLen + 1), kTermLen);
    pstrterm(std::span(usersbbs).subspan(usersbbs::kLocation, kTermLen + 1), kTermLen);
    return true;
  }

  bool usersearch() {
    if (Compare == kEveryone) return true;
    // The copies keep their storage from record to record.
    assign_upper(Name, name());
    assign_upper(Location, location());
    Data.assign(dataphone());
    Voice.assign(voicephone());
    for (const std::string* s : {&Name, &Location, &Data, &Voice}) {
      if (s->find(Compare) != std::string::npos) return true;
    }
    return false;
  }

  // The line is built in one reused string and written at once: a listing
  // of the whole file is thousands of lines.
  void usershow() {
    line.assign("\r\n");
    append_padded(line, name(), kNameWidth);
    append_padded(line, location(), kNameWidth);
    if (passwords) {
      append_cut(line, voicephone(), kPhoneWidth);
      line += "  ";
      append_cut(line, password(), kPasswordWidth);
      line += ' ';
      line += std::to_string(get16(&usersbbs[usersbbs::kPwdValue]));
    } else {
      append_cut(line, dataphone(), kPhoneWidth);
      line += "  ";
      append_cut(line, voicephone(), kPhoneWidth);
      line += "  ";
    }
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    ++count;
  }

  // The first word always starts the pattern, even "-p"; later words are
  // the option (exactly "-p") or more pattern.
  void set_pattern(const std::vector<std::string>& args) {
    Compare = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == kPasswordOption) {
        passwords = true;
      } else {
        Compare += ' ';
        Compare += args[i];
      }
    }
    if (Compare.size() > kCompareMax) Compare.resize(kCompareMax);
    Compare = upper_ascii(Compare);
  }
};

void usage(std::ostream& out) {
  out << "\r\nFormat: ROSTER [search pattern] [-p]"
      << "\r\n   where search pattern is name or phone number;"
      << "\r\n   '*' = list all;  -p = display passwords";
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err) {
  err << "\r\nRoster for Wendmark " << thisversion << ' ' << thisstage
      << "\r\n" << kMaker << "\r\n";
  if (!args.empty() && args.front() == kUsageRequest) {
    usage(out);
    return kExitUsage;
  }

  Roster r(out);
  DataFiles files(kProgram, "", err);
  // Opened for update although it is never written: a read-only user file
  // is refused, as the BBS's other tools expect.
  if (const auto users = files.find(kUsersFile)) r.fp = files.open(*users, OpenMode::kUpdate);
  if (!r.fp.is_open()) {
    // The file is there but failed while opening; the open gave its line.
    if (r.fp.failure().io_error()) return kExitFailed;
    out << "\n" << kUsersFile << " not found.";
    return kExitNoUserFile;
  }
  const std::optional<std::uint64_t> length = r.fp.length();
  if (!length) {
    files.report(r.fp);
    return kExitFailed;
  }
  // Taken once: records added while the run goes on are not listed.
  r.usercount = *length / usersbbs::kSize;

  if (!args.empty()) {
    r.set_pattern(args);
    out << "\r\n" << (r.passwords ? kPasswordHeading : kNormalHeading) << kRuler;
  }
  for (r.userno = 0; r.userno < r.usercount; ++r.userno) {
    if (!r.userread()) {
      // The listing stops: the users after a failed read are unknown, and a
      // count of those before it would pass for the whole.
      if (!r.fp.failed()) continue;
      files.report(r.fp);
      return kExitFailed;
    }
    if (args.empty() || r.usersearch()) r.usershow();
  }
  r.fp.close();

  if (r.count != 0) {
    out << "\r\nFound " << r.count << " users in user database";
  } else {
    out << "\r\nNo users found";
  }
  return static_cast<int>(std::min<std::uint64_t>(r.count, kExitMaxCount));
}

}  // namespace wm::roster
