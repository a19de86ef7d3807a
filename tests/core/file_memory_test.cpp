// File on a file system in memory: its modes, what it refuses, and how it
// fails, where a disk adds nothing but time. Every test also checks that
// no handle is left open, whatever path the File took.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/file.h"
#include "tests/support/memory_platform.h"

namespace wm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::FaultyPlatform;
using test::MemoryPlatform;

TEST(FileMemory, ModesOpenAndMakeWhatTheySay) {
  struct Case {
    const char* name;  // F is there, R is there and read only, D a directory
    OpenMode mode;
    int error;  // 0: opens
    bool made = false;
  };
  const Case kCases[] = {
      {"NONE", OpenMode::kRead, ENOENT},
      {"NONE", OpenMode::kUpdateNeverWritten, ENOENT},
      {"NONE", OpenMode::kUpdate, ENOENT},
      {"NONE", OpenMode::kCreate, 0, true},
      {"NODIR/F", OpenMode::kCreate, ENOENT},
      {"F/F", OpenMode::kCreate, ENOTDIR},
      {"F", OpenMode::kRead, 0},
      {"F", OpenMode::kUpdate, 0},
      {"R", OpenMode::kRead, 0},
      {"R", OpenMode::kUpdateNeverWritten, EACCES},
      {"R", OpenMode::kUpdate, EACCES},
      {"R", OpenMode::kCreate, EACCES},
  };
  for (const Case& c : kCases) {
    MemoryPlatform platform;
    platform.put("F", {1, 2});
    platform.put("R", {3});
    platform.make_read_only("R");
    File f = File::open(platform, c.name, c.mode);
    const std::string row = std::string(c.name) + " " + std::to_string(static_cast<int>(c.mode));
    EXPECT_EQ(f.is_open(), c.error == 0) << row;
    EXPECT_EQ(f.failure().error, c.error) << row;
    if (c.error != 0) {
      EXPECT_TRUE(f.cannot_open()) << row;
      EXPECT_EQ(f.missing(), c.error != EACCES) << row;
      EXPECT_FALSE((f.failure().op != FileOp::kOpen)) << row;
    }
    EXPECT_EQ(platform.exists(c.name), c.made || c.error == 0 || c.error == EACCES) << row;
    if (c.made) {
      EXPECT_EQ(platform.get(c.name), Bytes{}) << row;
    }
    f = File();
    EXPECT_EQ(platform.open_handles(), 0u) << row;
  }
}

// Only regular files are data files; whatever else stands under the name
// is refused for what it is, in every mode, and its handle given back.
TEST(FileMemory, OnlyRegularFilesOpen) {
  const FileKind kKinds[] = {FileKind::kDirectory,   FileKind::kFifo,   FileKind::kCharDevice,
                             FileKind::kBlockDevice, FileKind::kSocket, FileKind::kOther};
  for (const FileKind kind : kKinds) {
    MemoryPlatform platform;
    if (kind == FileKind::kDirectory) {
      platform.make_directory("X");
    } else {
      platform.make_special("X", kind);
    }
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate, OpenMode::kCreate}) {
      const File f = File::open(platform, "X", mode, mode != OpenMode::kRead);
      EXPECT_FALSE(f.is_open()) << static_cast<int>(kind);
      EXPECT_EQ(f.failure().kind, kind) << static_cast<int>(kind);
      EXPECT_EQ(f.failure().error, 0) << static_cast<int>(kind);
      EXPECT_FALSE(f.cannot_open()) << static_cast<int>(kind);
      EXPECT_EQ(platform.open_handles(), 0u) << static_cast<int>(kind);
    }
  }
}

// The File's buffer comes before the open: without it nothing is opened,
// so nothing is made, and the failure is one of the open, for want of
// memory. The count of buffers is the seam's own, apart from blocks.
TEST(FileMemory, NoBufferNoOpen) {
  MemoryPlatform memory;
  memory.put("F", {1, 2, 3});
  FaultyPlatform faulty(memory);
  faulty.allow_allocations(0);
  faulty.allow_buffers(1);
  File first = File::open(faulty, "F", OpenMode::kRead);
  EXPECT_TRUE(first.is_open()) << "blocks and tables are no buffers";
  for (const char* name : {"F", "NEW"}) {
    const File f = File::open(faulty, name, OpenMode::kCreate);
    EXPECT_FALSE(f.is_open()) << name;
    EXPECT_EQ(f.failure().op, FileOp::kOpen) << name;
    EXPECT_EQ(f.failure().error, ENOMEM) << name;
    EXPECT_TRUE(f.cannot_open()) << name;
    EXPECT_FALSE(f.missing()) << name;
  }
  EXPECT_FALSE(memory.exists("NEW"));
  EXPECT_EQ(faulty.openings().size(), 1u) << "no open was tried without a buffer";
  first = File();
  EXPECT_EQ(memory.open_handles(), 0u);
}

// A write that fails (a full disk) stops the run where it is: the bytes
// written before it are new, those past it old, and the file is not cut.
TEST(FileFaults, FailedWriteLeavesTheOldBytesBeyondIt) {
  MemoryPlatform memory;
  FaultyPlatform faulty(memory);
  const std::size_t block = faulty.file_buffer_size();
  memory.put("F", Bytes(block + 100, 9));
  File f = File::open(faulty, "F", OpenMode::kCreate);
  ASSERT_TRUE(f.is_open());
  faulty.fail_at(2, EIO, ENOSPC);  // the second write of the file's buffer
  EXPECT_TRUE(f.write(Bytes(block, 1)));
  EXPECT_TRUE(f.write(Bytes(10, 2)));
  EXPECT_FALSE(f.close());
  EXPECT_EQ(f.failure().op, FileOp::kWrite);
  Bytes want(block, 1);
  want.resize(block + 100, 9);
  EXPECT_EQ(memory.get("F"), want);
  EXPECT_EQ(memory.open_handles(), 0u);
}

// A failed read is not the end of the file: the count comes up short as it
// would there, but the File says it failed and why, and keeps failing.
TEST(FileFaults, ReadErrorIsNotTheEnd) {
  MemoryPlatform memory;
  memory.put("F", Bytes(10, 7));
  FaultyPlatform faulty(memory);
  File f = File::open(faulty, "F", OpenMode::kUpdate);
  ASSERT_TRUE(f.is_open());
  faulty.fail_at(1, EIO, ENOSPC);
  std::array<std::uint8_t, 4> rec;
  EXPECT_EQ(f.read(rec), 0u);
  EXPECT_TRUE(faulty.fault_met());
  EXPECT_TRUE(f.failed());
  EXPECT_TRUE((f.failure().op != FileOp::kOpen));
  EXPECT_EQ(f.failure().op, FileOp::kRead);
  EXPECT_EQ(f.failure().error, EIO);
  EXPECT_EQ(f.read(rec), 0u) << "a File that failed stays failed";
  EXPECT_TRUE(f.next(2).empty());
  EXPECT_EQ(f.read_at(0, rec), 0u);
  EXPECT_EQ(f.length(), std::nullopt);
  EXPECT_FALSE(f.write(rec));
  EXPECT_TRUE(f.append(2).empty());
  EXPECT_FALSE(f.seek(0));
  EXPECT_FALSE(f.close());
  EXPECT_EQ(memory.get("F"), Bytes(10, 7));
  EXPECT_EQ(memory.open_handles(), 0u);
}

// A full disk may refuse only the buffered bytes, at close; the reason is
// kept either way.
TEST(FileFaults, FullDiskShowsAtClose) {
  MemoryPlatform memory;
  FaultyPlatform faulty(memory);
  File f = File::open(faulty, "F", OpenMode::kCreate);
  ASSERT_TRUE(f.is_open());
  faulty.fail_writes(ENOSPC);
  const std::uint8_t rec[3] = {1, 0, 5};
  EXPECT_TRUE(f.write(rec)) << "buffered: the write itself is accepted";
  EXPECT_FALSE(f.close());
  EXPECT_FALSE(f.is_open());
  EXPECT_EQ(f.failure().op, FileOp::kWrite);
  EXPECT_EQ(f.failure().error, ENOSPC);
  EXPECT_EQ(memory.get("F"), Bytes{}) << "made at the open, and nothing written";
  EXPECT_EQ(memory.open_handles(), 0u);
}

// A platform that writes behind, as DOS's far blocks do: a write is held
// back until finish_writes(), where a full disk then shows. Any other call
// made while bytes are held back is a call the File should have finished
// its writes before.
class WritesBehind : public test::CapturePlatform {
 public:
  using CapturePlatform::CapturePlatform;
  int finish_error = 0;  // the error of the next finish_writes(); 0 for none
  bool called_unfinished = false;

  bool write(Handle, std::span<const std::uint8_t> from, int&) override {
    held_.insert(held_.end(), from.begin(), from.end());
    return true;
  }
  bool finish_writes(Handle h, int& error) override {
    const Bytes held = std::exchange(held_, {});
    if (finish_error != 0) {
      error = finish_error;
      return false;
    }
    return held.empty() || CapturePlatform::write(h, held, error);
  }
  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    check();
    return CapturePlatform::read(h, to, error);
  }
  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override {
    check();
    return CapturePlatform::read_at(h, to, offset, error);
  }
  bool seek(Handle h, std::uint64_t offset, int& error) override {
    check();
    return CapturePlatform::seek(h, offset, error);
  }
  bool truncate(Handle h, std::uint64_t length, int& error) override {
    check();
    return CapturePlatform::truncate(h, length, error);
  }
  bool close(Handle h, int& error) override {
    check();
    return CapturePlatform::close(h, error);
  }

 private:
  void check() { called_unfinished = called_unfinished || !held_.empty(); }
  Bytes held_;
};

// Writes held back below the File go out before any other operation, and
// a failure then is the write's: the file is neither cut nor made whole,
// as when the File's own buffer failed to go out.
TEST(FileFaults, WritesHeldBackFailAsWrites) {
  enum class Then { kClose, kSeek, kReadAt, kRead };
  for (const Then then : {Then::kClose, Then::kSeek, Then::kReadAt, Then::kRead}) {
    for (const int error : {0, ENOSPC}) {
      MemoryPlatform memory;
      memory.put("F", Bytes(8, 9));
      WritesBehind behind(memory);
      behind.finish_error = error;
      File f = File::open(behind, "F", OpenMode::kCreate);
      ASSERT_TRUE(f.is_open());
      const std::uint8_t rec[3] = {1, 2, 3};
      EXPECT_TRUE(f.write(rec));
      std::array<std::uint8_t, 2> two{};
      switch (then) {
        case Then::kClose: break;
        case Then::kSeek: f.seek(1); break;
        case Then::kReadAt: f.read_at(0, two); break;
        case Then::kRead: f.read(two); break;
      }
      const bool closed = f.close();
      const std::string row = std::to_string(static_cast<int>(then)) + " " + std::to_string(error);
      EXPECT_FALSE(behind.called_unfinished) << row;
      EXPECT_EQ(closed, error == 0) << row;
      if (error != 0) {
        EXPECT_EQ(f.failure().op, FileOp::kWrite) << row;
        EXPECT_EQ(f.failure().error, error) << row;
      }
      // Cut where the writes ended only when they all went out.
      const Bytes want = error == 0 ? Bytes{1, 2, 3} : Bytes(8, 9);
      EXPECT_EQ(memory.get("F"), want) << row;
      EXPECT_EQ(memory.open_handles(), 0u) << row;
    }
  }
}

// Each operation's failure is kept as that operation's, opens included; a
// close that fails still releases the file. What the file holds afterwards
// is the old bytes until a write went out, and it is cut only by a run
// whose every operation before the cut succeeded.
TEST(FileFaults, EachOperationCanFail) {
  struct Case {
    long nth;  // counted from the open
    FileOp op;
    Bytes after;
  };
  const Case kCases[] = {
      {1, FileOp::kOpen, {9, 9, 9, 9}},     {2, FileOp::kStat, {9, 9, 9, 9}},
      {3, FileOp::kSeek, {9, 9, 9, 9}},     {4, FileOp::kWrite, {9, 9, 9, 9}},
      {5, FileOp::kTruncate, {9, 1, 2, 9}}, {6, FileOp::kClose, {9, 1, 2}},
  };
  for (const auto& c : kCases) {
    MemoryPlatform memory;
    memory.put("F", {9, 9, 9, 9});
    FaultyPlatform faulty(memory);
    faulty.fail_at(c.nth, EIO, EIO, true);
    File f = File::open(faulty, "F", OpenMode::kCreate);
    const std::uint8_t rec[2] = {1, 2};
    const bool ok = f.is_open() && f.seek(1) && f.write(rec) && f.close();
    EXPECT_FALSE(ok) << c.nth;
    EXPECT_TRUE(faulty.fault_met()) << c.nth;
    EXPECT_EQ(f.failure().op, c.op) << c.nth;
    EXPECT_EQ(f.failure().error, EIO) << c.nth;
    EXPECT_EQ((f.failure().op != FileOp::kOpen), c.op != FileOp::kOpen) << c.nth;
    EXPECT_FALSE(f.close()) << c.nth;
    EXPECT_FALSE(f.is_open()) << c.nth;
    EXPECT_EQ(memory.get("F"), c.after) << c.nth;
    EXPECT_EQ(memory.open_handles(), 0u) << c.nth;
  }
}

// The read side's operations fail as theirs too: the length (a stat), a
// read through the buffer, a positioned read, and the seek back to the
// position that a positioned read leaves undefined.
TEST(FileFaults, EachReadCanFail) {
  struct Case {
    long nth;  // counted after the open
    FileOp op;
  };
  const Case kCases[] = {
      {1, FileOp::kStat}, {2, FileOp::kRead}, {3, FileOp::kRead},
      {4, FileOp::kSeek}, {5, FileOp::kRead}, {6, FileOp::kClose},
  };
  for (const auto& c : kCases) {
    MemoryPlatform memory;
    memory.put("F", {0, 1, 2, 3, 4, 5, 6, 7});
    FaultyPlatform faulty(memory);
    File f = File::open(faulty, "F", OpenMode::kRead);
    ASSERT_TRUE(f.is_open());
    faulty.fail_at(c.nth, EIO, EIO);
    std::array<std::uint8_t, 2> two{};
    const bool ok = f.length() == 8u && f.read(two) == 2 && f.read_at(6, two) == 2 &&
                    f.read(two) == 2 && two == std::array<std::uint8_t, 2>{2, 3} && f.close();
    EXPECT_FALSE(ok) << c.nth;
    EXPECT_TRUE(faulty.fault_met()) << c.nth;
    EXPECT_EQ(f.failure().op, c.op) << c.nth;
    EXPECT_FALSE(f.close()) << c.nth;
    EXPECT_EQ(memory.open_handles(), 0u) << c.nth;
  }
}

// A File moved from keeps nothing of the file: only the one it moved to
// closes it, once.
TEST(FileMemory, MovedFileClosesOnce) {
  MemoryPlatform memory;
  File a = File::open(memory, "F", OpenMode::kCreate);
  const std::uint8_t one[] = {4};
  ASSERT_TRUE(a.write(one));
  File b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_FALSE(a.close());
  EXPECT_TRUE(b.is_open());
  EXPECT_TRUE(b.close());
  EXPECT_EQ(memory.get("F"), Bytes{4});
  EXPECT_EQ(memory.open_handles(), 0u);
}

}  // namespace
}  // namespace wm
