// postscan run as a program in a temporary data directory, and in-process
// where the heap or the output stream must be watched.
#include "postscan/postscan.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/users.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::As;
using test::Bytes;
using test::DataDir;
using test::operator+;
using Header = test::Record<msgheader::kSize>;
using User = test::Record<usersbbs::kSize>;
using Area = test::Record<msgboard::kSize>;

constexpr std::uint8_t kNoise = 0x5A;
const std::string kBack = "\b\b\b\b";
const std::string kNoMail = "\r\nNo new mail found addressed to you ...\r\n";
const std::string kNotYou(34, 'Q');  // an addressee no test user has

// A message to `to` on `board`; the bytes no reader interprets are noise,
// and so are those after the addressee's characters.
Header mail(std::string_view to, std::uint8_t board, std::uint8_t attr = 0) {
  return Header().fill(kNoise).set8(msgheader::kMsgAttr, attr).set8(msgheader::kBoard, board)
      .set_string(msgheader::kToName, to);
}

// Sets a name field of a user record as the BBS writes it: the length byte,
// the characters, and a zero byte after them where the field has room.
User& name_field(User& u, std::size_t off, std::string_view text) {
  u.set_string(off, text);
  if (text.size() < usersbbs::kNameLen) u.set8(off + 1 + text.size(), 0);
  return u;
}

User user(std::string_view name, std::string_view alt1 = "", std::string_view alt2 = "") {
  User u;
  u.fill(kNoise);
  name_field(u, usersbbs::kName, name);
  name_field(u, usersbbs::kAltName1, alt1);
  return name_field(u, usersbbs::kAltName2, alt2);
}

Area area(std::string_view name) {
  return Area().fill(kNoise).set_string(msgboard::kAreaName, name);
}

Bytes info(std::uint16_t low, std::uint16_t high, std::uint16_t total) {
  return test::Record<msginfo::kSize>().fill(kNoise).set16(msginfo::kLowMsg, low)
      .set16(msginfo::kHighMsg, high).set16(msginfo::kTotalMsgs, total);
}

std::string checking(unsigned total) {
  return "\r\nChecking " + std::to_string(total) +
         " messages for new mail addressed to you ...\r\n";
}

// One redraw's digits and percent sign, as "%3d%%" gives them.
std::string fig(int value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%3d%%", value);
  return buf;
}

// The whole figure: its start at 0, then `runs` of (value, how many
// messages), then the closing 100.
std::string figures(const std::vector<std::pair<int, int>>& runs) {
  std::string s = " " + fig(0);
  for (auto [value, times] : runs) {
    for (int i = 0; i < times; ++i) s += kBack + fig(value);
  }
  return s + kBack + fig(100);
}

std::string report(unsigned total, const std::vector<std::string>& lines) {
  std::string s = "\r\n\nYou have " + std::to_string(total) +
                  " messages waiting in the following areas:\r\n"
                  "\r\nMessage Board     Message Numbers\r\n"
                  "----------------- ------------------------------------";
  for (const auto& line : lines) s += "\r\n" + line;
  return s;
}

// What follows the progress figure.
std::string tail(const std::string& out) {
  const std::string end = kBack + "100%";
  const auto at = out.rfind(end);
  return at == std::string::npos ? "<no figure>" + out : out.substr(at + end.size());
}

// A BBS data directory. Every run checks that no file in it changed, and
// that standard error holds `expected_err`.
struct Bbs {
  DataDir dir;
  std::string expected_err;

  Bbs() {
    users({user("John Smith")});
    areas({area("General Chat")});
  }
  void users(const std::vector<User>& records) { dir.write(kUsersFile, test::join(records)); }
  void areas(const std::vector<Area>& records) { dir.write(kAreasFile, test::join(records)); }
  // `name` holding `content`, or no such file.
  void put(const std::string& name, const std::optional<Bytes>& content) {
    if (content) {
      dir.write(name, *content);
    } else {
      std::filesystem::remove(dir / name);
    }
  }
  // MSGHDR.BBS with `headers` and MSGINFO.BBS as basefix leaves them.
  void base(const std::vector<Header>& headers) {
    const auto n = static_cast<std::uint16_t>(headers.size());
    base(test::join(headers), info(1, n, n));
  }
  void base(const Bytes& headers, const Bytes& msginfo) {
    dir.write(kMsgHdrFile, headers);
    dir.write(kMsgInfoFile, msginfo);
  }

  test::RunResult run(const std::vector<std::string>& args = {"John", "Smith"},
                      As who = As::kSelf) const {
    const auto before = snapshot();
    auto r = test::run_program("postscan", args, dir, who);
    EXPECT_EQ(snapshot(), before) << "a file changed";
    EXPECT_EQ(r.err, expected_err);
    EXPECT_FALSE(r.timed_out);
    return r;
  }

  std::map<std::string, Bytes> snapshot() const {
    std::map<std::string, Bytes> files;
    for (const auto& name : dir.names()) {
      if (std::filesystem::is_regular_file(dir / name)) files[name] = dir.read(name);
    }
    return files;
  }
};

// `count` messages to John Smith, at most 90 on a board.
std::vector<Header> many_mails(int count) {
  std::vector<Header> headers;
  for (int i = 0; i < count; ++i) headers.push_back(mail("John Smith", static_cast<std::uint8_t>(1 + i / 90)));
  return headers;
}

TEST(Postscan, WorkedExampleByteForByte) {
  Bbs bbs;
  std::vector<Header> headers(230, mail("Someone Else", 1));
  headers[12 - 1] = mail("John Smith", 1);
  headers[15 - 1] = mail("JOHN SMITH", 1);
  headers[100 - 1] = mail("John Smith", 1, msgheader::kReceived);
  headers[230 - 1] = mail("John Smith", 7);
  bbs.base(headers);
  bbs.areas({area("General Chat"), area("Two"), area("Three"), area("Four"), area("Five"),
             area("Six"), area("")});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, checking(230) +
                       figures({{0, 22}, {10, 23}, {20, 23}, {30, 23}, {40, 23}, {50, 23},
                                {60, 23}, {70, 23}, {80, 23}, {90, 23}, {100, 1}}) +
                       report(3, {"General Chat      12, 15", "(Unknown area)    230"}));
}

TEST(Postscan, NameIsJoinedFromTheWordsAndCut) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  };
  const std::string a(100, 'a');
  const std::string b(100, 'b');
  const Case cases[] = {
      {{"John", "Smith"}, "John Smith"},
      {{"John  Smith"}, "John  Smith"},  // typed in quotes: the blanks stay
      {{" John", "Smith "}, " John Smith "},
      {{"", ""}, " "},
      {{std::string(127, 'x')}, std::string(127, 'x')},
      {{std::string(128, 'x')}, std::string(127, 'x')},
      {{a, b}, a + " " + std::string(26, 'b')},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.users({user("Somebody")});
    bbs.base({});
    const auto r = bbs.run(c.args);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "Can't find user " + c.name + "\n") << c.name;
  }
  // The joined name is what the scan looks for.
  Bbs bbs;
  bbs.users({});
  bbs.base({mail("Someone", 1), mail("john smith", 1)});
  const auto r = bbs.run({"John", "Smith"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"}));
}

TEST(Postscan, WithoutANameOnlyTheUsageIsPrinted) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    Bbs bbs;
    bbs.base({mail("", 1)});
    const auto r = bbs.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\r\nUsage: postscan <user name>"
              "\r\nA user name is needed, for example: postscan John Smith");
  }
}

// A found user's alternate name receives mail; a user not found has none.
TEST(Postscan, UserLookup) {
  const std::string full35 = "Bartholomew Fitzgerald Worthington";  // 34
  ASSERT_EQ(full35.size() + 1, usersbbs::kNameLen);
  User length_not_consulted = user("John Smith", "Alias");
  length_not_consulted.set8(usersbbs::kName, 4);
  User run_goes_on = user("John Smith", "Alias");
  run_goes_on.set8(usersbbs::kName + 11, 'X');  // no zero byte after the name
  User fills_field = user(full35 + "e", "Alias");
  fills_field.set_string(usersbbs::kLocation, "Springfield");

  struct Case {
    const char* what;
    User record;
    std::vector<std::string> args;
    bool found;
  };
  const Case cases[] = {
      {"other case", user("JOHN SMITH", "Alias"), {"john", "smith"}, true},
      {"length byte not consulted", length_not_consulted, {"John", "Smith"}, true},
      {"characters past the length byte", run_goes_on, {"John", "Smith"}, false},
      {"name fills its field", fills_field, {full35 + "E"}, true},
      {"prefix only", user("John Smith", "Alias"), {"John", "Smit"}, false},
      {"only ASCII letters fold", user("J\xD6rg", "Alias"), {"j\xF6rg"}, false},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.users({user("Other", "Sysop"), c.record});
    bbs.base({mail("Alias", 1), mail("Sysop", 1)});
    const auto r = bbs.run(c.args);
    EXPECT_EQ(r.out.starts_with("Can't find user "), !c.found) << c.what;
    EXPECT_EQ(tail(r.out), c.found ? report(1, {"General Chat      1"}) : kNoMail) << c.what;
  }
}

TEST(Postscan, FirstOfTwoEqualRecordsWins) {
  Bbs bbs;
  bbs.users({user("John Smith", "", "First"), user("JOHN SMITH", "Second")});
  bbs.base({mail("Second", 1), mail("First", 1)});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"}));
}

TEST(Postscan, UserNotFoundStillScansForTheName) {
  Bytes piece = user("John Smith", "Alias");
  piece.resize(usersbbs::kSize - 1);
  struct Case {
    const char* what;
    std::optional<Bytes> users;
    std::string err;
  };
  const Case cases[] = {
      {"missing", std::nullopt,
       "postscan: can't open USERS.BBS: " + std::string(std::strerror(ENOENT)) + "\n"},
      {"empty", Bytes{}, ""},
      {"no match", Bytes(user("Other", "Alias")), ""},
      {"trailing piece", Bytes(user("Other")) + piece,
       "postscan: USERS.BBS is 2031 bytes, not a whole number of 1016-byte records; "
       "the last 1015 bytes are not used\n"},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.put(kUsersFile, c.users);
    bbs.expected_err = c.err;
    bbs.base({mail("Alias", 1), mail("John Smith", 1)});
    const auto r = bbs.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.out.starts_with("Can't find user John Smith\n" + checking(2))) << c.what;
    EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"})) << c.what;
  }
}

TEST(Postscan, AddresseeComparison) {
  const std::string long_name = "Maximilian Alexander Featherstonea";  // 34
  ASSERT_EQ(long_name.size(), 34u);
  Header cut_at_length = mail("John Smith", 1);
  cut_at_length.set8(msgheader::kToName, 4);  // reads as "John"
  struct Case {
    const char* what;
    Header header;
    bool listed;
  };
  const Case cases[] = {
      {"other case", mail("jOhN sMiTh", 1), true},
      {"35 characters compare as 34", mail(long_name + "Z", 1), true},
      {"length byte ends the text", cut_at_length, false},
      {"longer addressee", mail("John Smith Jr", 1), false},
      {"other attribute bits", mail("John Smith", 1, 0xEF), true},
      {"received", mail("John Smith", 1, msgheader::kReceived), false},
      {"received among others", mail("John Smith", 1, 0xFF), false},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.users({user("John Smith", long_name)});
    bbs.base({c.header});
    const auto r = bbs.run();
    EXPECT_EQ(r.status, c.listed ? 1 : 0) << c.what;
    EXPECT_EQ(tail(r.out), c.listed ? report(1, {"General Chat      1"}) : kNoMail) << c.what;
  }
}

TEST(Postscan, EmptyNamesMatchNothing) {
  Bbs bbs;
  bbs.users({user("John Smith", "", "")});
  bbs.base({mail("", 1), mail("", 2)});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tail(r.out), kNoMail);
}

TEST(Postscan, BoardKeepsNinetyNineNumbers) {
  Bbs bbs;
  std::vector<Header> headers(120, mail("John Smith", 3));
  headers.push_back(mail("John Smith", 4));
  bbs.base(headers);
  bbs.areas({area("One"), area("Two"), area("Three"), area("Four")});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 100);
  std::string numbers = "Three             1";
  for (int n = 2; n <= 99; ++n) numbers += ", " + std::to_string(n);
  EXPECT_EQ(tail(r.out), report(100, {numbers, "Four              121"}));
}

TEST(Postscan, OnlyBoardsOneToTwoHundredCount) {
  Bbs bbs;
  std::vector<Area> areas;
  for (int b = 1; b <= 201; ++b) areas.push_back(area("Area " + std::to_string(b)));
  bbs.areas(areas);
  bbs.base({mail("John Smith", 0), mail("John Smith", 201), mail("John Smith", 200),
            mail("John Smith", 255), mail("John Smith", 1)});
  bbs.expected_err = "postscan: MESSAGES.RA holds 201 records; those after the 200th are not used\n";
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tail(r.out), report(2, {"Area 1            5", "Area 200          3"}));
}

TEST(Postscan, AreaNames) {
  struct Case {
    const char* what;
    std::optional<Bytes> areas;  // MESSAGES.RA, if there is one
    std::string line;
  };
  Area noisy = area("Twelve chars");
  noisy.set8(msgboard::kAreaName, 5);  // the length byte ends the name
  Area empty_name = area("");
  empty_name.set8(msgboard::kAreaName + 1, 'X');
  const Case cases[] = {
      {"short name padded", area("Chat"), "Chat              1"},
      {"14 characters", area("Fourteen chars"), "Fourteen chars    1"},
      {"20 characters push the numbers", area("Twenty characters ok"), "Twenty characters ok    1"},
      {"40 characters read as 39", area(std::string(40, 'N')), std::string(39, 'N') + "    1"},
      {"length byte", noisy, "Twelv             1"},
      {"empty name", empty_name, "(Unknown area)    1"},
      {"no record", Bytes{}, "(Unknown area)    1"},
      {"missing file", std::nullopt, "(Unknown area)    1"},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.put(kAreasFile, c.areas);
    if (!c.areas) {
      bbs.expected_err =
          "postscan: can't open MESSAGES.RA: " + std::string(std::strerror(ENOENT)) + "\n";
    }
    bbs.base({mail("John Smith", 1)});
    EXPECT_EQ(tail(bbs.run().out), report(1, {c.line})) << c.what;
  }
  // Boards past the end of the file are unknown areas.
  Bbs bbs;
  bbs.areas(std::vector<Area>(150, area("Named")));
  bbs.base({mail("John Smith", 150), mail("John Smith", 151)});
  EXPECT_EQ(tail(bbs.run().out), report(2, {"Named             1", "(Unknown area)    2"}));
}

TEST(Postscan, NumbersWithoutAWholeHeaderAreSkipped) {
  Bbs bbs;
  Bytes headers = test::join(std::vector{mail("Other", 1), mail("John Smith", 1), mail("John Smith", 2)});
  const Bytes cut = mail("John Smith", 1);
  headers.insert(headers.end(), cut.begin(), cut.end() - 1);
  bbs.base(headers, info(0, 9, 9));  // message 0 has no header either
  bbs.expected_err =
      "postscan: MSGHDR.BBS is 747 bytes, not a whole number of 187-byte records; "
      "the last 186 bytes are not used\n";
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, checking(9) + figures({{0, 10}}) + report(2, {"General Chat      2", "(Unknown area)    3"}));
}

TEST(Postscan, MessageInfo) {
  struct Case {
    const char* what;
    Bytes msginfo;
    std::string out;
    std::string err = "";
  };
  const std::string none = figures({}) + kNoMail;
  const Case cases[] = {
      {"empty base", info(1, 0, 0), checking(0) + none},
      {"low above high", info(5, 2, 50), checking(50) + none},
      {"cut short", Bytes{1, 0, 2, 0, 9}, checking(9) + figures({{0, 2}}) + kNoMail,
       "postscan: MSGINFO.BBS is 5 bytes, not 406; the missing 401 bytes are taken as zero\n"},
      {"longer", info(1, 0, 0) + Bytes{7}, checking(0) + none,
       "postscan: MSGINFO.BBS is 407 bytes, not 406; the last byte is not used\n"},
      {"numbers above 32767", info(40000, 39999, 40000), checking(40000) + none},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.base({}, c.msginfo);
    bbs.expected_err = c.err;
    const auto r = bbs.run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST(Postscan, ProgressFigure) {
  struct Case {
    std::uint16_t low, high, total;
    std::vector<std::pair<int, int>> runs;
  };
  const Case cases[] = {
      {1, 15, 15, {{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}, {70, 1}, {80, 1},
                   {90, 1}, {100, 1}, {110, 1}, {120, 1}, {130, 1}, {140, 1}, {150, 1}}},
      {1, 1000, 1000, {{0, 99}, {10, 100}, {20, 100}, {30, 100}, {40, 100}, {50, 100},
                       {60, 100}, {70, 100}, {80, 100}, {90, 100}, {100, 1}}},
      {1, 3, 9, {{0, 3}}},               // no tenth to count by
      {4, 6, 25, {{20, 2}, {30, 1}}},    // tenths of 2, whole ones only
      {99, 101, 10, {{990, 1}, {999, 2}}},
      {65535, 65535, 65535, {{100, 1}}},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.base({}, info(c.low, c.high, c.total));
    const auto r = bbs.run();
    EXPECT_EQ(r.out, checking(c.total) + figures(c.runs) + kNoMail) << c.low << ".." << c.high;
  }
}

TEST(Postscan, ExitStatusIsTheCountCappedAt255) {
  struct Case {
    int count;
    int status;
  };
  for (const Case c : {Case{1, 1}, Case{255, 255}, Case{256, 255}, Case{300, 255}}) {
    Bbs bbs;
    bbs.base(many_mails(c.count));
    const auto r = bbs.run();
    EXPECT_EQ(r.status, c.status) << c.count;
    EXPECT_TRUE(tail(r.out).starts_with("\r\n\nYou have " + std::to_string(c.count) + " messages"))
        << c.count;
  }
}

TEST(Postscan, FullRangeOfMessageNumbers) {
  Bbs bbs;
  bbs.dir.write_sparse(kMsgHdrFile, std::uint64_t{65535} * msgheader::kSize);
  {
    std::fstream f(bbs.dir / kMsgHdrFile, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint64_t n : {40000, 65535}) {
      const Bytes h = mail("John Smith", 1);
      f.seekp(static_cast<std::streamoff>((n - 1) * msgheader::kSize));
      f.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
    }
    ASSERT_TRUE(f.good());
  }
  bbs.dir.write(kMsgInfoFile, info(1, 65535, 40000));
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with(checking(40000) + " " + fig(0) + kBack + fig(0)));
  EXPECT_EQ(r.out.size(), checking(40000).size() + 5 + 65536u * 8 +
                              report(2, {"General Chat      40000, 65535"}).size());
  EXPECT_EQ(tail(r.out), report(2, {"General Chat      40000, 65535"}));
}

// Whatever stands in place of a file, the run neither blocks nor reads it:
// USERS.BBS and MESSAGES.RA are then done without, as when missing; without
// MSGINFO.BBS or MSGHDR.BBS there is no scan.
TEST(Postscan, UnusableFiles) {
  enum Place { kMissing, kDirectory, kFifo, kDevZero, kUnreadable };
  const std::string found = "Can't find user John Smith\n";
  const std::string unknown = report(1, {"(Unknown area)    1"});
  struct Case {
    std::string file;
    Place place;
    std::string out_start;  // the output begins so
    std::string out_tail;   // and ends so after the figure ("": no figure)
    std::string kind;  // "": not refused for its kind
  };
  // A file that is there but cannot be opened is not a missing one: the
  // user's other names, or the areas' names, would be dropped from a report
  // that looked whole.
  const Case cases[] = {
      {kUsersFile, kMissing, found, report(1, {"General Chat      1"}), ""},
      {kUsersFile, kUnreadable, "", "", ""},
      {kAreasFile, kUnreadable, "", "", ""},
      {kMsgInfoFile, kUnreadable, "\r\nCan't open MSGINFO.BBS", "", ""},
      {kMsgHdrFile, kUnreadable, checking(1) + "\r\nCan't open MSGHDR.BBS", "", ""},
      {kUsersFile, kDirectory, found, report(1, {"General Chat      1"}), "a directory"},
      {kUsersFile, kFifo, found, report(1, {"General Chat      1"}), "a FIFO"},
      {kUsersFile, kDevZero, found, report(1, {"General Chat      1"}), "a character device"},
      {kAreasFile, kMissing, checking(1), unknown, ""},
      {kAreasFile, kFifo, checking(1), unknown, "a FIFO"},
      {kAreasFile, kDevZero, checking(1), unknown, "a character device"},
      {kMsgInfoFile, kMissing, "\r\nCan't open MSGINFO.BBS", "", ""},
      {kMsgInfoFile, kDirectory, "\r\nCan't open MSGINFO.BBS", "", "a directory"},
      {kMsgInfoFile, kFifo, "\r\nCan't open MSGINFO.BBS", "", "a FIFO"},
      {kMsgInfoFile, kDevZero, "\r\nCan't open MSGINFO.BBS", "", "a character device"},
      {kMsgHdrFile, kMissing, checking(1) + "\r\nCan't open MSGHDR.BBS", "", ""},
      {kMsgHdrFile, kDirectory, checking(1) + "\r\nCan't open MSGHDR.BBS", "", "a directory"},
      {kMsgHdrFile, kFifo, checking(1) + "\r\nCan't open MSGHDR.BBS", "", "a FIFO"},
      {kMsgHdrFile, kDevZero, checking(1) + "\r\nCan't open MSGHDR.BBS", "", "a character device"},
  };
  for (const auto& c : cases) {
    const std::string what =
        c.file + " as " + (!c.kind.empty() ? c.kind : c.place == kMissing ? "missing" : "unreadable");
    SCOPED_TRACE(what);
    if ((c.place == kFifo || c.place == kDevZero || c.place == kUnreadable) &&
        test::skip_row_unless_posix(what)) {
      continue;
    }
    Bbs bbs;
    bbs.base({mail("John Smith", 1)});
    if (c.place != kUnreadable) bbs.put(c.file, std::nullopt);
    switch (c.place) {
      case kMissing: break;
      case kDirectory: std::filesystem::create_directory(bbs.dir / c.file); break;
      case kFifo: bbs.dir.make_fifo(c.file); break;
      case kDevZero: bbs.dir.symlink(c.file, "/dev/zero"); break;
      case kUnreadable: bbs.dir.make_unreadable(c.file); break;
    }
    if (!c.kind.empty()) {
      bbs.expected_err = "postscan: " + c.file + " is " + c.kind + ", not a regular file; not used\n";
    } else {
      bbs.expected_err = "postscan: can't open " + c.file + ": " +
                         std::strerror(c.place == kMissing ? ENOENT : EACCES) + "\n";
    }
    const auto r = bbs.run({"John", "Smith"}, c.place == kUnreadable ? As::kNobody : As::kSelf);
    EXPECT_EQ(r.status, c.out_tail.empty() ? 0 : 1);
    if (c.out_tail.empty()) {
      EXPECT_EQ(r.out, c.out_start);
    } else {
      EXPECT_TRUE(r.out.starts_with(c.out_start)) << r.out;
      EXPECT_EQ(tail(r.out), c.out_tail);
    }
  }
}

// The name as the data files hold it, in code page 437. On Windows it
// reaches postscan as the wide characters "Jürgen Müller", and is found
// only if postscan takes its command line in the console's code page: the
// C runtime's argv would hold the ANSI code page's 0xFC for "ü".
TEST(Postscan, NameInTheDosCodePage) {
  Bbs bbs;
  bbs.users({user("John Smith"), user("J\x81rgen M\x81ller", "J\x81rgen")});
  bbs.base({mail("J\x81rgen", 1), mail("J\xFCrgen", 1), mail("J\x81rgen M\x81ller", 1)});
  const auto r = bbs.run({"J\x81rgen", "M\x81ller"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.out.starts_with("Can't find user")) << r.out;
  EXPECT_EQ(tail(r.out), report(2, {"General Chat      1, 3"}));
}

// A script may run postscan with its standard input and output closed: the
// report goes nowhere then, but the status still counts the mail. (Standard
// error stays open: a memory checker run around postscan needs it.)
TEST(Postscan, ClosedStandardStreamsKeepTheStatus) {
  Bbs bbs;
  bbs.base({mail("John Smith", 1), mail("John Smith", 1)});
  test::RunOptions closed;
  closed.in = closed.out = test::Stream::kClosed;
  const auto r = test::run_program("postscan", {"John", "Smith"}, bbs.dir, closed);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
}

TEST(Postscan, ReadOnlyFilesAreEnough) {
  Bbs bbs;
  bbs.base({mail(kNotYou, 1), mail("John Smith", 1)});
  for (const auto& name : bbs.dir.names()) bbs.dir.make_read_only(name);
  const auto r = bbs.run({"John", "Smith"}, As::kNobody);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"}));
}

TEST(Postscan, HeapRunningOut) {
  struct Case {
    long allowed;
    std::string out;
  };
  // The area table is the first allocation, the mailboxes the second.
  const Case cases[] = {
      {0, "Can't allocate memory for boards"},
      {1, checking(1) + "Can't allocate memory for mailboxes\n"},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.base({mail("John Smith", 1)});
    // Opening the headers would show as a message of its own.
    bbs.put(kMsgHdrFile, std::nullopt);
    test::FaultyPlatform heap;
    heap.allow_allocations(c.allowed);
    const auto r = test::run_in_process(postscan::run, {"John", "Smith"}, bbs.dir, heap);
    EXPECT_EQ(r.status, 0) << c.allowed;
    EXPECT_EQ(r.out, c.out) << c.allowed;
  }
}

// Records how much standard output had been written at each write.
class WriteLog : public test::CapturePlatform {
 public:
  std::vector<std::size_t> marks;

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    const bool ok = CapturePlatform::write_standard(s, bytes, error);
    if (s == Stream::kOut) marks.push_back(out.size());
    return ok;
  }
};

TEST(Postscan, FlushesWhenTheFigureChanges) {
  Bbs bbs;
  bbs.base({}, info(1, 1000, 1000));
  WriteLog log;
  const auto r = test::run_in_process(postscan::run, {"John", "Smith"}, bbs.dir, log);
  // At the start, whenever the value moves on (messages 100, 200, ... 1000),
  // at the closing 100, and at the end of the run.
  const std::size_t start = checking(1000).size() + 5;
  std::vector<std::size_t> want{start};
  for (std::size_t n = 100; n <= 1000; n += 100) want.push_back(start + 8 * n);
  want.push_back(start + 8 * 1000 + 8);
  want.push_back(start + 8 * 1000 + 8 + kNoMail.size());
  EXPECT_EQ(log.marks, want);
  EXPECT_EQ(r.out, checking(1000) + figures({{0, 99}, {10, 100}, {20, 100}, {30, 100},
                                              {40, 100}, {50, 100}, {60, 100}, {70, 100},
                                              {80, 100}, {90, 100}, {100, 1}}) + kNoMail);
}

// Data directories copied from DOS often hold the files in lower or mixed
// case; the outcome is the same as with the upper-case names.
TEST(Postscan, FilesInAnyCase) {
  Bbs upper;
  upper.base({mail("Someone Else", 1), mail("John Smith", 1)});
  const auto expect = upper.run();
  ASSERT_EQ(expect.status, 1);
  for (const bool lower : {true, false}) {
    Bbs bbs;
    bbs.base({mail("Someone Else", 1), mail("John Smith", 1)});
    for (const auto& name : bbs.dir.names()) {
      std::string renamed = name;
      for (std::size_t i = lower ? 0 : 1; i < renamed.size(); ++i) {
        renamed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(renamed[i])));
      }
      std::filesystem::rename(bbs.dir / name, bbs.dir / renamed);
    }
    const auto r = bbs.run();
    EXPECT_EQ(r.status, expect.status) << lower;
    EXPECT_EQ(r.out, expect.out) << lower;
  }
}

TEST(Postscan, AmbiguousNamesAreNotGuessed) {
  WENDMARK_SKIP_UNLESS_POSIX("two case variants of one name");
  const std::string why = ": more than one file answers to this name (";
  {
    // Two user files: as when USERS.BBS cannot be opened.
    Bbs bbs;
    bbs.base({mail("John Smith", 1)});
    std::filesystem::rename(bbs.dir / kUsersFile, bbs.dir / "users.bbs");
    bbs.users({user("John Smith")});
    std::filesystem::rename(bbs.dir / kUsersFile, bbs.dir / "Users.BBS");
    const auto r = test::run_program("postscan", {"John", "Smith"}, bbs.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("Can't find user John Smith\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, std::string(kUsersFile) + why + "Users.BBS, users.bbs); none is used\n");
  }
  {
    // Two header files: as when MSGHDR.BBS cannot be opened.
    Bbs bbs;
    bbs.base({mail("John Smith", 1)});
    std::filesystem::rename(bbs.dir / kMsgHdrFile, bbs.dir / "msghdr.bbs");
    bbs.dir.write("MsgHdr.Bbs", {});
    const auto r = test::run_program("postscan", {"John", "Smith"}, bbs.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, checking(1) + "\r\nCan't open MSGHDR.BBS");
    EXPECT_EQ(r.err, std::string(kMsgHdrFile) + why + "MsgHdr.Bbs, msghdr.bbs); none is used\n");
  }
}

}  // namespace
}  // namespace wm
