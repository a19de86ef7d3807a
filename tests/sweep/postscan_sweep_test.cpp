// postscan over a damaged USERS.BBS, MSGINFO.BBS, MESSAGES.RA or MSGHDR.BBS.
#include <gtest/gtest.h>

#include <cerrno>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

// One record of 1016 bytes for the user whose name is on the command line. With `lengths255` the
// length bytes become 255 and the texts stay as they were, so that row expects the same report as
// a sound file.
Bytes users(bool lengths255) {
  test::Record<usersbbs::kSize> u;
  // The fill is a visible letter: a reader that ran past a text's zero byte would bring A's into
  // the output and fail the comparison.
  u.fill(0x41);
  set_text(u, usersbbs::kName, "John Smith", lengths255);
  set_text(u, usersbbs::kLocation, "Here", lengths255);
  // Message 2 is addressed to JOHNNY, which matches this only without regard to case and only
  // while this record can be read. It makes the difference between the 2 messages of `found` and
  // the 1 of `not_found`.
  set_text(u, usersbbs::kAltName1, "Johnny", lengths255);
  // Set although empty: left alone, the field would keep the fill, a length byte of 65 and a name
  // made of A's.
  set_text(u, usersbbs::kAltName2, "", lengths255);
  set_text(u, usersbbs::kDataPhone, "555-1234", lengths255);
  set_text(u, usersbbs::kVoicePhone, "555-9876", lengths255);
  set_text(u, usersbbs::kPassword, "secret", lengths255);
  return u;
}

// Messages 1 and 2 are the user's, on board 1; message 3 is someone else's.
Bytes headers(bool lengths255) {
  // Three records of 187 bytes, 561 in all, in message order: h[0] is message 1.
  std::vector<test::Record<msgheader::kSize>> h(3);
  const std::pair<std::uint8_t, const char*> messages[] = {
      {1, "John Smith"}, {1, "JOHNNY"}, {2, "Someone"}};
  for (std::size_t i = 0; i < h.size(); ++i) {
    // The attribute byte is cleared so that no bit of the fill can mark a message as received,
    // since received mail is left out of the report.
    h[i].fill(0x4A).set8(msgheader::kMsgAttr, 0).set8(msgheader::kBoard, messages[i].first);
    set_text(h[i], msgheader::kToName, messages[i].second, lengths255);
  }
  return test::join(h);
}

// Entry i names board i + 1, so the user's mail on board 1 belongs to General. Board 2 has only
// someone else's message, so Local is in no expected report.
Bytes areas(bool lengths255) {
  std::vector<test::Record<msgboard::kSize>> a(2);
  a[0].fill(0x33);
  a[1].fill(0x33);
  set_text(a[0], msgboard::kAreaName, "General", lengths255);
  set_text(a[1], msgboard::kAreaName, "Local", lengths255);
  return test::join(a);
}

// A single record of 406 bytes whose range, 1 to 3, covers exactly the three headers. It has no
// texts, hence no `lengths255` contents below.
Bytes info() {
  test::Record<msginfo::kSize> r;
  r.fill(0x77).set16(msginfo::kLowMsg, 1).set16(msginfo::kHighMsg, 3).set16(msginfo::kTotalMsgs, 3);
  return r;
}

using test::postscan::area_line;
using test::postscan::checking;
using test::postscan::report;

// The progress figure redrawn `n` times with `value`, then closed at 100.
std::string figure(int n, int value = 0) { return test::postscan::figure({{value, n}}); }

TEST(PostscanSweep, EveryFileDamagedEveryWay) {
  const Program postscan{
      "postscan",
      {"John", "Smith"},
      {{kUsersFile, users(false)},
       {kMsgInfoFile, info()},
       {kAreasFile, areas(false)},
       {kMsgHdrFile, headers(false)}},
      {{kUsersFile, users(true)}, {kAreasFile, areas(true)}, {kMsgHdrFile, headers(true)}},
      // postscan writes nothing, so a second name is no danger: the headers
      // are searched as users.
      {{kUsersFile, kMsgHdrFile}},
  };
  const std::string scan = checking(3) + figure(3);
  const std::string found = scan + report(2, {area_line("General", {1, 2})});
  // Without the user's record only mail to the name typed is theirs.
  const std::string not_found =
      test::postscan::cant_find("John Smith") + scan + report(1, {area_line("General", {1})});
  const std::string unknown_area = scan + report(2, {area_line("", {1, 2})});
  const std::string no_mail = test::postscan::no_mail();
  const std::string no_headers = scan + no_mail;
  const std::string no_info = test::postscan::cant_open(kMsgInfoFile);
  const std::string no_hdr = checking(3) + test::postscan::cant_open(kMsgHdrFile);

  const auto info_size = [](std::uint64_t size) {
    return test::wrong_size("postscan", kMsgInfoFile, size, msginfo::kSize);
  };
  const std::vector<Row> rows = {
      {kUsersFile, D::kMissing, 1, not_found, cant_open("postscan", kUsersFile, ENOENT)},
      {kUsersFile, D::kEmpty, 1, not_found, ""},
      {kUsersFile, D::kOneByte, 1, not_found, part_record("postscan", kUsersFile, 1, 1016)},
      {kUsersFile, D::kShort, 1, not_found, part_record("postscan", kUsersFile, 1015, 1016)},
      {kUsersFile, D::kOver, 2, found, part_record("postscan", kUsersFile, 1017, 1016)},
      // A name of 35 bytes 0xFF: no run of it equals the name typed.
      {kUsersFile, D::kAllFF, 1, not_found, ""},
      {kUsersFile, D::kLengths255, 2, found, ""},
      {kUsersFile, D::kDirectory, 1, not_found, not_regular("postscan", kUsersFile, "a directory")},
      {kUsersFile, D::kReadOnly, 2, found, ""},
      // There but not to be opened: no name the user goes by can be known,
      // so no report is given.
      {kUsersFile, D::kUnreadable, 0, "", cant_open("postscan", kUsersFile, EACCES)},
      {kUsersFile, D::kFifo, 1, not_found, not_regular("postscan", kUsersFile, "a FIFO")},
      {kUsersFile, D::kDevZero, 1, not_found,
       not_regular("postscan", kUsersFile, "a character device")},
      // Three headers are no whole user record.
      {kUsersFile, D::kLinkToOther, 1, not_found, part_record("postscan", kUsersFile, 561, 1016)},
      {kUsersFile, D::kHardLinkToOther, 1, not_found,
       part_record("postscan", kUsersFile, 561, 1016)},

      {kMsgInfoFile, D::kMissing, 0, no_info, cant_open("postscan", kMsgInfoFile, ENOENT)},
      // lowmsg 0 to highmsg 0: message 0, which has no header, then done.
      {kMsgInfoFile, D::kEmpty, 0, checking(0) + figure(1) + no_mail, info_size(0)},
      // lowmsg 1, highmsg 0: nothing to examine.
      {kMsgInfoFile, D::kOneByte, 0, checking(0) + figure(0) + no_mail, info_size(1)},
      {kMsgInfoFile, D::kShort, 2, found, info_size(405)},
      {kMsgInfoFile, D::kOver, 2, found, info_size(407)},
      // Message 65535 alone, past the end of the headers.
      {kMsgInfoFile, D::kAllFF, 0, checking(65535) + figure(1, 100) + no_mail, ""},
      {kMsgInfoFile, D::kDirectory, 0, no_info,
       not_regular("postscan", kMsgInfoFile, "a directory")},
      {kMsgInfoFile, D::kReadOnly, 2, found, ""},
      {kMsgInfoFile, D::kUnreadable, 0, no_info, cant_open("postscan", kMsgInfoFile, EACCES)},
      {kMsgInfoFile, D::kFifo, 0, no_info, not_regular("postscan", kMsgInfoFile, "a FIFO")},
      {kMsgInfoFile, D::kDevZero, 0, no_info,
       not_regular("postscan", kMsgInfoFile, "a character device")},

      {kAreasFile, D::kMissing, 2, unknown_area, cant_open("postscan", kAreasFile, ENOENT)},
      {kAreasFile, D::kEmpty, 2, unknown_area, ""},
      {kAreasFile, D::kOneByte, 2, unknown_area,
       part_record("postscan", kAreasFile, 1, 224, Piece::kPadded)},
      {kAreasFile, D::kShort, 2, found,
       part_record("postscan", kAreasFile, 447, 224, Piece::kPadded)},
      {kAreasFile, D::kOver, 2, found,
       part_record("postscan", kAreasFile, 449, 224, Piece::kPadded)},
      {kAreasFile, D::kAllFF, 2, scan + report(2, {area_line(std::string(39, '\xFF'), {1, 2})}),
       ""},
      {kAreasFile, D::kLengths255, 2, found, ""},
      {kAreasFile, D::kDirectory, 2, unknown_area,
       not_regular("postscan", kAreasFile, "a directory")},
      {kAreasFile, D::kReadOnly, 2, found, ""},
      // Nor without the areas' names, which a report would drop.
      {kAreasFile, D::kUnreadable, 0, "", cant_open("postscan", kAreasFile, EACCES)},
      {kAreasFile, D::kFifo, 2, unknown_area, not_regular("postscan", kAreasFile, "a FIFO")},
      {kAreasFile, D::kDevZero, 2, unknown_area,
       not_regular("postscan", kAreasFile, "a character device")},

      {kMsgHdrFile, D::kMissing, 0, no_hdr, cant_open("postscan", kMsgHdrFile, ENOENT)},
      {kMsgHdrFile, D::kEmpty, 0, no_headers, ""},
      {kMsgHdrFile, D::kOneByte, 0, no_headers, part_record("postscan", kMsgHdrFile, 1, 187)},
      {kMsgHdrFile, D::kShort, 2, found, part_record("postscan", kMsgHdrFile, 560, 187)},
      {kMsgHdrFile, D::kOver, 2, found, part_record("postscan", kMsgHdrFile, 562, 187)},
      // Every message already received.
      {kMsgHdrFile, D::kAllFF, 0, no_headers, ""},
      {kMsgHdrFile, D::kLengths255, 2, found, ""},
      {kMsgHdrFile, D::kDirectory, 0, no_hdr, not_regular("postscan", kMsgHdrFile, "a directory")},
      {kMsgHdrFile, D::kReadOnly, 2, found, ""},
      {kMsgHdrFile, D::kUnreadable, 0, no_hdr, cant_open("postscan", kMsgHdrFile, EACCES)},
      {kMsgHdrFile, D::kFifo, 0, no_hdr, not_regular("postscan", kMsgHdrFile, "a FIFO")},
      {kMsgHdrFile, D::kDevZero, 0, no_hdr,
       not_regular("postscan", kMsgHdrFile, "a character device")},

      // Copied from DOS: found in any case. Two cases are one file there
      // that cannot be told: no scan without the user's or the areas'
      // names, as for a file that cannot be opened.
      {kUsersFile, D::kLowerCase, 2, found, ""},
      {kUsersFile, D::kMixedCase, 2, found, ""},
      {kUsersFile, D::kTwoCases, 0, "", two_cases(kUsersFile)},
      {kUsersFile, D::kCaseTwin, 2, found, ""},
      {kMsgInfoFile, D::kLowerCase, 2, found, ""},
      {kMsgInfoFile, D::kMixedCase, 2, found, ""},
      {kMsgInfoFile, D::kTwoCases, 0, no_info, two_cases(kMsgInfoFile)},
      {kMsgInfoFile, D::kCaseTwin, 2, found, ""},
      {kAreasFile, D::kLowerCase, 2, found, ""},
      {kAreasFile, D::kMixedCase, 2, found, ""},
      {kAreasFile, D::kTwoCases, 0, "", two_cases(kAreasFile)},
      {kAreasFile, D::kCaseTwin, 2, found, ""},
      {kMsgHdrFile, D::kLowerCase, 2, found, ""},
      {kMsgHdrFile, D::kMixedCase, 2, found, ""},
      {kMsgHdrFile, D::kTwoCases, 0, no_hdr, two_cases(kMsgHdrFile)},
      {kMsgHdrFile, D::kCaseTwin, 2, found, ""},
  };
  run_rows(postscan, rows);
}

}  // namespace
}  // namespace wm::sweep
