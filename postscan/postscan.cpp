#include "postscan/postscan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <optional>
#include <utility>

#include "common/bytes.h"
#include "common/datafile.h"
#include "common/file.h"
#include "common/heap.h"
#include "common/pstring.h"
#include "common/users.h"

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

// The accumulator of one board: the numbers of its new messages, ascending.
struct Mailbox {
  std::uint16_t count = 0;
  std::array<std::uint16_t, 100> numbers{};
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
int progress(std::uint16_t nextno, std::uint16_t totalmsgs) {
  const std::uint16_t tenth = totalmsgs / 10;
  if (tenth == 0) return 0;
  return std::min(nextno / tenth * 10, 999);
}

// Writes `lead`, then "%3d%%" of `value` (0..999): right-aligned in three
// places, then a percent sign. It is drawn for every message, so it is put
// together in place rather than through the stream's formatting.
void draw_figure(std::ostream& out, std::string_view lead, int value) {
  char text[8];
  std::size_t n = 0;
  for (const char c : lead) text[n++] = c;
  text[n++] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
  text[n++] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
  text[n++] = static_cast<char>('0' + value % 10);
  text[n++] = '%';
  out.write(text, static_cast<std::streamsize>(n));
}

std::string join_name(const std::vector<std::string>& args) {
  std::string name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) name += ' ';
    name += args[i];
  }
  if (name.size() > kNameMax) name.resize(kNameMax);
  return name;
}

std::string_view user_name_run(const UsersBbs& usersbbs, std::size_t field) {
  return text_run(std::span(usersbbs).subspan(field + 1, kUserNameRun));
}

// The names mail for `username` may carry: those of the first USERS.BBS
// record whose name equals `username`, or `username` alone when there is
// none. An empty name is left out: it would claim mail addressed to nobody.
// Nothing when the file failed a read: no record can be said to be missing.
std::optional<std::vector<std::string>> find_user(const std::string& username,
                                                  DataFiles& files, std::ostream& out) {
  // A missing USERS.BBS is searched as an empty one: a File that is not open
  // reads nothing.
  File fp;
  if (const auto users = files.find(kUsersFile)) fp = files.open(*users, OpenMode::kRead);
  UsersBbs usersbbs;
  bool found = false;
  // A trailing piece shorter than a record is no record.
  while (!found && fp.read(usersbbs) == usersbbs.size()) {
    found = equal_nocase(user_name_run(usersbbs, usersbbs::kName), username);
  }
  if (fp.failure().io_error()) {
    // A failure while opening has had its line from the open.
    if (fp.is_open()) files.report(fp);
    return std::nullopt;
  }
  fp.close();

  if (!found) {
    out << "Can't find user " << username << '\n';
    return std::vector<std::string>{username};
  }
  std::vector<std::string> names;
  for (const std::size_t field : {usersbbs::kName, usersbbs::kAltName1, usersbbs::kAltName2}) {
    const std::string_view run = user_name_run(usersbbs, field);
    if (!run.empty()) names.emplace_back(run);
  }
  return names;
}

void report(const std::array<std::unique_ptr<Mailbox>, kBoards>& mailboxes, unsigned total,
            const AreaTable& msgboard, std::ostream& out) {
  out << "\r\n\nYou have " << total << " messages waiting in the following areas:\r\n"
      << "\r\nMessage Board     Message Numbers\r\n"
      << "----------------- ------------------------------------";
  for (int b = 0; b < kBoards; ++b) {
    const Mailbox& box = *mailboxes[b];
    if (box.count == 0) continue;
    const MsgBoard& area = *msgboard[b];
    if (area[msgboard::kAreaName] != 0) {
      const std::string_view name =
          text_run(std::span(area).subspan(msgboard::kAreaName + 1, msgboard::kAreaNameLen));
      out << "\r\n" << pad_right(name, 14) << "   ";
    } else {
      out << "\r\n(Unknown area)   ";
    }
    for (std::uint16_t i = 0; i < box.count; ++i) {
      out << (i == 0 ? "" : ",") << ' ' << box.numbers[i];
    }
  }
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string username = join_name(args);
  if (username.empty()) {
    out << kUsage;
    return kExitNoScan;
  }

  DataFiles files(kProgram, "", err);
  const auto names = find_user(username, files, out);
  if (!names) return kExitNoScan;

  File fp;
  if (const auto info = files.find(kMsgInfoFile)) fp = files.open(*info, OpenMode::kRead);
  if (!fp.is_open()) {
    // One that failed while opening is not one that cannot be opened; the
    // open gave its line.
    if (!fp.failure().io_error()) out << kCantOpen << kMsgInfoFile;
    return kExitNoScan;
  }
  MsgInfo msginfo;
  fp.read(msginfo);  // what a short file does not reach reads as 0
  if (fp.failed()) {
    files.report(fp);
    return kExitNoScan;
  }
  fp.close();

  // A missing MESSAGES.RA loads as an empty one: every board unnamed.
  fp = File();
  if (const auto areas = files.find(kAreasFile)) fp = files.open(*areas, OpenMode::kRead);
  // Only a file that is not there, or refused, names no area; one that
  // failed while opening has had its line.
  if (fp.failure().io_error()) return kExitNoScan;
  AreaTable msgboard;
  switch (load_areas(fp, msgboard)) {
    case AreaLoad::kLoaded:
      break;
    case AreaLoad::kNoMemory:
      out << "Can't allocate memory for boards";
      return kExitNoScan;
    case AreaLoad::kReadFailed:
      files.report(fp);
      return kExitNoScan;
  }
  fp.close();
  for (auto& area : msgboard) {
    pstrterm(std::span(*area).subspan(msgboard::kAreaName), msgboard::kAreaNameLen);
  }

  const auto found = postscan(*names, msginfo, msgboard, files, out);
  if (!found) return kExitNoScan;
  return static_cast<int>(std::min(*found, static_cast<unsigned>(kExitCountCap)));
}

std::optional<unsigned> postscan(const std::vector<std::string>& names, const MsgInfo& msginfo,
                                 const AreaTable& msgboard, DataFiles& files, std::ostream& out) {
  const std::uint16_t lowmsg = get16(&msginfo[msginfo::kLowMsg]);
  const std::uint16_t highmsg = get16(&msginfo[msginfo::kHighMsg]);
  const std::uint16_t totalmsgs = get16(&msginfo[msginfo::kTotalMsgs]);

  out << "\r\nChecking " << totalmsgs << " messages for new mail addressed to you ...\r\n";

  std::array<std::unique_ptr<Mailbox>, kBoards> mailboxes;
  for (auto& box : mailboxes) {
    box = heap_block<Mailbox>();
    if (!box) {
      out << "Can't allocate memory for mailboxes\n";
      return 0;
    }
  }

  File hdrp;
  if (const auto hdrfile = files.find(kMsgHdrFile)) hdrp = files.open(*hdrfile, OpenMode::kRead);
  if (!hdrp.is_open()) {
    if (hdrp.failure().io_error()) return std::nullopt;  // the open gave its line
    out << kCantOpen << kMsgHdrFile;
    return 0;
  }

  // The figure is redrawn for every message, but the stream is flushed only
  // when its value changes: a terminal sees it move at the cost of a few
  // writes per run.
  int shown = 0;
  draw_figure(out, " ", shown);
  out.flush();
  unsigned total = 0;
  MsgHeader msgheader;
  // A wider counter, so that a highmsg of 65535 ends the loop.
  for (std::uint32_t n = lowmsg; n <= highmsg; ++n) {
    const auto nextno = static_cast<std::uint16_t>(n);
    const int value = progress(nextno, totalmsgs);
    draw_figure(out, kBack, value);
    if (value != shown) {
      out.flush();
      shown = value;
    }

    if (!read_header(hdrp, nextno, msgheader)) {
      // A header that cannot be read is not one that is missing: a report
      // now would claim a scan that was not made.
      if (!hdrp.failed()) continue;
      files.report(hdrp);
      return std::nullopt;
    }
    if ((msgheader[msgheader::kMsgAttr] & msgheader::kReceived) != 0) continue;
    const std::span toname_field = std::span(msgheader).subspan(msgheader::kToName);
    pstrterm(toname_field, msgheader::kToNameLen);
    const std::string_view toname = text_run(toname_field.subspan(1, msgheader::kToNameLen));
    const bool addressed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return equal_nocase(toname, name);
    });
    const std::uint8_t board = msgheader[msgheader::kBoard];
    if (!addressed || board < 1 || board > kBoards) continue;
    Mailbox& box = *mailboxes[board - 1];
    if (box.count < kMailboxLimit) {
      box.numbers[box.count++] = nextno;
      ++total;
    }
  }
  draw_figure(out, kBack, 100);
  out.flush();

  if (total > 0) {
    report(mailboxes, total, msgboard, out);
    return total;
  }
  out << "\r\nNo new mail found addressed to you ...\r\n";
  return 0;
}

}  // namespace wm::postscan
