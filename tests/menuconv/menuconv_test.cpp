// menuconv run as a program in a temporary data directory, and in-process
// where the heap has to fail.
//
// Offsets and sizes are written out here rather than taken from the layout
// header, so that a wrong constant there shows as a failure here.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "core/file.h"
#include "menuconv/menuconv.h"
#include "tests/support/fixture.h"

namespace wm {
namespace {

using namespace std::string_view_literals;
using test::As;
using test::Bytes;
using test::DataDir;
using test::operator+;
using test::NewMenu;
using test::OldMenu;
using test::menuconv::loading;
using test::menuconv::record;

test::OldMenu old_record(std::string_view text1, std::string_view text2) {
  return test::old_menu(text1, text2);
}
Bytes new_record(std::string_view text1, std::string_view text2) {
  return test::new_menu(text1, text2);
}

// Everything printed before the first record's number.
std::string head(std::size_t records, const std::string& oldmenu = "MAIN",
                 const std::string& newmenu = "MAIN.NEW") {
  return loading(oldmenu) + test::menuconv::writing(newmenu) + test::menuconv::converting(records);
}

// A data directory holding the old menu file MAIN; every run leaves it as
// it was, and writes nothing but MAIN.NEW.
struct Menus : test::Bbs {
  explicit Menus(const Bytes& old) : Bbs("menuconv", menuconv::run) { put("MAIN", old); }
  test::Outcome run(const std::vector<std::string>& args = {"MAIN", "MAIN.NEW"},
                    As who = As::kSelf) const {
    const test::Outcome r = Bbs::run(args, who);
    EXPECT_EQ(r.changed_but({"MAIN.NEW"}), "");
    return r;
  }
  test::Outcome run_in_process(test::CapturePlatform& platform) const {
    const test::Outcome r = Bbs::run_in_process({"MAIN", "MAIN.NEW"}, platform);
    EXPECT_EQ(r.changed_but({"MAIN.NEW"}), "");
    return r;
  }
};

TEST(Menuconv, TwoRecordRunByteForByte) {
  Menus m(test::join(std::vector{old_record("Main menu\0"sv, "Press a key\0"sv),
                                 old_record("Files\0"sv, "\0"sv)}));
  const auto r = m.run({"MAIN", "MAIN.NEW", "IGNORED"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "\r\nLoading menu: MAIN ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167"
            "\r\nWriting menu: MAIN.NEW ... \r\nconverting 2 records "
            " record #1Main menu record #2Files");
  EXPECT_EQ(r.err, "");
  // Bytes 412 and 413 (0x1F, 0x4E) arrive at 165 and 166 in that order.
  EXPECT_EQ(m.read("MAIN.NEW"), new_record("Main menu", "Press a key") + new_record("Files", ""));
  EXPECT_EQ(m.dir.names(), (std::vector<std::string>{"MAIN", "MAIN.NEW"}));
}

TEST(Menuconv, TextRules) {
  const std::string a75(75, 'A');
  const std::string c80(80, 'C');
  struct Case {
    const char* what;
    std::string text1;  // raw, from byte 131
    std::string text2;  // raw, from byte 276
    std::string printed;
    std::string menutext1;
    std::string menutext2;
  };
  // clang-format off
  const Case cases[] = {
      {"ten characters then a zero", std::string("0123456789\0XYZ", 14), std::string(1, '\0'),
       "0123456789", "0123456789", ""},
      {"no zero among the first text's 75 bytes", a75 + "runs on" + '\0', std::string(1, '\0'),
       a75 + "runs on", a75, ""},
      {"a second text of 80 characters or more", std::string(1, '\0'),
       c80 + "CCCCC" + '\0', "", "", c80},
      {"a second text of exactly 80 with no zero after", std::string(1, '\0'), c80, "", "",
       c80},
      {"line ends and the DOS end-of-file byte are printed as they stand",
       std::string("a\r\nb\nc\x1A" "d\0", 9), std::string("\x1A\r\n\0", 4), "a\r\nb\nc\x1A" "d",
       "a\r\nb\nc\x1A" "d", "\x1A\r\n"},
      {"a percent sign and a high byte are printed as they stand",
       std::string("50% off %s%n%d \xE5\0", 17), std::string("100%\0", 5),
       "50% off %s%n%d \xE5", "50% off %s%n%d \xE5", "100%"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Menus m(old_record(c.text1, c.text2));
    const auto r = m.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, head(1) + " record #1" + c.printed) << c.what;
    EXPECT_EQ(m.read("MAIN.NEW"), new_record(c.menutext1, c.menutext2)) << c.what;
  }
}

TEST(Menuconv, FirstTextIsNeverPrintedPastItsRecord) {
  // No zero byte anywhere from 131 to the record's end.
  Menus m(test::join(std::vector{OldMenu().fill('B'), old_record("x\0"sv, "\0"sv)}));
  const auto r = m.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, head(2) + " record #1" + std::string(333, 'B') + " record #2x");
  const Bytes first = NewMenu().fill('B').set8(82, 0).set8(164, 0);
  EXPECT_EQ(m.read("MAIN.NEW"), first + new_record("x", ""));
}

TEST(Menuconv, ShorterTextsLeaveNothingOfEarlierRecords) {
  const std::string l75(75, 'L');
  const std::string m80(80, 'M');
  Menus m(test::join(std::vector{old_record(l75, m80), old_record("ab\0"sv, "c\0"sv),
                                 old_record("\0"sv, "\0"sv)}));
  EXPECT_EQ(m.run().status, 1);
  EXPECT_EQ(m.read("MAIN.NEW"), new_record(l75, m80) + new_record("ab", "c") + new_record("", ""));
}

// Records of zeros are converted as any are, with empty texts. An empty
// file, and files that are no whole number of records, are the sweep's.
TEST(Menuconv, RecordsOfZeros) {
  const Menus m(Bytes(928, 0));
  const auto r = m.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, head(2) + record(1, "") + record(2, ""));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(m.read("MAIN.NEW"), test::NewMenu() + Bytes(test::NewMenu()));
}

TEST(Menuconv, MenusOf256RecordsOrMoreAreConvertedWhole) {
  std::vector<OldMenu> records;
  for (int k = 1; k <= 300; ++k) {
    records.push_back(old_record("m" + std::to_string(k) + '\0', "\0"sv));
  }
  Menus m(test::join(records));
  const auto r = m.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(head(300), 0), 0u);
  EXPECT_NE(r.out.find(" record #255m255 record #256m256 record #257m257"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(" record #299m299 record #300m300"));
  const Bytes got = m.read("MAIN.NEW");
  ASSERT_EQ(got.size(), 300u * 167);
  EXPECT_EQ(Bytes(got.begin() + 255 * 167, got.begin() + 256 * 167), new_record("m256", ""));
  EXPECT_EQ(Bytes(got.end() - 167, got.end()), new_record("m300", ""));
}

// Names in code page 437 ("MENÜ.MNU", "NEUÖ.MNU"), as a DOS prompt gives
// them: on Windows they come as wide characters and name the files in them,
// and are printed in the console's code page again.
TEST(Menuconv, NamesInTheDosCodePage) {
  DataDir dir;
  const Bytes old = old_record("x\0"sv, "\0"sv);
  dir.write("MEN\x9A.MNU", old);
  std::filesystem::create_directory(dir / "ALT\x99");
  auto r = test::run_program("menuconv", {"MEN\x9A.MNU", "NEU\x99.MNU"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, head(1, "MEN\x9A.MNU", "NEU\x99.MNU") + " record #1x");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"ALT\x99", "MEN\x9A.MNU", "NEU\x99.MNU"}));
  EXPECT_EQ(dir.read("NEU\x99.MNU"), new_record("x", ""));
  r = test::run_program("menuconv", {"ALT\x99", "NEU\x99.MNU"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, test::not_regular("menuconv", "ALT\x99", "a directory"));
}

// There the files have the names Windows shows: "MENÜ.MNU", "NEUÖ.MNU".
TEST(Menuconv, NamesInTheDosCodePageAreTheirCharactersOnWindows) {
  WENDMARK_SKIP_UNLESS_WINDOWS("wide file names");
  DataDir dir;
  {
    std::ofstream f(dir.path() / u8"MEN\u00DC.MNU", std::ios::binary);
    const Bytes old = old_record("x\0"sv, "\0"sv);
    f.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  }
  const auto r = test::run_program("menuconv", {"MEN\x9A.MNU", "NEU\x99.MNU"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / u8"NEU\u00D6.MNU"));
}

TEST(Menuconv, FewerThanTwoNamesTouchesNoFile) {
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"MAIN"}}) {
    Menus m(old_record("x\0"sv, "\0"sv));
    const auto r = m.run(args);
    EXPECT_EQ(r.status, 0) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, test::menuconv::names_needed()) << args.size();
    EXPECT_EQ(m.dir.names(), std::vector<std::string>{"MAIN"});
  }
}

// A device named as the new file, /dev/full or NUL, is neither written
// nor waited on. A missing or unusable old file, and a directory, FIFO or
// device link under the new name, are the sweep's.
TEST(Menuconv, DeviceAsTheNewFile) {
  const Menus m(old_record("x\0"sv, "\0"sv));
  const auto r = m.run({"MAIN", test::device_path()});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, loading("MAIN"));
  EXPECT_EQ(r.err, test::not_regular("menuconv", test::device_path(), "a character device"));
}

// The writes are buffered: a small menu meets the full disk only when the
// new file is closed, after the whole conversion has been printed.
TEST(MenuconvFullDisk, IsAFailure) {
  Menus m(test::join(std::vector{old_record("a\0"sv, "\0"sv), old_record("b\0"sv, "\0"sv)}));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const auto r = m.run_in_process(full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head(2) + record(1, "a") + record(2, "b"));
  EXPECT_EQ(r.err, test::cant("menuconv", "write", "MAIN.NEW", ENOSPC));
}

// A menu larger than the file's buffer meets the full disk at a write, and
// the run ends there.
TEST(MenuconvFullDisk, StopsTheConversionAtTheFailedWrite) {
  Menus m(test::join(std::vector<OldMenu>(1000, old_record("t\0"sv, "\0"sv))));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const auto r = m.run_in_process(full);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with(head(1000) + record(1, "t")));
  EXPECT_EQ(r.out.find(" record #1000"), std::string::npos);
  EXPECT_EQ(r.err, test::cant("menuconv", "write", "MAIN.NEW", ENOSPC));
}

// Creating the new file would empty the old one before a record of it was
// read, so one file under two names is refused and left as it is: here the
// same name twice; a link of either kind is the sweep's.
TEST(Menuconv, OneFileUnderBothNamesIsRefused) {
  for (const std::string newmenu : {"MAIN", "./MAIN"}) {
    const Menus m(
        test::join(std::vector{old_record("a\0"sv, "\0"sv), old_record("b\0"sv, "\0"sv)}));
    const auto r = m.run({"MAIN", newmenu});
    EXPECT_EQ(r.status, 0) << newmenu;
    EXPECT_EQ(r.out, loading("MAIN")) << newmenu;
    EXPECT_EQ(r.err, test::same_file("menuconv", "MAIN", newmenu, "nothing converted")) << newmenu;
  }
}

// Where file names ignore case, NEW.MNU and new.mnu are one file: given as
// the two names, they are refused as any other second name is.
TEST(Menuconv, NamesThatDifferInCaseAreOneFileOnWindows) {
  WENDMARK_SKIP_UNLESS_WINDOWS("file names that ignore case");
  Menus m(old_record("a\0"sv, "\0"sv));
  const auto r = m.run({"MAIN", "main"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, loading("MAIN"));
  EXPECT_EQ(r.err, test::same_file("menuconv", "MAIN", "main", "nothing converted"));
}

// Nothing is converted, so nothing is written: the new file is not made
// when it was not there, and one that was keeps its bytes.
TEST(Menuconv, NoBufferLeavesTheNewFileAsItWas) {
  // The output buffer is taken first, then the input buffer.
  for (const long granted : {0L, 1L}) {
    for (const bool there : {false, true}) {
      Menus m(old_record("x\0"sv, "\0"sv));
      const Bytes before = there ? Bytes(500, 0x42) : Bytes{};
      if (there) m.put("MAIN.NEW", before);
      test::FaultyPlatform heap;
      heap.allow_allocations(granted);
      const auto r = m.run_in_process(heap);
      EXPECT_EQ(r.status, 0) << granted;
      EXPECT_EQ(r.out,
                loading("MAIN") + test::menuconv::writing("MAIN.NEW") + test::menuconv::no_buffer())
          << granted;
      EXPECT_EQ(r.err, "") << granted;
      // A new menu that was not there is not made at all.
      ASSERT_EQ(m.dir.exists("MAIN.NEW"), there) << granted;
      if (there) {
        EXPECT_EQ(m.read("MAIN.NEW"), before) << granted;
      }
      EXPECT_FALSE(m.dir.exists("MAIN.$$$")) << granted;
    }
  }
}

}  // namespace
}  // namespace wm
