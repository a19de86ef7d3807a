// A data directory another account controls, files made fresh on a disk
// that fills, and devices under data names. The BBS account may rename
// any link, or a second hard link to a file of the sysop's, into a name a
// program writes; nothing is written through either. A file that was not
// there appears whole or not at all. What is no regular file is never
// opened, as opening some devices acts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "menuconv/menu_records.h"
#include "tests/support/support.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace wm {
namespace {

#ifdef __linux__

namespace fs = std::filesystem;
using test::Bytes;
using test::DataDir;

const std::string kBanner = test::basefix::banner();
const std::string kLoading = test::menuconv::loading("OLD.MNU");
using test::noise;

Bytes headers(std::size_t n) {
  std::vector<test::Record<msgheader::kSize>> h(n);
  for (auto& one : h) one.fill(0x5A).set8(msgheader::kBoard, 4);
  return test::join(h);
}

// Every file of every program, and the sysop's MASTER.DAT in a directory
// of the sysop's own.
struct Bbs {
  DataDir dir;
  DataDir sysop;

  Bbs() {
    dir.write(kMsgHdrFile, headers(3));
    dir.write(kMsgIdxFile, noise(30, 1));
    dir.write(kMsgInfoFile, noise(msginfo::kSize, 2));
    dir.write(kAreasFile, test::Record<msgboard::kSize>().set_string(msgboard::kAreaName, "Local"));
    dir.write(kUsersFile, test::Record<usersbbs::kSize>().set_string(usersbbs::kName,
                                                                     std::string("Sysop\0", 6)));
    dir.write("OLD.MNU", test::Record<menuconv::ra2menu::kSize>().set_bytes(
                             menuconv::ra2menu::kText1, std::string("Main\0", 5)));
    sysop.write("MASTER.DAT", noise(20000, 3));
  }

  fs::path master() const { return sysop.path() / "MASTER.DAT"; }

  std::vector<std::string> temporaries() const {
    std::vector<std::string> found;
    for (const DataDir* d : {&dir, &sysop}) {
      for (const std::string& name : d->names()) {
        if (name.ends_with(".$$$")) found.push_back(name);
      }
    }
    return found;
  }
};

struct Command {
  const char* program;
  std::vector<std::string> args;
  std::string out;  // when the written file is refused
};

const Command kBasefix{"basefix", {}, kBanner};
const Command kCfgsync{"cfgsync", {}, ""};
const Command kMenuconv{"menuconv", {"OLD.MNU", "NEW.MNU"}, kLoading};

// Root's own link, or a second hard link to root's file, renamed by the
// BBS account into each written name: refused before anything is made or
// written, with the directory's owner, or its mode, as the reason.
TEST(DirectoryOfAnotherAccount, IsWrittenThroughNoLinkOfAnyOwner) {
  struct Written {
    Command run;
    std::string name;
  };
  const Written kWritten[] = {{kBasefix, kMsgIdxFile},
                              {kBasefix, kMsgInfoFile},
                              {kCfgsync, "CONFIG.BBS"},
                              {kMenuconv, "NEW.MNU"}};
  for (const bool owned_by_nobody : {true, false}) {
    if (owned_by_nobody && !test::as_root()) continue;
    for (const bool symbolic : {true, false}) {
      for (const Written& w : kWritten) {
        SCOPED_TRACE(std::string(w.run.program) + " " + w.name +
                     (symbolic ? " symbolic" : " hard") +
                     (owned_by_nobody ? ", directory of uid 65534" : ", directory mode 0777"));
        Bbs bbs;
        fs::remove(bbs.dir / w.name);
        if (symbolic) {
          bbs.dir.symlink(w.name, bbs.master().string());
        } else {
          bbs.dir.hard_link(w.name, bbs.master().string());
        }
        if (owned_by_nobody) {
          ASSERT_EQ(::chown(bbs.dir.path().c_str(), 65534, 65534), 0);
        } else {
          ASSERT_EQ(::chmod(bbs.dir.path().c_str(), 0777), 0);
        }
        const Bytes master = bbs.sysop.read("MASTER.DAT");
        const auto r = test::run_program(w.run.program, w.run.args, bbs.dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, w.run.out);
        const std::string where = owned_by_nobody ? std::string("owned by user 65534")
                                                  : "owned by user " + std::to_string(::geteuid()) +
                                                        " that others may write";
        EXPECT_EQ(r.err, std::string(w.run.program) + ": " + w.name +
                             (symbolic ? " leads through a symbolic link in a directory "
                                       : " has more than one hard link, in a directory ") +
                             where + "; not used\n");
        EXPECT_EQ(bbs.sysop.read("MASTER.DAT"), master);
        EXPECT_EQ(bbs.temporaries(), std::vector<std::string>{});
      }
    }
  }
}

// A directory on the way is held to the same rule: a link to the sysop's
// directory, in a directory of the BBS account's, is not gone through.
TEST(DirectoryOfAnotherAccount, IsHeldToItOnTheWay) {
  WENDMARK_SKIP_UNLESS_ROOT("a directory of another user");
  Bbs bbs;
  bbs.dir.symlink("SUB", bbs.sysop.path().string());
  ASSERT_EQ(::chown(bbs.dir.path().c_str(), 65534, 65534), 0);
  const auto r = test::run_program("menuconv", {"OLD.MNU", "SUB/MASTER.DAT"}, bbs.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "menuconv: SUB/MASTER.DAT leads through a symbolic link in a directory owned "
            "by user 65534; not used\n");
  EXPECT_EQ(bbs.sysop.read("MASTER.DAT"), noise(20000, 3));
}

// A sticky directory that others may write (as /tmp is) is no one else's:
// there only the owner of a link decides, as everywhere else.
TEST(DirectoryOfAnotherAccount, StickyOneWeighsTheLinksOwner) {
  WENDMARK_SKIP_UNLESS_ROOT("links owned by another user");
  Bbs bbs;
  fs::remove(bbs.dir / kMsgIdxFile);
  bbs.dir.symlink(kMsgIdxFile, bbs.master().string());
  ASSERT_EQ(::lchown((bbs.dir / kMsgIdxFile).c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(bbs.dir.path().c_str(), 01777), 0);
  const auto r = test::run_program("basefix", {}, bbs.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "basefix: MSGIDX.BBS leads through a symbolic link owned by user 65534, not "
            "by you or root; not used\n");
  ASSERT_EQ(::lchown((bbs.dir / kMsgIdxFile).c_str(), 0, 0), 0);
  EXPECT_EQ(test::run_program("basefix", {}, bbs.dir).status, 1);
  EXPECT_EQ(bbs.sysop.read("MASTER.DAT"), (Bytes{1, 0, 4, 2, 0, 4, 3, 0, 4}));
}

// In the sysop's own directory a link of the sysop's that leads nowhere
// yet makes the file where it says, under its temporary name there first,
// and stays a link.
TEST(OwnDirectory, DanglingLinkMakesTheFileWhereItLeads) {
  Bbs bbs;
  fs::remove(bbs.dir / kMsgIdxFile);
  fs::remove(bbs.dir / kMsgInfoFile);
  bbs.dir.symlink(kMsgIdxFile, (bbs.sysop.path() / "IDX").string());
  bbs.dir.symlink(kMsgInfoFile, (bbs.sysop.path() / "INFO").string());
  EXPECT_EQ(test::run_program("basefix", {}, bbs.dir).status, 1);
  EXPECT_EQ(bbs.sysop.read("IDX"), (Bytes{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(bbs.sysop.read("INFO").size(), msginfo::kSize);
  EXPECT_TRUE(fs::is_symlink(bbs.dir / kMsgIdxFile));
  EXPECT_TRUE(fs::is_symlink(bbs.dir / kMsgInfoFile));
  EXPECT_EQ(bbs.temporaries(), std::vector<std::string>{});
}

// A tmpfs of 32 KiB that has room for the index of a first rebuild but
// not for its info: the info is not made at all, and postscan says so
// rather than finding no mail.
TEST(NewFiles, FullSmallDiskLeavesNoEmptyInfo) {
  WENDMARK_SKIP_UNLESS_ROOT("mounting a small file system");
  DataDir outside;
  const fs::path mount_point = outside.scratch() / "disk";
  fs::create_directory(mount_point);
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=32k") != 0) {
    GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mount_point};
  {
    DataDir dir(mount_point);
    // The headers are read through a link; the index of 2730 headers
    // (8190 bytes) takes the two pages a filler leaves.
    outside.write(kMsgHdrFile, headers(2730));
    dir.symlink(kMsgHdrFile, (outside / kMsgHdrFile).string());
    dir.write(kUsersFile, test::Record<usersbbs::kSize>().set_string(usersbbs::kName,
                                                                     std::string("Sysop\0", 6)));
    dir.write(kAreasFile, test::Record<msgboard::kSize>());
    struct statvfs room;
    ASSERT_EQ(::statvfs(dir.path().c_str(), &room), 0);
    const std::size_t free_bytes = room.f_bavail * room.f_frsize;
    ASSERT_GE(free_bytes, 8192u);
    if (free_bytes > 8192) dir.write("FILLER", Bytes(free_bytes - 8192, 1));
    const auto r = test::run_program("basefix", {}, dir);
    EXPECT_EQ(r.status, 0);  // basefix's failure
    EXPECT_EQ(r.err, "basefix: can't write MSGINFO.BBS: No space left on device\n");
    EXPECT_EQ(dir.read(kMsgIdxFile).size(), 2730u * 3);
    EXPECT_FALSE(dir.exists(kMsgInfoFile));
    for (const std::string& name : dir.names()) EXPECT_FALSE(name.ends_with(".$$$")) << name;
    const auto scan = test::run_program("postscan", {"Sysop"}, dir);
    EXPECT_EQ(scan.out.find("No new mail"), std::string::npos) << scan.out;
  }
}

// Watches for opens of one file: a FIFO, and a device node where one can
// be made.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    ok_ = fd_ >= 0 && ::inotify_add_watch(fd_, file.c_str(), IN_OPEN) >= 0;
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  // Whether the file was opened since the last call.
  bool opened() {
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (::read(fd_, events, sizeof events) > 0) any = true;
    return any;
  }

 private:
  int fd_;
  bool ok_ = false;
};

// A link under every data name of every program to a FIFO, and to a
// character device: refused, and never opened, which the kernel's record
// of opens shows.
TEST(Devices, AreNeverOpened) {
  struct Use {
    const char* program;
    std::vector<std::string> args;
    std::string name;
  };
  const Use kUses[] = {
      {"postscan", {"Sysop"}, kUsersFile},
      {"postscan", {"Sysop"}, kMsgInfoFile},
      {"postscan", {"Sysop"}, kAreasFile},
      {"roster", {}, kUsersFile},
      {"basefix", {}, kMsgHdrFile},
      {"basefix", {}, kMsgIdxFile},
      {"basefix", {}, kMsgInfoFile},
      {"cfgsync", {}, kAreasFile},
      {"cfgsync", {}, "CONFIG.BBS"},
      {"menuconv", {"OLD.MNU", "NEW.MNU"}, "OLD.MNU"},
      {"menuconv", {"OLD.MNU", "NEW.MNU"}, "NEW.MNU"},
  };
  DataDir devices;
  const fs::path fifo = devices / "FIFO";
  devices.make_fifo("FIFO");
  std::vector<fs::path> targets{fifo};
  // The null device's numbers: opening it acts on nothing, should it be.
  const fs::path node = devices / "NODE";
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    targets.push_back(node);
  } else {
    std::cout << "no device node: " << std::strerror(errno) << '\n';
  }
  for (const fs::path& target : targets) {
    OpenWatch watch(target);
    ASSERT_TRUE(watch.ok());
    for (const Use& u : kUses) {
      SCOPED_TRACE(std::string(u.program) + " " + u.name + " -> " + target.filename().string());
      Bbs bbs;
      bbs.dir.write(kMsgHdrFile, headers(3));
      fs::remove(bbs.dir / u.name);
      bbs.dir.symlink(u.name, target.string());
      watch.opened();
      const auto r = test::run_program(u.program, u.args, bbs.dir);
      EXPECT_FALSE(watch.opened()) << "the program opened it";
      const std::string kind = target == fifo ? "a FIFO" : "a character device";
      EXPECT_NE(r.err.find(u.name + " is " + kind + ", not a regular file; not used"),
                std::string::npos)
          << r.err;
    }
  }
}

#endif  // __linux__

}  // namespace
}  // namespace wm
