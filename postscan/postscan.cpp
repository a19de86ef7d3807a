#include "postscan/postscan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/file.h"
#include "core/table.h"
#include "formats/bytes.h"
#include "formats/pstring.h"
#include "formats/users.h"

namespace wm::postscan {

namespace {

constexpr char kUsage[] =
    "\r\nUsage: postscan <user name>"
    "\r\nA user name is needed, for example: postscan John Smith";
constexpr char kCantOpen[] = "\r\nCan't open ";
constexpr char kBack[] = "\b\b\b\b";

// The user's names are read as at most this many characters after their
// length byte, so none is taken from a neighbouring field.
constexpr std::size_t kUserNameRun = 35;

// An area name reads as though terminated as string[40]: at most 39
// characters, and no more than its length byte says.
constexpr std::size_t kAreaNameChars = msgboard::kAreaNameLen - 1;

// The accumulator of one board, a record of the mailbox table: a count,
// then the numbers of the board's new messages, ascending.
namespace mailbox {
constexpr std::size_t kCount = 0;    // word
constexpr std::size_t kNumbers = 2;  // 100 words
constexpr std::size_t kSlots = 100;
constexpr std::size_t kSize = kNumbers + 2 * kSlots;
}  // namespace mailbox
using Mailboxes = RecordTable<mailbox::kSize>;

// The names mail may be addressed to, in storage of their own.
class Names {
 public:
  void add(std::string_view name) {
    auto& slot = slots_[count_];
    const std::size_t n = std::min(name.size(), slot.size());
    std::copy_n(name.data(), n, slot.data());
    views_[count_++] = std::string_view(slot.data(), n);
  }
  std::span<const std::string_view> all() const { return std::span(views_).first(count_); }

 private:
  std::array<std::array<char, kNameMax>, 3> slots_{};
  std::array<std::string_view, 3> views_{};
  std::size_t count_ = 0;
};

// Header `number`, one positioned read straight from the file; false when
// the file does not hold all 187 bytes of it, or the read failed.
bool read_header(File& hdrp, std::uint16_t number, MsgHeader& header) {
  if (number == 0) return false;
  const std::uint64_t at = std::uint64_t{number - 1u} * msgheader::kSize;
  return hdrp.read_at(at, header) == header.size();
}

// The figure for message `nextno`: 10 for every whole tenth of `totalmsgs`
// (16-bit division, so a base of 15 climbs to 150 before the closing 100);
// 0 while a tenth is 0, and at most 999 so that it keeps its three places.
unsigned progress(std::uint16_t nextno, std::uint16_t totalmsgs) {
  const std::uint16_t tenth = totalmsgs / 10;
  if (tenth == 0) return 0;
  return std::min(nextno / tenth * 10u, 999u);
}

// `lead`, then "%3d%%" of `value`.
void draw_figure(Output& out, std::string_view lead, unsigned value) {
  out << lead << right(value, 3) << '%';
}

// The figure as the scan redraws it, kBack and then "%3d%%", in its eight
// bytes: the same for every message until the value changes.
class Figure {
 public:
  explicit Figure(unsigned value) {
    const RightText number(right(value, 3));  // three places: the value is at most 999
    std::ranges::copy(std::string_view(kBack), bytes_.begin());
    std::ranges::copy(number.text(), bytes_.begin() + 4);
    bytes_[7] = '%';
  }
  // Its bytes for Output::line(), which copies the eight of them as one
  // block.
  const std::array<char, 8>& bytes() const { return bytes_; }

 private:
  std::array<char, 8> bytes_{};
};

// The words joined with single blanks, cut to kNameMax, into `to`.
std::string_view join_name(Args args, std::array<char, kNameMax>& to) {
  std::size_t n = 0;
  const auto append = [&](std::string_view s) {
    const std::size_t k = std::min(s.size(), to.size() - n);
    std::copy_n(s.data(), k, to.data() + n);
    n += k;
  };
  // Words past the cut change nothing, however many there are.
  for (std::size_t i = 0; i < args.size() && n < to.size(); ++i) {
    if (i > 0) append(" ");
    append(args[i]);
  }
  return {to.data(), n};
}

std::string_view user_name_run(std::span<const std::uint8_t> usersbbs, std::size_t field) {
  return text_run(usersbbs.subspan(field + 1, kUserNameRun));
}

// The names mail for `username` may carry: those of the first USERS.BBS
// record whose name equals `username`, or `username` alone when there is
// none. An empty name is left out: it would claim mail addressed to nobody.
// A USERS.BBS that is missing or refused is done without; one that is there
// but could not be opened, or failed, is not, since taking it for an absent
// one would drop the user's other names from a report that looked whole.
// False then: no record can be said to be missing.
bool find_user(std::string_view username, DataFiles& files, Reporter& reporter, Output& out,
               Names& names) {
  // Several case variants answer to the name, and none is it: one of them
  // is the user file, but which is not known, so it is as one that is
  // there but cannot be opened.
  const auto users = files.find(kUsersFile);
  if (!users) return false;
  auto [outcome, fp] = files.open(*users, OpenMode::kRead);
  switch (outcome) {
    case OpenOutcome::kOpened:
      if (const auto size = fp.length()) {
        whole_records(reporter, fp.name(), *size, usersbbs::kSize, Failure::Piece::kUnused);
      }
      break;
    case OpenOutcome::kMissing:
    case OpenOutcome::kRefused:
      break;  // searched as an empty file: a File that is not open reads nothing
    case OpenOutcome::kCannotOpen:
    case OpenOutcome::kFailed: return false;
  }
  std::span<const std::uint8_t> usersbbs;
  bool found = false;
  // A trailing piece shorter than a record is no record.
  while (!found && (usersbbs = fp.next(usersbbs::kSize)).size() == usersbbs::kSize) {
    found = equal_nocase(user_name_run(usersbbs, usersbbs::kName), username);
  }
  if (outcome == OpenOutcome::kOpened && fp.failed()) {
    reporter.report(fp);
    return false;
  }
  if (!found) {
    fp.close();
    out << "Can't find user " << username << '\n';
    names.add(username);
    return true;
  }
  for (const std::size_t field : {usersbbs::kName, usersbbs::kAltName1, usersbbs::kAltName2}) {
    const std::string_view run = user_name_run(usersbbs, field);
    if (!run.empty()) names.add(run);
  }
  fp.close();
  return true;
}

void report(const Mailboxes& mailboxes, unsigned total, const AreaNames& msgboard, Output& out) {
  out << "\r\n\nYou have " << total << " messages waiting in the following areas:\r\n"
      << "\r\nMessage Board     Message Numbers\r\n"
      << "----------------- ------------------------------------";
  for (std::size_t b = 0; b < kBoards; ++b) {
    const std::uint16_t count = mailboxes.get16(b, mailbox::kCount);
    if (count == 0) continue;
    std::array<std::uint8_t, 1 + msgboard::kAreaNameLen> field;
    msgboard.get(b, field);
    if (field[0] != 0) {
      const std::string_view name =
          text_run(std::span(field).subspan(1, std::min<std::size_t>(field[0], kAreaNameChars)));
      out << "\r\n" << data_padded(name, 14) << "   ";
    } else {
      out << "\r\n(Unknown area)   ";
    }
    for (std::uint16_t i = 0; i < count; ++i) {
      out << (i == 0 ? "" : ",") << ' ' << mailboxes.get16(b, mailbox::kNumbers + 2 * i);
    }
  }
}

}  // namespace

int run(Platform& platform, Args args, Output& out, Reporter& reporter) {
  std::array<char, kNameMax> typed;
  const std::string_view username = join_name(args, typed);
  if (username.empty()) {
    out << kUsage;
    return kExitNoScan;
  }

  DataFiles files(platform, reporter, "");
  Names names;
  if (!find_user(username, files, reporter, out, names)) return kExitNoScan;

  auto [info_outcome, fp] = files.open_found(files.find(kMsgInfoFile), OpenMode::kRead);
  switch (info_outcome) {
    case OpenOutcome::kOpened: break;
    case OpenOutcome::kMissing:
    case OpenOutcome::kRefused:
    case OpenOutcome::kCannotOpen: out << kCantOpen << kMsgInfoFile; return kExitNoScan;
    case OpenOutcome::kFailed:
      return kExitNoScan;  // an I/O error, not a file that cannot be opened
  }
  MsgInfo msginfo;
  if (const auto size = fp.length(); size && *size != msginfo::kSize) {
    reporter.report(Failure::wrong_size(fp.name(), *size, msginfo::kSize));
  }
  fp.read(msginfo);  // what a short file does not reach reads as 0
  if (fp.failed()) {
    reporter.report(fp);
    return kExitNoScan;
  }
  fp.close();

  // A missing or refused MESSAGES.RA loads as an empty one: every board
  // unnamed. One there that could not be opened is not done without.
  // Several case variants and none the name: as for USERS.BBS.
  const auto areas = files.find(kAreasFile);
  if (!areas) return kExitNoScan;
  auto [areas_outcome, ra] = files.open(*areas, OpenMode::kRead);
  switch (areas_outcome) {
    case OpenOutcome::kOpened:
      if (!check_areas_size(ra, reporter)) return kExitNoScan;
      break;
    case OpenOutcome::kMissing:
    case OpenOutcome::kRefused: break;
    case OpenOutcome::kCannotOpen:
    case OpenOutcome::kFailed: return kExitNoScan;
  }
  // Only the names are kept: on a 16-bit system the whole records would
  // take 36 KiB more of its 640.
  AreaNames msgboard(platform);
  int error = 0;
  switch (load_areas(ra, msgboard, error)) {
    case AreaLoad::kLoaded: break;
    case AreaLoad::kNoMemory: out << "Can't allocate memory for boards"; return kExitNoScan;
    case AreaLoad::kReadFailed: reporter.report(ra); return kExitNoScan;
  }
  ra.close();

  const auto found = find_new_mail(platform, names.all(), msginfo, msgboard, files, reporter, out);
  if (!found) return kExitNoScan;
  return static_cast<int>(std::min(*found, static_cast<unsigned>(kExitCountCap)));
}

std::optional<unsigned> find_new_mail(Platform& platform, std::span<const std::string_view> names,
                                      const MsgInfo& msginfo, const AreaNames& msgboard,
                                      DataFiles& files, Reporter& reporter, Output& out) {
  const std::uint16_t lowmsg = get16(&msginfo[msginfo::kLowMsg]);
  const std::uint16_t highmsg = get16(&msginfo[msginfo::kHighMsg]);
  const std::uint16_t totalmsgs = get16(&msginfo[msginfo::kTotalMsgs]);

  out << "\r\nChecking " << totalmsgs << " messages for new mail addressed to you ...\r\n";

  Mailboxes mailboxes(platform);
  int error = 0;
  if (!mailboxes.allocate(kBoards, error)) {
    out << "Can't allocate memory for mailboxes\n";
    return 0;
  }

  auto [outcome, hdrp] = files.open_found(files.find(kMsgHdrFile), OpenMode::kRead);
  switch (outcome) {
    case OpenOutcome::kOpened: break;
    case OpenOutcome::kMissing:
    case OpenOutcome::kRefused:
    case OpenOutcome::kCannotOpen: out << kCantOpen << kMsgHdrFile; return 0;
    case OpenOutcome::kFailed: return std::nullopt;
  }
  const auto size = hdrp.length();
  if (!size) {
    reporter.report(hdrp);
    return std::nullopt;
  }
  whole_records(reporter, hdrp.name(), *size, msgheader::kSize, Failure::Piece::kUnused);

  // The figure is redrawn for every message, but the output is flushed
  // only when its value changes: a terminal sees it move at the cost of a
  // few writes per run.
  unsigned shown = 0;
  draw_figure(out, " ", shown);
  out.flush();
  Figure figure(shown);
  unsigned total = 0;
  // The boards' counts while the scan runs, here rather than in the table:
  // the count is read for every message addressed to the user, and on a
  // 16-bit system the table is a far copy away.
  std::array<std::uint16_t, kBoards> counts{};
  MsgHeader msgheader;
  // A wider counter, so that a highmsg of 65535 ends the loop.
  for (std::uint32_t n = lowmsg; n <= highmsg; ++n) {
    const auto nextno = static_cast<std::uint16_t>(n);
    const unsigned value = progress(nextno, totalmsgs);
    if (value != shown) figure = Figure(value);
    out.line(figure.bytes());
    if (value != shown) {
      out.flush();
      shown = value;
    }

    if (!read_header(hdrp, nextno, msgheader)) {
      // A header that cannot be read is not one that is missing: a report
      // now would claim a scan that was not made.
      if (!hdrp.failed()) continue;
      reporter.report(hdrp);
      return std::nullopt;
    }
    if ((msgheader[msgheader::kMsgAttr] & msgheader::kReceived) != 0) continue;
    const std::string_view toname =
        pstrterm_text(std::span(msgheader).subspan(msgheader::kToName), msgheader::kToNameLen);
    const bool addressed = std::any_of(names.begin(), names.end(), [&](std::string_view name) {
      return equal_nocase(toname, name);
    });
    const std::uint8_t board = msgheader[msgheader::kBoard];
    if (!addressed || board < 1 || board > kBoards) continue;
    const std::uint16_t count = counts[board - 1];
    if (count < kMailboxLimit) {
      mailboxes.put16(board - 1, mailbox::kNumbers + 2 * count, nextno);
      counts[board - 1] = static_cast<std::uint16_t>(count + 1);
      ++total;
    }
  }
  draw_figure(out, kBack, 100);
  out.flush();

  if (total > 0) {
    for (std::size_t b = 0; b < kBoards; ++b) mailboxes.put16(b, mailbox::kCount, counts[b]);
    report(mailboxes, total, msgboard, out);
    return total;
  }
  out << "\r\nNo new mail found addressed to you ...\r\n";
  return 0;
}

}  // namespace wm::postscan
