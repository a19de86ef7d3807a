// postscan run as a program in a temporary data directory, and in-process
// where the heap or the output stream must be watched.
#include "postscan/postscan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "formats/users.h"
#include "tests/support/fixture.h"

namespace wm {
namespace {

using test::As;
using test::Bytes;
using test::Header;
using test::Outcome;
using test::User;
using test::operator+;
using test::postscan::area_line;
using test::postscan::checking;
using test::postscan::figure;
using test::postscan::report;

const std::string kNoMail = test::postscan::no_mail();
const std::string kNotYou(34, 'Q');  // an addressee no test user has

// A message to `to` on `board`; the bytes no reader interprets are noise,
// and so are those after the addressee's characters.
Header mail(std::string_view to, std::uint8_t board, std::uint8_t attr = 0) {
  // The board comes first in the support helper and the addressee first here, so keep the swap
  // when changing either signature.
  return test::header(board, to, attr);
}

// A name left out is an empty string in the record, and an empty alternate name must match no
// addressee; EmptyNamesMatchNothing holds postscan to that.
User user(std::string name, std::string alt1 = "", std::string alt2 = "") {
  return test::user({.name = std::move(name), .alt1 = std::move(alt1), .alt2 = std::move(alt2)});
}

using test::area;

// The three figures are written as given and need not agree with each other or with the headers;
// several tests depend on such a mismatch.
Bytes info(std::uint16_t low, std::uint16_t high, std::uint16_t total) {
  return test::info(low, high, total, {}, test::kNoise);
}

// What follows the progress figure.
std::string tail(const std::string& out) {
  // The last match counts, since the same bytes can come up earlier: with 1000 messages, number
  // 1000 already shows 100% before the closing figure does. Output without the figure comes back
  // with a marker in front, so a comparison fails and still shows what was printed.
  const std::string end = "\b\b\b\b100%";
  const auto at = out.rfind(end);
  return at == std::string::npos ? "<no figure>" + out : out.substr(at + end.size());
}

// A BBS data directory. Every run checks that no file in it changed, and
// that standard error holds `expected_err`.
struct Bbs : test::Bbs {
  // Set this before run() when a message on standard error is expected; left empty, it demands
  // silence there.
  std::string expected_err;

  // The default board has one user without alternate names and one area, so board 1 is General
  // Chat and higher boards are unknown. There is no message base until a test calls base().
  Bbs() : test::Bbs("postscan", postscan::run) {
    users({user("John Smith")});
    areas({area("General Chat")});
  }
  void users(const std::vector<User>& records) { put(kUsersFile, test::join(records)); }
  void areas(const std::vector<test::Area>& records) { put(kAreasFile, test::join(records)); }
  // MSGHDR.BBS with `headers` and MSGINFO.BBS as basefix leaves them.
  void base(const std::vector<Header>& headers) {
    // Message numbers run from 1 to n. With no headers this gives low 1 and high 0, an empty
    // range. The count has to fit 16 bits, as the info record's figures do.
    const auto n = static_cast<std::uint16_t>(headers.size());
    base(test::join(headers), info(1, n, n));
  }
  // Takes the two files separately, for tests in which the info record and the headers disagree.
  void base(const Bytes& headers, const Bytes& msginfo) {
    put(kMsgHdrFile, headers).put(kMsgInfoFile, msginfo);
  }

  // Tests that call test::run_program directly pass these checks by and have to compare the status
  // and the error text themselves.
  Outcome run(const std::vector<std::string>& args = {"John", "Smith"}, As who = As::kSelf) const {
    const Outcome r = test::Bbs::run(args, who);
    EXPECT_EQ(r.changed_but({}), "");
    EXPECT_EQ(r.err, expected_err);
    EXPECT_FALSE(r.timed_out);
    return r;
  }
};

// `count` messages to John Smith, at most 90 on a board.
std::vector<Header> many_mails(int count) {
  std::vector<Header> headers;
  // Messages 1 to 90 go to board 1, 91 to 180 to board 2, and 300 messages reach board 4. A board
  // counts no more than 99 messages, so fuller boards would make the total fall short of `count`.
  for (int i = 0; i < count; ++i)
    headers.push_back(mail("John Smith", static_cast<std::uint8_t>(1 + i / 90)));
  return headers;
}

// A tenth of 230 is 23, so messages 1 to 22 show 0, 23 to 45 show 10, and so on until number 230
// alone shows 100. Three of the four messages to John Smith are counted.
TEST(Postscan, WorkedExampleByteForByte) {
  Bbs bbs;
  std::vector<Header> headers(230, mail("Someone Else", 1));
  // Message numbers start at 1 and the vector at 0, hence the subtraction.
  headers[12 - 1] = mail("John Smith", 1);
  headers[15 - 1] = mail("JOHN SMITH", 1);
  // Already received, so it is neither listed nor counted.
  headers[100 - 1] = mail("John Smith", 1, msgheader::kReceived);
  // Board 7 does have an area record, but its name is empty, and that is reported like a board
  // without a record.
  headers[230 - 1] = mail("John Smith", 7);
  bbs.base(headers);
  bbs.areas({area("General Chat"), area("Two"), area("Three"), area("Four"), area("Five"),
             area("Six"), area("")});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 3);
  // clang-format off
  EXPECT_EQ(r.out, checking(230) +
                       figure({{0, 22}, {10, 23}, {20, 23}, {30, 23}, {40, 23}, {50, 23},
                                {60, 23}, {70, 23}, {80, 23}, {90, 23}, {100, 1}}) +
                       report(3, {"General Chat      12, 15", "(Unknown area)    230"}));
  // clang-format on
}

TEST(Postscan, NameIsJoinedFromTheWordsAndCut) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
  };
  // The joined name is cut at 127 characters: 100 of a, one blank and 26 of b make 127, and the
  // other 74 are dropped.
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
    // Nobody in the user file matches, so the first line of output quotes the joined name back and
    // shows exactly where it was cut.
    bbs.users({user("Somebody")});
    bbs.base({});
    const auto r = bbs.run(c.args);
    // Without a line end, npos + 1 wraps to 0 and the empty string is compared, which fails as it
    // should.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), test::postscan::cant_find(c.name)) << c.name;
  }
  // The joined name is what the scan looks for.
  Bbs bbs;
  // With no user record at all, only the name from the command line is left to match, here in
  // another case.
  bbs.users({});
  bbs.base({mail("Someone", 1), mail("john smith", 1)});
  const auto r = bbs.run({"John", "Smith"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"}));
}

TEST(Postscan, WithoutANameOnlyTheUsageIsPrinted) {
  // A single empty word counts as no name, while two empty words, in the test above, join to one
  // blank and are a name.
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
    Bbs bbs;
    // This message has an empty addressee, so a scan for the empty name would have something to
    // meet.
    bbs.base({mail("", 1)});
    const auto r = bbs.run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, test::postscan::usage());
  }
}

// A found user's alternate name receives mail; a user not found has none.
TEST(Postscan, UserLookup) {
  const std::string full35 = "Bartholomew Fitzgerald Worthington";  // 34
  ASSERT_EQ(full35.size() + 1, usersbbs::kNameLen);
  User length_not_consulted = user("John Smith", "Alias");
  // Were the length byte used, the name would read as "John" and the user would not be found.
  length_not_consulted.set8(usersbbs::kName, 4);
  User run_goes_on = user("John Smith", "Alias");
  // The length byte is at offset 0 and the ten characters at 1 to 10, so offset 11 is the first
  // byte after the name. With an X there the stored name reads on as "John SmithX...".
  run_goes_on.set8(usersbbs::kName + 11, 'X');  // no zero byte after the name
  // 34 characters and the "e" take up all 35, leaving no zero byte, so the end of the field has to
  // end the name.
  User fills_field = user(full35 + "e", "Alias");
  fills_field.set_string(usersbbs::kLocation, "Springfield");

  struct Case {
    const char* what;
    User record;
    std::vector<std::string> args;
    // Alternate names are known only from the matched record, so mail to Alias is listed just when
    // this is true.
    bool found;
  };
  const Case cases[] = {
      {"other case", user("JOHN SMITH", "Alias"), {"john", "smith"}, true},
      {"z folds as a does", user("ZARA ZANZI", "Alias"), {"zara", "zanzi"}, true},
      {"length byte not consulted", length_not_consulted, {"John", "Smith"}, true},
      {"characters past the length byte", run_goes_on, {"John", "Smith"}, false},
      {"name fills its field", fills_field, {full35 + "E"}, true},
      {"prefix only", user("John Smith", "Alias"), {"John", "Smit"}, false},
      {"only ASCII letters fold", user("J\xD6rg", "Alias"), {"j\xF6rg"}, false},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    // The wanted record is second, and the first has an alternate name with mail of its own;
    // listing message 2 would mean the names came from the wrong record.
    bbs.users({user("Other", "Sysop"), c.record});
    bbs.base({mail("Alias", 1), mail("Sysop", 1)});
    const auto r = bbs.run(c.args);
    EXPECT_EQ(r.out.starts_with("Can't find user "), !c.found) << c.what;
    EXPECT_EQ(tail(r.out), c.found ? report(1, {"General Chat      1"}) : kNoMail) << c.what;
  }
}

TEST(Postscan, FirstOfTwoEqualRecordsWins) {
  Bbs bbs;
  // The alternate names differ, so the number listed tells which record was used: 2 for the first,
  // 1 for the second.
  bbs.users({user("John Smith", "", "First"), user("JOHN SMITH", "Second")});
  bbs.base({mail("Second", 1), mail("First", 1)});
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"}));
}

TEST(Postscan, UserNotFoundStillScansForTheName) {
  Bytes piece = user("John Smith", "Alias");
  // One byte short of a record, this piece holds the very name looked for. With the whole record
  // before it the file has 2031 bytes, two records of 1016 less one, and the piece must be
  // reported and not searched.
  piece.resize(usersbbs::kSize - 1);
  struct Case {
    const char* what;
    std::optional<Bytes> users;
    std::string err;
  };
  // A missing or empty USERS.BBS is the sweep's.
  const Case cases[] = {
      {"no match", Bytes(user("Other", "Alias")), ""},
      {"trailing piece", Bytes(user("Other")) + piece,
       test::part_record("postscan", kUsersFile, 2031, usersbbs::kSize)},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.put(kUsersFile, c.users);
    bbs.expected_err = c.err;
    // Message 1 is for the alternate name of a user who was not found, so it stays out; message 2
    // matches the name as typed.
    bbs.base({mail("Alias", 1), mail("John Smith", 1)});
    const auto r = bbs.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(r.out.starts_with(test::postscan::cant_find("John Smith") + checking(2))) << c.what;
    EXPECT_EQ(tail(r.out), report(1, {"General Chat      2"})) << c.what;
  }
}

TEST(Postscan, AddresseeComparison) {
  const std::string long_name = "Maximilian Alexander Featherstonea";  // 34
  ASSERT_EQ(long_name.size(), 34u);
  Header cut_at_length = mail("John Smith", 1);
  // The length byte of an addressee is obeyed, unlike that of a name in the user file.
  cut_at_length.set8(msgheader::kToName, 4);  // reads as "John"
  struct Case {
    const char* what;
    Header header;
    bool listed;
  };
  // 0xEF sets every attribute bit but 0x10 and the message is listed; 0xFF adds that one bit and
  // it is not. The received flag alone decides, whatever else is set.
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
    // The 34-character name is an alternate, so each header is compared with it as well as with
    // John Smith.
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
  // Only 99 of these 120 are kept, and the status counts what is kept: 99 on board 3 and 1 on
  // board 4 make 100, not 121.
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
  std::vector<test::Area> areas;
  // One area more than the table of 200 holds; the surplus record is reported on standard error
  // and the run goes on.
  for (int b = 1; b <= 201; ++b) areas.push_back(area("Area " + std::to_string(b)));
  bbs.areas(areas);
  // Boards 0, 201 and 255 are dropped without a count. The report goes by board and not by
  // message, so message 5 on board 1 comes before message 3 on board 200.
  bbs.base({mail("John Smith", 0), mail("John Smith", 201), mail("John Smith", 200),
            mail("John Smith", 255), mail("John Smith", 1)});
  bbs.expected_err = test::past_table("postscan", kAreasFile, 201, 200);
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(tail(r.out), report(2, {"Area 1            5", "Area 200          3"}));
}

TEST(Postscan, AreaNames) {
  struct Case {
    const char* what;
    Bytes areas;  // MESSAGES.RA
    std::string line;
  };
  test::Area noisy = area("Twelve chars");
  noisy.set8(msgboard::kAreaName, 5);  // the length byte ends the name
  test::Area empty_name = area("");
  // The length byte stays 0 with a character behind it, so the name is still empty.
  empty_name.set8(msgboard::kAreaName + 1, 'X');
  // A name is padded to 14 characters and four blanks follow, which puts the numbers in column 19.
  // Longer names are not cut to fit but push the numbers right.
  const Case cases[] = {
      {"short name padded", area("Chat"), "Chat              1"},
      {"14 characters", area("Fourteen chars"), "Fourteen chars    1"},
      {"20 characters push the numbers", area("Twenty characters ok"), "Twenty characters ok    1"},
      {"40 characters read as 39", area(std::string(40, 'N')), std::string(39, 'N') + "    1"},
      {"length byte", noisy, "Twelv             1"},
      {"empty name", empty_name, "(Unknown area)    1"},
      // An empty or missing MESSAGES.RA is the sweep's.
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.put(kAreasFile, c.areas);
    bbs.base({mail("John Smith", 1)});
    EXPECT_EQ(tail(bbs.run().out), report(1, {c.line})) << c.what;
  }
  // Boards past the end of the file are unknown areas.
  Bbs bbs;
  // The file ends with the record for board 150, so 151 is the first board without one.
  bbs.areas(std::vector<test::Area>(150, area("Named")));
  bbs.base({mail("John Smith", 150), mail("John Smith", 151)});
  EXPECT_EQ(tail(bbs.run().out), report(2, {"Named             1", "(Unknown area)    2"}));
}

TEST(Postscan, NumbersWithoutAWholeHeaderAreSkipped) {
  Bbs bbs;
  Bytes headers =
      test::join(std::vector{mail("Other", 1), mail("John Smith", 1), mail("John Smith", 2)});
  const Bytes cut = mail("John Smith", 1);
  // The last header lacks its final byte, making the file 747 bytes, four headers of 187 less one.
  // It is addressed to John Smith, so reading it would wrongly list message 4.
  headers.insert(headers.end(), cut.begin(), cut.end() - 1);
  bbs.base(headers, info(0, 9, 9));  // message 0 has no header either
  bbs.expected_err = test::part_record("postscan", kMsgHdrFile, 747, msgheader::kSize);
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  // Numbers 0 to 9 are ten steps of the figure, though only three have a header. The total of 9
  // has no whole tenth, so the figure stays at 0.
  EXPECT_EQ(r.out, checking(9) + figure({{0, 10}}) +
                       report(2, {"General Chat      2", "(Unknown area)    3"}));
}

TEST(Postscan, MessageInfo) {
  struct Case {
    const char* what;
    Bytes msginfo;
    std::string out;
    std::string err = "";
  };
  // With no message to step over, only the opening and the closing figure are printed.
  const std::string none = figure({}) + kNoMail;
  // The cut record still gives low 1 and high 2, and its lone last byte is read as a total of 9
  // with the missing high byte taken as zero. The last case shows that the figures are unsigned:
  // 40000 must not print as a negative number.
  const Case cases[] = {
      {"empty base", info(1, 0, 0), checking(0) + none},
      {"low above high", info(5, 2, 50), checking(50) + none},
      {"cut short", Bytes{1, 0, 2, 0, 9}, checking(9) + figure({{0, 2}}) + kNoMail,
       test::wrong_size("postscan", kMsgInfoFile, 5, msginfo::kSize)},
      // One byte longer is the sweep's.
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
    // Each pair is a value shown and how many messages in a row show it.
    std::vector<std::pair<int, int>> runs;
  };
  // clang-format off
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
  // clang-format on
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.base({}, info(c.low, c.high, c.total));
    const auto r = bbs.run();
    EXPECT_EQ(r.out, checking(c.total) + figure(c.runs) + kNoMail) << c.low << ".." << c.high;
  }
}

TEST(Postscan, ExitStatusIsTheCountCappedAt255) {
  struct Case {
    int count;
    int status;
  };
  // A POSIX exit status keeps only eight bits, so 256 would arrive as 0 and look like no mail. The
  // printed count is not capped.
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
  // The holes read as zeros, which makes them headers with an empty addressee that match nobody,
  // and the 12 million bytes need not be written out.
  bbs.dir.write_sparse(kMsgHdrFile, std::uint64_t{65535} * msgheader::kSize);
  {
    // The block closes the stream, and so writes out its buffer, before postscan opens the file.
    std::fstream f(bbs.dir / kMsgHdrFile, std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint64_t n : {40000, 65535}) {
      const Bytes h = mail("John Smith", 1);
      f.seekp(static_cast<std::streamoff>((n - 1) * msgheader::kSize));
      f.write(reinterpret_cast<const char*>(h.data()), static_cast<std::streamsize>(h.size()));
    }
    ASSERT_TRUE(f.good());
  }
  // The highest number is the largest 16 bits can hold, so a 16-bit loop counter would wrap to 0
  // and the scan would never end. The total is lower than that, which takes the figure past 100 to
  // 160.
  bbs.dir.write(kMsgInfoFile, info(1, 65535, 40000));
  const auto r = bbs.run();
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.starts_with(checking(40000) + " " + test::postscan::figure_value(0) +
                                "\b\b\b\b" + test::postscan::figure_value(0)));
  // The 5 is a blank and the first four-character figure. Each of the 65535 messages then writes
  // four backspaces and four characters, and the closing figure makes 65536 times 8.
  EXPECT_EQ(r.out.size(), checking(40000).size() + 5 + 65536u * 8 +
                              report(2, {"General Chat      40000, 65535"}).size());
  EXPECT_EQ(tail(r.out), report(2, {"General Chat      40000, 65535"}));
}

// The name as the data files hold it, in code page 437. On Windows it
// reaches postscan as the wide characters "Jürgen Müller", and is found
// only if postscan takes its command line in the console's code page: the
// C runtime's argv would hold the ANSI code page's 0xFC for "ü".
TEST(Postscan, NameInTheDosCodePage) {
  Bbs bbs;
  bbs.users({user("John Smith"), user("J\x81rgen M\x81ller", "J\x81rgen")});
  // Message 2 spells the name with 0xFC, a different byte, so it must not be listed; 1 and 3 match
  // the alternate and the full name.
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
  // On POSIX a newly opened file takes the lowest free descriptor, so with both closed a data file
  // may be given the number of a standard stream.
  closed.in = closed.out = test::Stream::kClosed;
  const auto r = test::run_program("postscan", {"John", "Smith"}, bbs.dir, closed);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
}

TEST(Postscan, ReadOnlyFilesAreEnough) {
  Bbs bbs;
  bbs.base({mail(kNotYou, 1), mail("John Smith", 1)});
  for (const auto& name : bbs.dir.names()) bbs.dir.make_read_only(name);
  // Root may ignore permission bits on POSIX, so a run under the tester's own account might prove
  // nothing.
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
      {0, test::postscan::no_boards()},
      {1, checking(1) + test::postscan::no_mailboxes()},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    bbs.base({mail("John Smith", 1)});
    // Opening the headers would show as a message of its own.
    bbs.put(kMsgHdrFile, std::nullopt);
    test::FaultyPlatform heap;
    heap.allow_allocations(c.allowed);
    // Only an in-process run can be given a platform whose allocations fail.
    const auto r = bbs.run_in_process({"John", "Smith"}, heap);
    EXPECT_EQ(r.status, 0) << c.allowed;
    EXPECT_EQ(r.out, c.out) << c.allowed;
  }
}

// Records how much standard output had been written at each write.
class WriteLog : public test::CapturePlatform {
 public:
  std::vector<std::size_t> marks;

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    // The base class appends the bytes first, so each mark is the total including the write just
    // made.
    const bool ok = CapturePlatform::write_standard(s, bytes, error);
    if (s == Stream::kOut) marks.push_back(out.size());
    return ok;
  }
};

TEST(Postscan, FlushesWhenTheFigureChanges) {
  Bbs bbs;
  bbs.base({}, info(1, 1000, 1000));
  WriteLog log;
  const auto r = bbs.run_in_process({"John", "Smith"}, log);
  // At the start, whenever the value moves on (messages 100, 200, ... 1000),
  // at the closing 100, and at the end of the run.
  const std::size_t start = checking(1000).size() + 5;
  // Thirteen writes are expected for 1001 rewritten figures. A message costs 8 bytes, and the
  // write at message 100 includes its own figure, hence start + 8 * n. The closing 100 is written
  // out although message 1000 already showed that value.
  std::vector<std::size_t> want{start};
  for (std::size_t n = 100; n <= 1000; n += 100) want.push_back(start + 8 * n);
  want.push_back(start + 8 * 1000 + 8);
  want.push_back(start + 8 * 1000 + 8 + kNoMail.size());
  EXPECT_EQ(log.marks, want);
  EXPECT_EQ(r.out, checking(1000) +
                       figure({{0, 99},
                               {10, 100},
                               {20, 100},
                               {30, 100},
                               {40, 100},
                               {50, 100},
                               {60, 100},
                               {70, 100},
                               {80, 100},
                               {90, 100},
                               {100, 1}}) +
                       kNoMail);
}

}  // namespace
}  // namespace wm
