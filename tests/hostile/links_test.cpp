// Written files reached through symbolic links, and names changed while a
// program runs. Another user's link on the way to a file a program writes
// is refused before anything is created or written; the sysop's own links
// are followed, and so is any link to a file that is only read. A name
// swapped between the look at it and the open is caught on the open handle.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "basefix/basefix.h"
#include "cfgsync/cfgsync.h"
#include "formats/areas.h"
#include "formats/msgbase.h"
#include "menuconv/menu_records.h"
#include "menuconv/menuconv.h"
#include "tests/support/support.h"
#include "tests/support/texts.h"

namespace wm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::DataDir;

const std::string kBanner = test::basefix::banner();
const std::string kLoading = test::menuconv::loading("OLD.MNU");
using test::noise;

// The files all three writers need, each a little different from the
// others, and the sysop's own files in a directory apart (mode 0600).
struct Bbs {
  DataDir dir;
  DataDir elsewhere;

  Bbs() {
    std::vector<test::Record<msgheader::kSize>> headers(3);
    for (auto& h : headers) h.fill(0x5A).set8(msgheader::kBoard, 4);
    dir.write(kMsgHdrFile, test::join(headers));
    dir.write(kMsgIdxFile, noise(30, 1));
    dir.write(kMsgInfoFile, noise(msginfo::kSize, 2));
    dir.write(kAreasFile, test::Record<msgboard::kSize>().set_string(msgboard::kAreaName, "Local"));
    dir.write("OLD.MNU", test::Record<menuconv::ra2menu::kSize>().set_bytes(
                             menuconv::ra2menu::kText1, std::string("Main\0", 5)));
    for (const char* name : {"VICTIM", "HDR", "AREAS", "MENU"}) {
      elsewhere.write(name, noise(20000, 3));
      fs::permissions(elsewhere / name, fs::perms::owner_read | fs::perms::owner_write);
    }
  }

  // Every regular file of both directories, by path.
  std::map<std::string, Bytes> files() const {
    std::map<std::string, Bytes> all;
    for (const DataDir* d : {&dir, &elsewhere}) {
      for (const auto& e : fs::directory_iterator(d->path())) {
        if (fs::is_regular_file(fs::symlink_status(e.path())))
          all[e.path().string()] = d->read(test::path_text(e.path().filename()));
      }
    }
    return all;
  }
};

struct Command {
  const char* program;
  std::vector<std::string> args;
};

const Command kBasefix{"basefix", {}};
const Command kCfgsync{"cfgsync", {}};
const Command kMenuconv{"menuconv", {"OLD.MNU", "NEW.MNU"}};

// The BBS account made a link in its directory to a file of the sysop's
// (or to where one would be made), and the sysop runs the program: nothing
// is created or written through it, and one line says whose link it is.
TEST(OtherUsersLinks, AreNotFollowedToAFileThatIsWritten) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  WENDMARK_SKIP_UNLESS_ROOT("links owned by another user");
  struct Case {
    Command run;
    std::string link;    // made in the data directory, owned by uid 65534
    std::string target;  // in the sysop's directory
    std::string out;
    std::string named;                      // the name the line gives
    std::vector<std::string> changed = {};  // data files the run may still rewrite
  };
  const Case kCases[] = {
      {kBasefix, kMsgIdxFile, "VICTIM", kBanner, kMsgIdxFile},
      {kBasefix, kMsgInfoFile, "VICTIM", kBanner, kMsgInfoFile, {kMsgIdxFile}},
      {kCfgsync, "CONFIG.BBS", "VICTIM", "", "CONFIG.BBS"},
      {kCfgsync, "CONFIG.BBS", "CONFIG.BBS", "", "CONFIG.BBS"},  // where none is yet
      {kMenuconv, "NEW.MNU", "VICTIM", kLoading, "NEW.MNU"},
      {kMenuconv, "NEW.MNU", "NEW.MNU", kLoading, "NEW.MNU"},
      // A directory on the way is a link too.
      {{"menuconv", {"OLD.MNU", "SUB/NEW.MNU"}}, "SUB", "", kLoading, "SUB/NEW.MNU"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.run.program) + ", " + c.link + " -> " + c.target);
    Bbs bbs;
    fs::remove(bbs.dir / c.link);
    bbs.dir.symlink(c.link, (bbs.elsewhere.path() / c.target).string());
    bbs.dir.give_to_nobody(c.link);
    const auto before = bbs.files();
    const auto r = test::run_program(c.run.program, c.run.args, bbs.dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    // The directory is the BBS account's too, which is the reason given.
    EXPECT_EQ(r.err, std::string(c.run.program) + ": " + c.named +
                         " leads through a symbolic link in a directory owned by user 65534; "
                         "not used\n");
    auto after = bbs.files();
    for (const std::string& name : c.changed)
      after[(bbs.dir / name).string()] = before.at((bbs.dir / name).string());
    EXPECT_TRUE(after == before) << "a file was made or written";
  }
}

// The sysop's own links are followed, one to a name not there yet
// included: the file is made where the link says.
TEST(OwnLinks, AreFollowedToAFileThatIsWritten) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  Bbs bbs;
  const fs::path there = bbs.elsewhere.path();
  fs::remove(bbs.dir / kMsgIdxFile);
  fs::remove(bbs.dir / kMsgInfoFile);
  bbs.dir.symlink(kMsgIdxFile, (there / "VICTIM").string());
  bbs.dir.symlink(kMsgInfoFile, (there / "INFO").string());
  bbs.dir.symlink("CONFIG.BBS", (there / "CONFIG.BBS").string());
  bbs.dir.symlink("SUB", there.string());

  EXPECT_EQ(test::run_program("basefix", {}, bbs.dir).status, 1);
  EXPECT_EQ(bbs.elsewhere.read("VICTIM"), (Bytes{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(bbs.elsewhere.read("INFO").size(), msginfo::kSize);
  EXPECT_EQ(test::run_program("cfgsync", {}, bbs.dir).status, 1);
  EXPECT_EQ(bbs.elsewhere.read("CONFIG.BBS").size(), cfgsync::config::kEnd);
  EXPECT_EQ(test::run_program("menuconv", {"OLD.MNU", "SUB/NEW.MNU"}, bbs.dir).status, 1);
  EXPECT_EQ(bbs.elsewhere.read("NEW.MNU").size(), menuconv::menu::kSize);
}

// A file only read is read through any link: the BBS account's links
// among its own files change nothing.
TEST(OtherUsersLinks, AreFollowedToAFileThatIsOnlyRead) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  WENDMARK_SKIP_UNLESS_ROOT("links owned by another user");
  struct Case {
    Command run;
    std::string link;
    std::string target;
    std::string err;  // what the file's 20000 bytes, no whole number of records, give
  };
  const Case kCases[] = {
      {kBasefix, kMsgHdrFile, "HDR", test::part_record("basefix", kMsgHdrFile, 20000, 187)},
      {kCfgsync, kAreasFile, "AREAS",
       test::part_record("cfgsync", kAreasFile, 20000, 224, test::Piece::kPadded)},
      {kMenuconv, "OLD.MNU", "MENU",
       test::part_record("menuconv", "OLD.MNU", 20000, 464, test::Piece::kRefused)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.link);
    Bbs bbs;
    fs::remove(bbs.dir / c.link);
    bbs.dir.symlink(c.link, (bbs.elsewhere.path() / c.target).string());
    bbs.dir.give_to_nobody(c.link);
    const Bytes read = bbs.elsewhere.read(c.target);
    // The menu is no whole number of records: refused as no menu, not as a link.
    const auto r = test::run_program(c.run.program, c.run.args, bbs.dir);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.link == "OLD.MNU" ? 0 : 1);
    EXPECT_EQ(bbs.elsewhere.read(c.target), read);
  }
}

// Replaces the name a program is about to open for writing, once: after
// the program looked at it, before the open, as another process racing it
// would.
class SwapAtOpen final : public test::CapturePlatform {
 public:
  SwapAtOpen(std::string name, std::function<void()> swap)
      : name_(std::move(name)), swap_(std::move(swap)) {}

  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    if (name == name_ && swap_) std::exchange(swap_, nullptr)();
    return CapturePlatform::open_written(name, mode, untrusted, error);
  }

 private:
  std::string name_;
  std::function<void()> swap_;
};

TEST(NameSwappedAtTheOpen, IsRefusedOnTheOpenHandle) {
  struct Case {
    const char* what;
    const char* program;
    Tool tool;
    std::vector<std::string> args;
    std::string swapped;  // the name the program writes
    std::string to;       // what it becomes: a second name of this file, or a new file
    bool symbolic;        // a symbolic link rather than a hard one
    std::string err;
  };
  const std::string menu_same =
      "menuconv: OLD.MNU and NEW.MNU are the same file; nothing converted\n";
  // clang-format off
  const Case kCases[] = {
      {"new menu becomes a link to the old", menuconv::kProgram, menuconv::run,
       {"OLD.MNU", "NEW.MNU"}, "NEW.MNU", "OLD.MNU", true, menu_same},
      {"new menu becomes the old", menuconv::kProgram, menuconv::run, {"OLD.MNU", "NEW.MNU"},
       "NEW.MNU", "OLD.MNU", false, menu_same},
      {"new menu becomes another file", menuconv::kProgram, menuconv::run,
       {"OLD.MNU", "NEW.MNU"}, "NEW.MNU", "", false,
       "menuconv: NEW.MNU changed while it was opened; not used\n"},
      {"info becomes the headers", basefix::kProgram, basefix::run, {}, kMsgInfoFile,
       kMsgHdrFile, false,
       "basefix: MSGHDR.BBS and MSGINFO.BBS are the same file; nothing rebuilt\n"},
      {"config becomes a link to the areas", cfgsync::kProgram, cfgsync::run, {}, "CONFIG.BBS",
       kAreasFile, true,
       "cfgsync: MESSAGES.RA and CONFIG.BBS are the same file; nothing written\n"},
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.symbolic && test::skip_row_unless_posix(c.what)) continue;
    Bbs bbs;
    bbs.dir.write(c.swapped, noise(500, 4));
    const Bytes other = noise(700, 5);
    SwapAtOpen platform(c.swapped, [&] {
      if (c.to.empty()) {
        // Made beside it and renamed over it, so that it is another file
        // and not a new one in the old one's place.
        bbs.dir.write("OTHER", other);
        fs::rename(bbs.dir / "OTHER", bbs.dir / c.swapped);
        return;
      }
      fs::remove(bbs.dir / c.swapped);
      if (c.symbolic) {
        bbs.dir.symlink(c.swapped, c.to);
      } else {
        bbs.dir.hard_link(c.swapped, c.to);
      }
    });
    std::map<std::string, Bytes> read;
    for (const std::string name : {kMsgHdrFile, kAreasFile, "OLD.MNU"})
      read[name] = bbs.dir.read(name);
    const auto r = test::run_in_process(c.program, c.tool, c.args, bbs.dir, platform);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : read) EXPECT_EQ(bbs.dir.read(name), bytes) << name;
    if (c.to.empty()) {
      EXPECT_EQ(bbs.dir.read(c.swapped), other);
    }
  }
}

}  // namespace
}  // namespace wm
