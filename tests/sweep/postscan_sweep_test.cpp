// postscan over a damaged USERS.BBS, MSGINFO.BBS, MESSAGES.RA or MSGHDR.BBS.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/areas.h"
#include "common/msgbase.h"
#include "common/users.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

Bytes users(bool lengths255) {
  test::Record<usersbbs::kSize> u;
  u.fill(0x41);
  set_text(u, usersbbs::kName, "John Smith", lengths255);
  set_text(u, usersbbs::kLocation, "Here", lengths255);
  set_text(u, usersbbs::kAltName1, "Johnny", lengths255);
  set_text(u, usersbbs::kAltName2, "", lengths255);
  set_text(u, usersbbs::kDataPhone, "555-1234", lengths255);
  set_text(u, usersbbs::kVoicePhone, "555-9876", lengths255);
  set_text(u, usersbbs::kPassword, "secret", lengths255);
  return u;
}

// Messages 1 and 2 are the user's, on board 1; message 3 is someone else's.
Bytes headers(bool lengths255) {
  std::vector<test::Record<msgheader::kSize>> h(3);
  const std::pair<std::uint8_t, const char*> messages[] = {
      {1, "John Smith"}, {1, "JOHNNY"}, {2, "Someone"}};
  for (std::size_t i = 0; i < h.size(); ++i) {
    h[i].fill(0x4A).set8(msgheader::kMsgAttr, 0).set8(msgheader::kBoard, messages[i].first);
    set_text(h[i], msgheader::kToName, messages[i].second, lengths255);
  }
  return test::join(h);
}

Bytes areas(bool lengths255) {
  std::vector<test::Record<msgboard::kSize>> a(2);
  a[0].fill(0x33);
  a[1].fill(0x33);
  set_text(a[0], msgboard::kAreaName, "General", lengths255);
  set_text(a[1], msgboard::kAreaName, "Local", lengths255);
  return test::join(a);
}

Bytes info() {
  test::Record<msginfo::kSize> r;
  r.fill(0x77).set16(msginfo::kLowMsg, 1).set16(msginfo::kHighMsg, 3).set16(msginfo::kTotalMsgs, 3);
  return r;
}

std::string checking(unsigned total) {
  return "\r\nChecking " + std::to_string(total) +
         " messages for new mail addressed to you ...\r\n";
}

// The progress figure redrawn `n` times with `each`, then closed at 100.
std::string figure(int n, const std::string& each = "  0%") {
  std::string s = "   0%";
  for (int i = 0; i < n; ++i) s += "\b\b\b\b" + each;
  return s + "\b\b\b\b100%";
}

std::string report(unsigned total, const std::string& area_line) {
  return "\r\n\nYou have " + std::to_string(total) +
         " messages waiting in the following areas:\r\n"
         "\r\nMessage Board     Message Numbers\r\n"
         "----------------- ------------------------------------" +
         area_line;
}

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
  const std::string found = scan + report(2, "\r\nGeneral" + std::string(10, ' ') + " 1, 2");
  // Without the user's record only mail to the name typed is theirs.
  const std::string not_found =
      "Can't find user John Smith\n" + scan + report(1, "\r\nGeneral" + std::string(10, ' ') + " 1");
  const std::string unknown_area = scan + report(2, "\r\n(Unknown area)    1, 2");
  const std::string no_headers = scan + "\r\nNo new mail found addressed to you ...\r\n";
  const std::string no_info = "\r\nCan't open MSGINFO.BBS";
  const std::string no_hdr = checking(3) + "\r\nCan't open MSGHDR.BBS";
  const std::string no_mail = "\r\nNo new mail found addressed to you ...\r\n";

  const auto info_size = [](const std::string& size, const std::string& rest) {
    return "postscan: MSGINFO.BBS is " + size + ", not 406; " + rest + "\n";
  };
  run_rows(postscan, {
      {kUsersFile, D::kMissing, 1, not_found, cant_open("postscan", kUsersFile, ENOENT)},
      {kUsersFile, D::kEmpty, 1, not_found, ""},
      {kUsersFile, D::kOneByte, 1, not_found, part_record("postscan", kUsersFile, 1, 1016)},
      {kUsersFile, D::kShort, 1, not_found, part_record("postscan", kUsersFile, 1015, 1016)},
      {kUsersFile, D::kOver, 2, found, part_record("postscan", kUsersFile, 1017, 1016)},
      // A name of 35 bytes 0xFF: no run of it equals the name typed.
      {kUsersFile, D::kAllFF, 1, not_found, ""},
      {kUsersFile, D::kLengths255, 2, found, ""},
      {kUsersFile, D::kDirectory, 1, not_found, refused("postscan", kUsersFile, "a directory")},
      {kUsersFile, D::kReadOnly, 2, found, ""},
      {kUsersFile, D::kFifo, 1, not_found, refused("postscan", kUsersFile, "a FIFO")},
      {kUsersFile, D::kDevZero, 1, not_found, refused("postscan", kUsersFile, "a character device")},
      // Three headers are no whole user record.
      {kUsersFile, D::kLinkToOther, 1, not_found, part_record("postscan", kUsersFile, 561, 1016)},
      {kUsersFile, D::kHardLinkToOther, 1, not_found, part_record("postscan", kUsersFile, 561, 1016)},

      {kMsgInfoFile, D::kMissing, 0, no_info, cant_open("postscan", kMsgInfoFile, ENOENT)},
      // lowmsg 0 to highmsg 0: message 0, which has no header, then done.
      {kMsgInfoFile, D::kEmpty, 0, checking(0) + figure(1) + no_mail,
       info_size("0 bytes", "the missing 406 bytes are taken as zero")},
      // lowmsg 1, highmsg 0: nothing to examine.
      {kMsgInfoFile, D::kOneByte, 0, checking(0) + figure(0) + no_mail,
       info_size("1 byte", "the missing 405 bytes are taken as zero")},
      {kMsgInfoFile, D::kShort, 2, found, info_size("405 bytes", "the missing byte is taken as zero")},
      {kMsgInfoFile, D::kOver, 2, found, info_size("407 bytes", "the last byte is not used")},
      // Message 65535 alone, past the end of the headers.
      {kMsgInfoFile, D::kAllFF, 0, checking(65535) + figure(1, "100%") + no_mail, ""},
      {kMsgInfoFile, D::kDirectory, 0, no_info, refused("postscan", kMsgInfoFile, "a directory")},
      {kMsgInfoFile, D::kReadOnly, 2, found, ""},
      {kMsgInfoFile, D::kFifo, 0, no_info, refused("postscan", kMsgInfoFile, "a FIFO")},
      {kMsgInfoFile, D::kDevZero, 0, no_info, refused("postscan", kMsgInfoFile, "a character device")},

      {kAreasFile, D::kMissing, 2, unknown_area, cant_open("postscan", kAreasFile, ENOENT)},
      {kAreasFile, D::kEmpty, 2, unknown_area, ""},
      {kAreasFile, D::kOneByte, 2, unknown_area, part_record("postscan", kAreasFile, 1, 224, true)},
      {kAreasFile, D::kShort, 2, found, part_record("postscan", kAreasFile, 447, 224, true)},
      {kAreasFile, D::kOver, 2, found, part_record("postscan", kAreasFile, 449, 224, true)},
      {kAreasFile, D::kAllFF, 2, scan + report(2, "\r\n" + std::string(39, '\xFF') + "    1, 2"), ""},
      {kAreasFile, D::kLengths255, 2, found, ""},
      {kAreasFile, D::kDirectory, 2, unknown_area, refused("postscan", kAreasFile, "a directory")},
      {kAreasFile, D::kReadOnly, 2, found, ""},
      {kAreasFile, D::kFifo, 2, unknown_area, refused("postscan", kAreasFile, "a FIFO")},
      {kAreasFile, D::kDevZero, 2, unknown_area, refused("postscan", kAreasFile, "a character device")},

      {kMsgHdrFile, D::kMissing, 0, no_hdr, cant_open("postscan", kMsgHdrFile, ENOENT)},
      {kMsgHdrFile, D::kEmpty, 0, no_headers, ""},
      {kMsgHdrFile, D::kOneByte, 0, no_headers, part_record("postscan", kMsgHdrFile, 1, 187)},
      {kMsgHdrFile, D::kShort, 2, found, part_record("postscan", kMsgHdrFile, 560, 187)},
      {kMsgHdrFile, D::kOver, 2, found, part_record("postscan", kMsgHdrFile, 562, 187)},
      // Every message already received.
      {kMsgHdrFile, D::kAllFF, 0, no_headers, ""},
      {kMsgHdrFile, D::kLengths255, 2, found, ""},
      {kMsgHdrFile, D::kDirectory, 0, no_hdr, refused("postscan", kMsgHdrFile, "a directory")},
      {kMsgHdrFile, D::kReadOnly, 2, found, ""},
      {kMsgHdrFile, D::kFifo, 0, no_hdr, refused("postscan", kMsgHdrFile, "a FIFO")},
      {kMsgHdrFile, D::kDevZero, 0, no_hdr, refused("postscan", kMsgHdrFile, "a character device")},
  });
}

}  // namespace
}  // namespace wm::sweep
