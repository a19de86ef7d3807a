// roster over a damaged USERS.BBS, listing every user.
#include <gtest/gtest.h>

#include <cerrno>

#include "common/pstring.h"
#include "common/users.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

const std::string kBanner =
    "\r\nRoster for Wendmark 80a release\r\nFrom the Wendmark sysop utilities project\r\n";

struct Fields {
  std::string name, location, data, voice;
};
const Fields kUsers[] = {{"John Smith", "Here", "555-1234", "555-9876"},
                         {"Mary Major", "Springfield", "555-0000", "555-1111"}};

Bytes users(bool lengths255) {
  std::vector<test::Record<usersbbs::kSize>> records(std::size(kUsers));
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& u = records[i];
    u.fill(0x41);
    set_text(u, usersbbs::kName, kUsers[i].name, lengths255);
    set_text(u, usersbbs::kLocation, kUsers[i].location, lengths255);
    set_text(u, usersbbs::kDataPhone, kUsers[i].data, lengths255);
    set_text(u, usersbbs::kVoicePhone, kUsers[i].voice, lengths255);
    set_text(u, usersbbs::kPassword, "secret", lengths255);
  }
  return test::join(records);
}

std::string line(const Fields& f) {
  return "\r\n" + test::pad_right(f.name, 20) + test::pad_right(f.location, 20) + test::pad_right(f.data, 12) +
         "  " + test::pad_right(f.voice, 12) + "  ";
}

TEST(RosterSweep, UserFileDamagedEveryWay) {
  const Program roster{"roster", {}, {{kUsersFile, users(false)}}, {{kUsersFile, users(true)}}};
  const std::string both = line(kUsers[0]) + line(kUsers[1]) + "\r\nFound 2 users in user database";
  const std::string first = line(kUsers[0]) + "\r\nFound 1 users in user database";
  const std::string none = "\r\nNo users found";
  const std::string not_found = "\nUSERS.BBS not found.";
  // Each text as long as its terminated field allows, all bytes 0xFF.
  const std::string ff = line({std::string(34, '\xFF'), std::string(34, '\xFF'),
                               std::string(12, '\xFF'), std::string(12, '\xFF')});

  run_rows(roster, {
      {kUsersFile, D::kMissing, 1, not_found, kBanner + cant_open("roster", kUsersFile, ENOENT)},
      {kUsersFile, D::kEmpty, 0, none, kBanner},
      {kUsersFile, D::kOneByte, 0, none, kBanner + part_record("roster", kUsersFile, 1, 1016)},
      {kUsersFile, D::kShort, 1, first, kBanner + part_record("roster", kUsersFile, 2031, 1016)},
      {kUsersFile, D::kOver, 2, both, kBanner + part_record("roster", kUsersFile, 2033, 1016)},
      {kUsersFile, D::kAllFF, 2, ff + ff + "\r\nFound 2 users in user database", kBanner},
      {kUsersFile, D::kLengths255, 2, both, kBanner},
      {kUsersFile, D::kDirectory, 1, not_found, kBanner + refused("roster", kUsersFile, "a directory")},
      {kUsersFile, D::kReadOnly, 1, not_found, kBanner + cant_open("roster", kUsersFile, EACCES)},
      {kUsersFile, D::kFifo, 1, not_found, kBanner + refused("roster", kUsersFile, "a FIFO")},
      {kUsersFile, D::kDevZero, 1, not_found, kBanner + refused("roster", kUsersFile, "a character device")},
  });
}

}  // namespace
}  // namespace wm::sweep
