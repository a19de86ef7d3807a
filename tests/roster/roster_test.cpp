// roster run as a program in a temporary data directory, and in-process
// where the user file has to change under a running listing.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "formats/users.h"
#include "roster/roster.h"
#include "tests/support/fixture.h"

namespace wm {
namespace {

using test::As;
using test::Bytes;
using test::DataDir;
using test::User;
using test::roster::closing;

const std::string kBanner = test::roster::banner();
const std::string kNormalHead = test::roster::heading(false);
const std::string kPasswordHead = test::roster::heading(true);
const std::string kNoneFound = closing(0);

// A user record whose uninterpreted bytes, the zero-ended fields' slack
// excepted, are noise, so that no line may depend on them.
User user(std::string name, std::string location, std::string data = "", std::string voice = "",
          std::string password = "", std::uint16_t pwdvalue = 0) {
  return test::user({.name = std::move(name),
                     .location = std::move(location),
                     .data = std::move(data),
                     .voice = std::move(voice),
                     .password = std::move(password),
                     .pwdvalue = pwdvalue});
}

// A user with the line roster prints for it in each form.
struct Person {
  User record;
  std::string normal;
  std::string password;
};

const std::vector<Person>& people() {
  static const std::vector<Person> kPeople = {
      {user("John Smith", "Springfield", "555-1234", "555-9876", "secret", 7),
       "\r\nJohn Smith          Springfield         555-1234      555-9876      ",
       "\r\nJohn Smith          Springfield         555-9876      secret          7"},
      {user("Jane Doe", "Smithfield", "555-4321", "555-0000", "hunter2", 12),
       "\r\nJane Doe            Smithfield          555-4321      555-0000      ",
       "\r\nJane Doe            Smithfield          555-0000      hunter2         12"},
      {user("Jean-Pierre Roux", "Lyon", "33-xyz-555", "33-abc-555"),
       "\r\nJean-Pierre Roux    Lyon                33-xyz-555    33-abc-555    ",
       "\r\nJean-Pierre Roux    Lyon                33-abc-555                    0"},
      {user("Big John -Paul", "Oslo", "", "12345678901234", "pw", 65535),
       "\r\nBig John -Paul      Oslo                              123456789012  ",
       "\r\nBig John -Paul      Oslo                123456789012  pw              65535"},
  };
  return kPeople;
}

// A data directory holding USERS.BBS.
struct Users : test::Bbs {
  Bytes file;
  std::string err_after_banner;  // what stderr holds after the banner
  explicit Users(Bytes bytes) : Bbs("roster", roster::run), file(std::move(bytes)) {
    put(kUsersFile, file);
  }
  static Users of_people() {
    std::vector<User> records;
    for (const auto& p : people()) records.push_back(p.record);
    return Users(test::join(records));
  }
  // Runs roster; the banner and `err_after_banner` must be on stderr, and
  // the directory must come out as it went in.
  test::Outcome run(const std::vector<std::string>& args, As who = As::kSelf) const {
    auto r = Bbs::run(args, who);
    EXPECT_EQ(r.err, kBanner + err_after_banner);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.changed_but({}), "");
    return r;
  }
};

std::string lines(const std::vector<int>& who, bool password_form) {
  std::string out;
  for (int i : who) out += password_form ? people()[i].password : people()[i].normal;
  return out;
}

TEST(Roster, NoArgumentsListsEveryRecordRightAfterTheBanner) {
  // Two records and half of a third, which is no record.
  Users u = Users::of_people();
  u.file.resize(2 * usersbbs::kSize + 508);
  u.put(kUsersFile, u.file);
  u.err_after_banner = test::part_record("roster", kUsersFile, 2540, usersbbs::kSize);
  const auto r = u.run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, lines({0, 1}, false) + closing(2));
}

TEST(Roster, CommandLineChoosesPatternAndForm) {
  struct Case {
    std::vector<std::string> args;
    bool password_form;
    std::vector<int> listed;
  };
  const Case kCases[] = {
      {{"*"}, false, {0, 1, 2, 3}},
      {{"*", "-p"}, true, {0, 1, 2, 3}},
      {{"*", "x"}, false, {}},      // "* X" is an ordinary pattern
      {{""}, false, {0, 1, 2, 3}},  // an empty pattern is in every text
      {{"-p"}, false, {2, 3}},      // the first word is always pattern: "-P"
      {{"-p", "-p"}, true, {2, 3}},
      {{"john", "-P"}, false, {3}},  // the option is case-sensitive: "JOHN -P"
      {{"john", "-p", "smith"}, true, {0}},
      {{"john", "smith", "-p"}, true, {0}},
      {{"john  smith"}, false, {}},  // a quoted word keeps its blanks
      {{"?x"}, false, {}},
  };
  Users u = Users::of_people();
  for (const auto& c : kCases) {
    const std::string what = ::testing::PrintToString(c.args);
    const auto r = u.run(c.args);
    const std::string tail = c.listed.empty() ? kNoneFound : closing(c.listed.size());
    EXPECT_EQ(r.out, (c.password_form ? kPasswordHead : kNormalHead) +
                         lines(c.listed, c.password_form) + tail)
        << what;
    EXPECT_EQ(r.status, static_cast<int>(c.listed.size())) << what;
  }
}

TEST(Roster, PatternIsSoughtInNameLocationAndBothPhones) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> listed;
  };
  const Case kCases[] = {
      {{"smi"}, {0, 1}},       // name of one, location of the other
      {{"springFIELD"}, {0}},  // names and locations ignore case
      {{"555-12"}, {0}},       // data phone
      {{"555-98"}, {0}},       // voice phone
      {{"33-"}, {2}},          // one hit in both phones lists once
      {{"abc"}, {}},           // phones keep their case: "ABC" is not "abc"
      {{"xyz"}, {}},           {{"33-ABC"}, {}},
      {{"123456789012"}, {3}},  // the voice phone as shown, 12 characters
      {{"1234567890123"}, {}},  // no phone copy holds 13 characters
  };
  Users u = Users::of_people();
  for (const auto& c : kCases) {
    const auto r = u.run(c.args);
    const std::string tail = c.listed.empty() ? kNoneFound : closing(c.listed.size());
    EXPECT_EQ(r.out, kNormalHead + lines(c.listed, false) + tail) << c.args[0];
  }
  // The password listing leaves the data phone out but still searches it.
  const auto r = u.run({"555-12", "-p"});
  EXPECT_EQ(r.out, kPasswordHead + lines({0}, true) + closing(1));
}

TEST(Roster, FieldsAreTakenWithinTheirLimits) {
  User long_name = user("Alexandra Montgomery-Hale", "Bath", "1", "2", "", 0x0102);
  long_name.set8(usersbbs::kPwdValue + 2, 0xFF).set8(usersbbs::kPwdValue + 3, 0xFF);
  // 35 characters of name show as 34; 25 of location show whole; a 14-character
  // phone as 12; a full password with no zero after it as its 15.
  const User full = user("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345678", "abcdefghijklmnopqrstuvwxy",
                         "0123456789abcd", "01234567890123", "ABCDEFGHIJKLMNO", 65535)
                        .set8(usersbbs::kPassword + 16, 'Z');
  // Length bytes that disagree with the characters: the name stops at its
  // length byte; the location and the data phone read on to the zero byte.
  User odd = user("John Smith", "Abcdefghijklmnopqrstuvwxy", "555-1234").set8(usersbbs::kName, 4);
  odd.set8(usersbbs::kLocation, 30).set_bytes(usersbbs::kAltName1, std::string("12345\0", 6));
  odd.set_bytes(usersbbs::kDataPhone + 9, std::string("77\0", 3));

  Users u(test::join(std::vector{long_name, full, odd}));
  auto r = u.run({});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            "\r\nAlexandra Montgomery-HaleBath                1             2             "
            "\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ01234567abcdefghijklmnopqrstuvwxy0123456789ab  "
            "012345678901  "
            "\r\nJohn                Abcdefghijklmnopqrstuvwxy12345555-123477                "
            "  " +
                closing(3));
  r = u.run({"*", "-p"});
  EXPECT_EQ(r.out,
            kPasswordHead +
                "\r\nAlexandra Montgomery-HaleBath                2                             258"
                "\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ01234567abcdefghijklmnopqrstuvwxy012345678901  "
                "ABCDEFGHIJKLMNO 65535"
                "\r\nJohn                Abcdefghijklmnopqrstuvwxy12345"
                "                              0" +
                closing(3));
}

TEST(Roster, QuestionMarkFirstGivesUsageWithoutOpeningTheFile) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"?"}, {"?", "john", "-p"}}) {
    DataDir dir;  // no USERS.BBS: it is not even looked for
    const auto r = test::run_program("roster", args, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, test::roster::usage());
    EXPECT_EQ(r.err, kBanner);
  }
}

// A USERS.BBS that is missing, empty or cannot be had, whatever the
// command line, is the sweep's.

// The closing line shows the whole count; the exit status stops at 255 so
// that a caller seeing 8 bits never reads 256 users as none. Counts are not
// held in 16 bits either: the last case has more records than that holds.
TEST(Roster, ExitStatusIsTheCountHeldAt255) {
  struct Case {
    std::uint64_t users;
    int status;
  };
  const std::string blank_line = "\r\n" + std::string(68, ' ');
  for (const Case c :
       {Case{1, 1}, Case{255, 255}, Case{256, 255}, Case{300, 255}, Case{65537, 255}}) {
    DataDir dir;
    dir.write_sparse(kUsersFile, c.users * usersbbs::kSize);
    const auto r = test::run_program("roster", {}, dir);
    EXPECT_EQ(r.status, c.status) << c.users;
    std::string want;
    for (std::uint64_t i = 0; i < c.users; ++i) want += blank_line;
    EXPECT_TRUE(r.out == want + closing(c.users))
        << c.users << " users; closing line: " << r.out.substr(r.out.size() - 60);
  }
}

// A platform that does `act` once, right after roster's first read of the
// user file: the moment to change the file under the running listing.
class ActAfterFirstRead : public test::CapturePlatform {
 public:
  explicit ActAfterFirstRead(std::function<void()> act) : act_(std::move(act)) {}

  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    const std::int64_t got = CapturePlatform::read(h, to, error);
    if (act_) std::exchange(act_, nullptr)();
    return got;
  }

 private:
  std::function<void()> act_;
};

test::RunResult run_changing(const DataDir& dir, const std::vector<std::string>& args,
                             std::function<void()> change) {
  ActAfterFirstRead platform(std::move(change));
  return test::run_in_process(roster::kProgram, roster::run, args, dir, platform);
}

std::vector<User> numbered_users(int n) {
  std::vector<User> out;
  for (int i = 0; i < n; ++i) out.push_back(user("User " + std::to_string(i), "Here"));
  return out;
}

TEST(Roster, RecordsAddedDuringTheRunAreNotListed) {
  DataDir dir;
  dir.write(kUsersFile, test::join(numbered_users(2)));
  const auto r =
      run_changing(dir, {}, [&] { dir.write(kUsersFile, test::join(numbered_users(3))); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.find("User 2"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(closing(2)));
}

// The file is cut once roster has read only its first buffer's worth, so
// record 150 comes back half and the rest not at all: none of them is shown
// or counted.
TEST(Roster, RecordThatCannotBeReadWholeIsSkipped) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"user"}}) {
    DataDir dir;
    dir.write(kUsersFile, test::join(numbered_users(200)));
    const auto r = run_changing(dir, args, [&] {
      std::filesystem::resize_file(dir / kUsersFile, 150 * usersbbs::kSize + 500);
    });
    EXPECT_EQ(r.status, 150);
    EXPECT_NE(r.out.find("User 149 "), std::string::npos);
    EXPECT_EQ(r.out.find("User 150"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with(closing(150))) << r.out.substr(r.out.size() - 60);
    EXPECT_EQ(r.err, kBanner);
  }
}

}  // namespace
}  // namespace wm
