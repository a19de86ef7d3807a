#include "roster/roster.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/datafile.h"
#include "core/file.h"
#include "formats/bytes.h"
#include "formats/pstring.h"
#include "formats/users.h"

namespace wm::roster {

namespace {

// The banner's release and its stage, as the BBS has always shown them.
constexpr char kBannerRelease[] = "80a";
constexpr char kBannerStage[] = "release";
constexpr char kMaker[] = "From the Wendmark sysop utilities project";

constexpr char kUsageRequest[] = "?";
constexpr char kPasswordOption[] = "-p";
constexpr char kEveryone[] = "*";
// A longer pattern is cut to this. No text it is matched against is half
// as long, so a cut pattern fails exactly as the whole one would.
constexpr std::size_t kPatternMax = 79;
// Name and location are both read as though terminated as string[35]: at
// most 34 characters, and no more than the length byte says. The location
// field is only string[25], so all 25 of its characters are kept, and a
// length byte above 25 reads on into the bytes after it, up to byte 70.
constexpr std::size_t kTermChars = 34;

constexpr std::size_t kNameWidth = 20;  // Name and City alike
constexpr std::size_t kPhoneWidth = usersbbs::kPhoneShown;
constexpr std::size_t kPasswordWidth = usersbbs::kPasswordLen;

constexpr char kNormalHeading[] =
    "\r\nName                City                Data          Home          ";
constexpr char kPasswordHeading[] =
    "\r\nName                City                Home          Password      ";
constexpr char kRuler[] =
    "\r\n=================== =================== ============= ==============";

// The texts of one USERS.BBS record as roster reads them. Each is bounded
// by its field, so none is taken from past the record whatever its bytes
// hold.
struct UserTexts {
  explicit UserTexts(std::span<const std::uint8_t> r) : record(r) {}

  std::span<const std::uint8_t> record;

  // A string[35]-terminated text: the characters after the length byte at
  // `field`, no more than it says and at most kTermChars, up to a zero.
  std::string_view terminated(std::size_t field) const {
    return text_run(record.subspan(field + 1, std::min<std::size_t>(record[field], kTermChars)));
  }
  std::string_view text(std::size_t field, std::size_t length) const {
    return text_run(record.subspan(field + 1, length));
  }
  std::string_view name() const { return terminated(usersbbs::kName); }
  std::string_view location() const { return terminated(usersbbs::kLocation); }
  std::string_view dataphone() const { return text(usersbbs::kDataPhone, kPhoneWidth); }
  std::string_view voicephone() const { return text(usersbbs::kVoicePhone, kPhoneWidth); }
  std::string_view password() const { return text(usersbbs::kPassword, kPasswordWidth); }
  std::uint16_t pwdvalue() const { return get16(&record[usersbbs::kPwdValue]); }
};

// One run over USERS.BBS: what is known of the run so far. Counts are
// 64-bit so that a file of any length is listed whole.
struct Roster {
  explicit Roster(Output& o) : out(o) {}

  Output& out;
  bool passwords = false;
  std::array<char, kPatternMax> pattern_bytes{};  // the joined pattern in upper case
  std::string_view pattern;
  File fp;
  std::uint64_t usercount = 0;
  std::uint64_t userno = 0;
  std::uint64_t count = 0;

  // The next record, whole, in the file's buffer. Nothing when it could
  // not be read whole (the file shrank, or a read failed, which fp.failed()
  // tells): that record is then neither shown nor counted, since half of
  // it would be zeros that the file never held.
  std::optional<UserTexts> userread() {
    const auto record = fp.next(usersbbs::kSize);
    if (record.size() != usersbbs::kSize) return std::nullopt;
    return UserTexts(record);
  }

  // The name and location are searched in upper case, as the pattern is;
  // the phones keep their stored case.
  bool usersearch(const UserTexts& user) {
    if (pattern == kEveryone) return true;
    return contains_nocase(user.name(), pattern) || contains_nocase(user.location(), pattern) ||
           user.dataphone().find(pattern) != std::string_view::npos ||
           user.voicephone().find(pattern) != std::string_view::npos;
  }

  // Each text goes out as the block of its field that it may take, which
  // the record always holds.
  void usershow(const UserTexts& user) {
    const auto name = in_record<kTermChars>(data_padded(user.name(), kNameWidth));
    const auto location = in_record<kTermChars>(data_padded(user.location(), kNameWidth));
    const auto voice = in_record<kPhoneWidth>(data_cut(user.voicephone(), kPhoneWidth));
    if (passwords) {
      out.line("\r\n", name, location, voice, "  ",
               in_record<kPasswordWidth>(data_cut(user.password(), kPasswordWidth)), ' ')
          << user.pwdvalue();
    } else {
      out.line("\r\n", name, location,
               in_record<kPhoneWidth>(data_cut(user.dataphone(), kPhoneWidth)), "  ", voice, "  ");
    }
    ++count;
  }

  // The first word always starts the pattern, even "-p"; later words are
  // the option (exactly "-p") or more pattern.
  void set_pattern(Args args) {
    std::size_t n = 0;
    const auto append = [&](std::string_view s) {
      for (const char c : s) {
        if (n == pattern_bytes.size()) return;
        pattern_bytes[n++] = upper_ascii(c);
      }
    };
    append(args.front());
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == kPasswordOption) {
        passwords = true;
      } else {
        append(" ");
        append(args[i]);
      }
    }
    pattern = std::string_view(pattern_bytes.data(), n);
  }
};

void usage(Output& out) {
  out << "\r\nFormat: ROSTER [search pattern] [-p]"
      << "\r\n   where search pattern is name or phone number;"
      << "\r\n   '*' = list all;  -p = display passwords";
}

}  // namespace

int run(Platform& platform, Args args, Output& out, Reporter& reporter) {
  reporter.text() << "\r\nRoster for Wendmark " << kBannerRelease << ' ' << kBannerStage << "\r\n"
                  << kMaker << "\r\n";
  if (!args.empty() && args.front() == kUsageRequest) {
    usage(out);
    return kExitUsage;
  }

  Roster r(out);
  DataFiles files(platform, reporter, "");
  Opened users = files.open_found(files.find(kUsersFile), OpenMode::kUpdateNeverWritten);
  switch (users.outcome) {
    case OpenOutcome::kOpened: r.fp = std::move(users.file); break;
    case OpenOutcome::kMissing:
    case OpenOutcome::kRefused:
    case OpenOutcome::kCannotOpen:
      out << "\n" << kUsersFile << " not found.";
      return kExitNoUserFile;
    case OpenOutcome::kFailed: return kExitFailed;  // it was there, and failed
  }
  const std::optional<std::uint64_t> length = r.fp.length();
  if (!length) {
    reporter.report(r.fp);
    return kExitFailed;
  }
  whole_records(reporter, r.fp.name(), *length, usersbbs::kSize, Failure::Piece::kUnused);
  // Taken once: records added while the run goes on are not listed.
  r.usercount = *length / usersbbs::kSize;

  if (!args.empty()) {
    r.set_pattern(args);
    out << "\r\n" << (r.passwords ? kPasswordHeading : kNormalHeading) << kRuler;
  }
  for (r.userno = 0; r.userno < r.usercount; ++r.userno) {
    const std::optional<UserTexts> user = r.userread();
    if (!user) {
      // The listing stops: the users after a failed read are unknown, and
      // a count of those before it would pass for the whole.
      if (!r.fp.failed()) continue;
      reporter.report(r.fp);
      return kExitFailed;
    }
    if (args.empty() || r.usersearch(*user)) r.usershow(*user);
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
