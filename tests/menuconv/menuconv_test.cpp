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

#include "common/file.h"
#include "menuconv/menuconv.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using namespace std::string_view_literals;
using test::As;
using test::Bytes;
using test::DataDir;
using test::operator+;
using OldRecord = test::Record<464>;
using NewRecord = test::Record<167>;

const std::string kSizes = "\r\nsize of RA2MENU = 464\r\nsize of MENU = 167";

std::string loading(const std::string& oldmenu) {
  return "\r\nLoading menu: " + oldmenu + " ... " + kSizes;
}

// Everything printed before the first record's number.
std::string head(std::size_t records, const std::string& oldmenu = "MAIN",
                 const std::string& newmenu = "MAIN.NEW") {
  return loading(oldmenu) + "\r\nWriting menu: " + newmenu + " ... " +
         "\r\nconverting " + std::to_string(records) + " records ";
}

// An old record with its texts placed raw (a text's zero byte is part of
// it). The bytes that are not carried are noise, so a byte taken from the
// wrong place shows.
OldRecord old_record(std::string_view text1, std::string_view text2) {
  OldRecord r;
  r.fill(0xEE)
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(9, "\x44\x55\x66\x77")
      .set8(268, 0x88)
      .set8(412, 0x1F)
      .set8(413, 0x4E)
      .set_bytes(131, text1)
      .set_bytes(276, text2);
  return r;
}

// The new record made from old_record(): the carried bytes, and each text
// as given followed by zeros up to its field's end.
Bytes new_record(std::string_view text1, std::string_view text2) {
  return NewRecord()
      .set8(0, 0x11)
      .set_bytes(1, "\x22\x33")
      .set_bytes(3, "\x44\x55\x66\x77")
      .set_bytes(7, text1)
      .set8(83, 0x88)
      .set_bytes(84, text2)
      .set8(165, 0x1F)
      .set8(166, 0x4E);
}

// A data directory holding the old menu file MAIN.
struct Menus {
  DataDir dir;
  Bytes old;
  explicit Menus(Bytes old_bytes) : old(std::move(old_bytes)) { dir.write("MAIN", old); }
  test::RunResult run(std::vector<std::string> args = {"MAIN", "MAIN.NEW"},
                      As who = As::kSelf) {
    return test::run_program("menuconv", args, dir, who);
  }
  void expect_old_untouched() const { EXPECT_EQ(dir.read("MAIN"), old); }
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
  EXPECT_EQ(m.dir.read("MAIN.NEW"),
            new_record("Main menu", "Press a key") + new_record("Files", ""));
  m.expect_old_untouched();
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
  for (const Case& c : cases) {
    Menus m(old_record(c.text1, c.text2));
    const auto r = m.run();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, head(1) + " record #1" + c.printed) << c.what;
    EXPECT_EQ(m.dir.read("MAIN.NEW"), new_record(c.menutext1, c.menutext2)) << c.what;
  }
}

TEST(Menuconv, FirstTextIsNeverPrintedPastItsRecord) {
  // No zero byte anywhere from 131 to the record's end.
  Menus m(test::join(std::vector{OldRecord().fill('B'), old_record("x\0"sv, "\0"sv)}));
  const auto r = m.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, head(2) + " record #1" + std::string(333, 'B') + " record #2x");
  const Bytes first = NewRecord().fill('B').set8(82, 0).set8(164, 0);
  EXPECT_EQ(m.dir.read("MAIN.NEW"), first + new_record("x", ""));
}

TEST(Menuconv, ShorterTextsLeaveNothingOfEarlierRecords) {
  const std::string l75(75, 'L');
  const std::string m80(80, 'M');
  Menus m(test::join(std::vector{old_record(l75, m80), old_record("ab\0"sv, "c\0"sv),
                                 old_record("\0"sv, "\0"sv)}));
  EXPECT_EQ(m.run().status, 1);
  EXPECT_EQ(m.dir.read("MAIN.NEW"),
            new_record(l75, m80) + new_record("ab", "c") + new_record("", ""));
}

TEST(Menuconv, LengthMustBeWholeRecords) {
  struct Case {
    std::size_t length;
    int status;
    std::string out;
    bool new_file;
    std::size_t new_length;
  };
  const Case cases[] = {
      {0, 1, head(0), true, 0},
      {928, 1, head(2) + " record #1 record #2", true, 334},
      {930, 0, loading("MAIN") + "Not a valid menu file", false, 0},
      {463, 0, loading("MAIN") + "Not a valid menu file", false, 0},
  };
  for (const Case& c : cases) {
    Menus m(Bytes(c.length, 0));
    const auto r = m.run();
    EXPECT_EQ(r.status, c.status) << c.length;
    EXPECT_EQ(r.out, c.out) << c.length;
    EXPECT_EQ(r.err, "") << c.length;
    ASSERT_EQ(m.dir.exists("MAIN.NEW"), c.new_file) << c.length;
    if (c.new_file) {
      EXPECT_EQ(m.dir.read("MAIN.NEW").size(), c.new_length) << c.length;
    }
    m.expect_old_untouched();
  }
}

TEST(Menuconv, MenusOf256RecordsOrMoreAreConvertedWhole) {
  std::vector<OldRecord> records;
  for (int k = 1; k <= 300; ++k) {
    records.push_back(old_record("m" + std::to_string(k) + '\0', "\0"sv));
  }
  Menus m(test::join(records));
  const auto r = m.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind(head(300), 0), 0u);
  EXPECT_NE(r.out.find(" record #255m255 record #256m256 record #257m257"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(" record #299m299 record #300m300"));
  const Bytes got = m.dir.read("MAIN.NEW");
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
  EXPECT_EQ(r.err, "menuconv: ALT\x99 is a directory, not a regular file; not used\n");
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
    EXPECT_EQ(r.err, "two file names needed (oldmenu - newmenu) \r\n") << args.size();
    EXPECT_EQ(m.dir.names(), std::vector<std::string>{"MAIN"});
    m.expect_old_untouched();
  }
}

TEST(Menuconv, UnusableOldFileFailsSilently) {
  struct Case {
    const char* what;
    bool remove;
  };
  for (const Case c : {Case{"missing", true}, Case{"read-only", false}}) {
    Menus m(old_record("x\0"sv, "\0"sv));
    if (c.remove) {
      std::filesystem::remove(m.dir / "MAIN");
    } else {
      m.dir.make_read_only("MAIN");
    }
    const auto r = m.run({"MAIN", "MAIN.NEW"}, As::kNobody);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_FALSE(m.dir.exists("MAIN.NEW")) << c.what;
    if (!c.remove) {
      m.expect_old_untouched();
    }
  }
}

// Whatever stands under the new name but a regular file is neither written
// nor waited on.
TEST(Menuconv, NewFileThatIsNoRegularFile) {
  struct Case {
    std::string newmenu;
    std::string kind;
    bool posix_only = false;
  };
  const Case kCases[] = {
      {"SUB", "a directory"}, {"PIPE", "a FIFO", true}, {"FULL", "a character device", true},
      {test::device_path(), "a character device"},  // /dev/full, or NUL
  };
  for (const auto& c : kCases) {
    if (c.posix_only && test::skip_row_unless_posix(c.newmenu + ", " + c.kind)) continue;
    Menus m(old_record("x\0"sv, "\0"sv));
    std::filesystem::create_directory(m.dir / "SUB");
    if (test::posix()) {
      m.dir.make_fifo("PIPE");
      m.dir.symlink("FULL", "/dev/full");
    }
    const auto r = m.run({"MAIN", c.newmenu});
    EXPECT_FALSE(r.timed_out) << c.newmenu;
    EXPECT_EQ(r.status, 0) << c.newmenu;
    EXPECT_EQ(r.out, loading("MAIN")) << c.newmenu;
    EXPECT_EQ(r.err, "menuconv: " + c.newmenu + " is " + c.kind + ", not a regular file; not used\n");
    m.expect_old_untouched();
  }
}

// The writes are buffered: a small menu meets the full disk only when the
// new file is closed, after the whole conversion has been printed.
TEST(MenuconvFullDisk, IsAFailure) {
  Menus m(test::join(std::vector{old_record("a\0"sv, "\0"sv), old_record("b\0"sv, "\0"sv)}));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const auto r = test::run_in_process(menuconv::run, {"MAIN", "MAIN.NEW"}, m.dir, full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head(2, "MAIN", "MAIN.NEW") + " record #1a record #2b");
  EXPECT_EQ(r.err, "menuconv: can't write MAIN.NEW: " + std::string(std::strerror(ENOSPC)) + "\n");
  m.expect_old_untouched();
}

// A menu larger than the file's buffer meets the full disk at a write, and
// the run ends there.
TEST(MenuconvFullDisk, StopsTheConversionAtTheFailedWrite) {
  Menus m(test::join(std::vector<OldRecord>(1000, old_record("t\0"sv, "\0"sv))));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const auto r = test::run_in_process(menuconv::run, {"MAIN", "MAIN.NEW"}, m.dir, full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(head(1000, "MAIN", "MAIN.NEW") + " record #1t", 0), 0u);
  EXPECT_EQ(r.out.find(" record #1000"), std::string::npos);
  EXPECT_EQ(r.err, "menuconv: can't write MAIN.NEW: " + std::string(std::strerror(ENOSPC)) + "\n");
}

// Creating the new file would empty the old one before a record of it was
// read, so one file under two names is refused and left as it is.
TEST(Menuconv, OneFileUnderBothNamesIsRefused) {
  for (const std::string newmenu : {"MAIN", "./MAIN", "LINK", "HARD"}) {
    if (newmenu == "LINK" && test::skip_row_unless_posix("LINK, a symbolic link")) continue;
    Menus m(test::join(std::vector{old_record("a\0"sv, "\0"sv), old_record("b\0"sv, "\0"sv)}));
    if (test::posix()) m.dir.symlink("LINK", "MAIN");
    m.dir.hard_link("HARD", "MAIN");
    const auto r = m.run({"MAIN", newmenu});
    EXPECT_EQ(r.status, 0) << newmenu;
    EXPECT_EQ(r.out, loading("MAIN")) << newmenu;
    EXPECT_EQ(r.err, "menuconv: MAIN and " + newmenu + " are the same file; nothing converted\n") << newmenu;
    m.expect_old_untouched();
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
  EXPECT_EQ(r.err, "menuconv: MAIN and main are the same file; nothing converted\n");
  m.expect_old_untouched();
}

// Nothing is converted, so nothing is written: the new file is made empty
// when it was not there, and one that was keeps its bytes.
TEST(Menuconv, NoBufferLeavesTheNewFileAsItWas) {
  // The output buffer is taken first, then the input buffer.
  for (const long granted : {0L, 1L}) {
    for (const bool there : {false, true}) {
      Menus m(old_record("x\0"sv, "\0"sv));
      const Bytes before = there ? Bytes(500, 0x42) : Bytes{};
      if (there) m.dir.write("MAIN.NEW", before);
      test::FaultyPlatform heap;
      heap.allow_allocations(granted);
      const auto r = test::run_in_process(menuconv::run, {"MAIN", "MAIN.NEW"}, m.dir, heap);
      EXPECT_EQ(r.status, 0) << granted;
      EXPECT_EQ(r.out, loading("MAIN") + "\r\nWriting menu: MAIN.NEW ... calloc problem") << granted;
      EXPECT_EQ(r.err, "") << granted;
      ASSERT_TRUE(m.dir.exists("MAIN.NEW")) << granted;
      EXPECT_EQ(m.dir.read("MAIN.NEW"), before) << granted << there;
      m.expect_old_untouched();
    }
  }
}

}  // namespace
}  // namespace wm
