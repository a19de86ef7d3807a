// roster over a damaged USERS.BBS, listing every user.
#include <gtest/gtest.h>

#include <cerrno>

#include "formats/pstring.h"
#include "formats/users.h"
#include "tests/sweep/sweep.h"

namespace wm::sweep {
namespace {

using D = Damage;

// Builds a sound two-user file and the output roster should give for it, then lists, for each kind
// of damage, the expected status, standard output and standard error. The same kUsers entries feed
// both the file's bytes and the expected lines, so the two stay in step. The banner is expected on
// standard error in each row, ahead of any complaint about the file.
const std::string kBanner = test::roster::banner();

struct Fields {
  std::string name, location, data, voice;
};
const Fields kUsers[] = {{"John Smith", "Here", "555-1234", "555-9876"},
                         {"Mary Major", "Springfield", "555-0000", "555-1111"}};

// Encodes kUsers as whole records, one after another; lengths255 is handed on to set_text for each
// text.
Bytes users(bool lengths255) {
  std::vector<test::Record<usersbbs::kSize>> records(std::size(kUsers));
  for (std::size_t i = 0; i < records.size(); ++i) {
    auto& u = records[i];
    // The fill must come before the texts, which it would overwrite. It leaves nonzero bytes in
    // whatever set_text does not write, so fields not set here are not blank.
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
  return test::roster::line(f.name, f.location, f.data, f.voice);
}

TEST(RosterSweep, UserFileDamagedEveryWay) {
  const Program roster{"roster", {}, {{kUsersFile, users(false)}}, {{kUsersFile, users(true)}}};
  const std::string both = line(kUsers[0]) + line(kUsers[1]) + test::roster::closing(2);
  // For a file cut inside its second record: 2031 bytes are one whole record of 1016 and 1015 left
  // over, so only John Smith is listed.
  const std::string first = line(kUsers[0]) + test::roster::closing(1);
  const std::string none = test::roster::closing(0);
  const std::string not_found = test::roster::not_found();
  // A search in the password form: a USERS.BBS that cannot be had is the
  // same whatever the command line asks.
  const std::vector<std::string> all_p = {"*", "-p"};
  // Takes the row by value and gives the copy its own arguments, for rows that need a command line
  // other than the program's empty one.
  const auto with = [](std::vector<std::string> args, Row row) {
    row.args = std::move(args);
    return row;
  };
  // Each text as long as its terminated field allows, all bytes 0xFF.
  const std::string ff = line({std::string(34, '\xFF'), std::string(34, '\xFF'),
                               std::string(12, '\xFF'), std::string(12, '\xFF')});

  // The status is the number of users listed, but 1 also when the file cannot be had. A file cut
  // to one user and a missing file thus share status 1, and only the output tells them apart. An
  // empty file is no failure: it gives status 0 and a closing line for 0 users. With a search and
  // -p, the heading is expected even then.
  const std::vector<Row> rows = {
      {kUsersFile, D::kMissing, 1, not_found, kBanner + cant_open("roster", kUsersFile, ENOENT)},
      {kUsersFile, D::kEmpty, 0, none, kBanner},
      {kUsersFile, D::kOneByte, 0, none, kBanner + part_record("roster", kUsersFile, 1, 1016)},
      {kUsersFile, D::kShort, 1, first, kBanner + part_record("roster", kUsersFile, 2031, 1016)},
      {kUsersFile, D::kOver, 2, both, kBanner + part_record("roster", kUsersFile, 2033, 1016)},
      {kUsersFile, D::kAllFF, 2, ff + ff + test::roster::closing(2), kBanner},
      {kUsersFile, D::kLengths255, 2, both, kBanner},
      {kUsersFile, D::kDirectory, 1, not_found,
       kBanner + not_regular("roster", kUsersFile, "a directory")},
      {kUsersFile, D::kReadOnly, 1, not_found, kBanner + cant_open("roster", kUsersFile, EACCES)},
      {kUsersFile, D::kFifo, 1, not_found, kBanner + not_regular("roster", kUsersFile, "a FIFO")},
      {kUsersFile, D::kDevZero, 1, not_found,
       kBanner + not_regular("roster", kUsersFile, "a character device")},

      // Copied from DOS: found in any case; two cases are as no file.
      {kUsersFile, D::kLowerCase, 2, both, kBanner},
      {kUsersFile, D::kMixedCase, 2, both, kBanner},
      {kUsersFile, D::kTwoCases, 1, not_found, kBanner + two_cases(kUsersFile)},
      {kUsersFile, D::kCaseTwin, 2, both, kBanner},

      with(all_p, {kUsersFile, D::kMissing, 1, not_found,
                   kBanner + cant_open("roster", kUsersFile, ENOENT)}),
      with({"john", "-p"}, {kUsersFile, D::kEmpty, 0, test::roster::heading(true) + none, kBanner}),
      with(all_p, {kUsersFile, D::kDirectory, 1, not_found,
                   kBanner + not_regular("roster", kUsersFile, "a directory")}),
      with(all_p, {kUsersFile, D::kReadOnly, 1, not_found,
                   kBanner + cant_open("roster", kUsersFile, EACCES)}),
      with(all_p, {kUsersFile, D::kFifo, 1, not_found,
                   kBanner + not_regular("roster", kUsersFile, "a FIFO")}),
      with(all_p, {kUsersFile, D::kDevZero, 1, not_found,
                   kBanner + not_regular("roster", kUsersFile, "a character device")}),
  };
  run_rows(roster, rows);
}

}  // namespace
}  // namespace wm::sweep
