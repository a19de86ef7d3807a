// basefix run as a program in a temporary data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "basefix/basefix.h"
#include "common/file.h"
#include "common/msgbase.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::As;
using test::Bytes;
using test::DataDir;
using Header = test::Record<msgheader::kSize>;

const std::string kBanner = "\r\n\xe5 Rebuilding Wendmark Message Index File";

Header header(std::uint8_t board) {
  // Bytes that must not matter are set to noise.
  return Header().fill(0x5A).set8(msgheader::kBoard, board).set_string(msgheader::kToName, "Someone");
}

Bytes info(std::uint16_t low, std::uint16_t high, std::uint16_t total,
           const std::vector<std::pair<int, std::uint16_t>>& boards = {}) {
  test::Record<msginfo::kSize> r;
  r.set16(msginfo::kLowMsg, low).set16(msginfo::kHighMsg, high).set16(msginfo::kTotalMsgs, total);
  for (auto [b, n] : boards) r.set16(msginfo::board_msgs(b), n);
  return r;
}

const Bytes kOldIdx = test::to_bytes("old index");
const Bytes kOldInfo = test::to_bytes("old info");

// A data directory with MSGHDR.BBS and earlier MSGIDX.BBS and MSGINFO.BBS.
struct Base {
  DataDir dir;
  Bytes headers;
  explicit Base(Bytes hdr) : headers(std::move(hdr)) {
    dir.write(kMsgHdrFile, headers);
    dir.write(kMsgIdxFile, kOldIdx);
    dir.write(kMsgInfoFile, kOldInfo);
  }
  test::RunResult run(std::vector<std::string> args = {}, As who = As::kSelf) {
    return test::run_program("basefix", args, dir, who);
  }
  void expect_untouched_headers() const { EXPECT_EQ(dir.read(kMsgHdrFile), headers); }
};

TEST(Basefix, WorkedCaseByteForByte) {
  Base base(test::join(std::vector{header(5), header(5), header(7)}));
  const auto r = base.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{0x01, 0x00, 0x05, 0x02, 0x00, 0x05, 0x03, 0x00, 0x07}));
  EXPECT_EQ(base.dir.read(kMsgInfoFile), info(1, 3, 3, {{5, 2}, {7, 1}}));
  base.expect_untouched_headers();
}

TEST(Basefix, EmptyBase) {
  Base base({});
  const auto r = base.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_TRUE(base.dir.read(kMsgIdxFile).empty());
  EXPECT_EQ(base.dir.read(kMsgInfoFile), info(1, 0, 0));
}

TEST(Basefix, TrailingPartialRecordIsNoMessage) {
  Bytes hdr = test::join(std::vector{header(1), header(2)});
  hdr.insert(hdr.end(), 100, 0x03);  // 474 bytes
  Base base(hdr);
  EXPECT_EQ(base.run().status, 1);
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{1, 0, 1, 2, 0, 2}));
  EXPECT_EQ(base.dir.read(kMsgInfoFile), info(1, 2, 2, {{1, 1}, {2, 1}}));
  base.expect_untouched_headers();
}

TEST(Basefix, BoardsOutsideTheTableAreIndexedButNotCounted) {
  Base base(test::join(std::vector{header(0), header(200), header(201), header(255), header(1)}));
  EXPECT_EQ(base.run().status, 1);
  EXPECT_EQ(base.dir.read(kMsgIdxFile),
            (Bytes{1, 0, 0, 2, 0, 200, 3, 0, 201, 4, 0, 255, 5, 0, 1}));
  const Bytes got = base.dir.read(kMsgInfoFile);
  EXPECT_EQ(got, info(1, 5, 5, {{200, 1}, {1, 1}}));
  EXPECT_EQ(got[404], 1) << "board 200 is the last word";
}

TEST(Basefix, ArgumentsChangeNothing) {
  Base base(test::join(std::vector{header(9)}));
  const auto r = base.run({"-x", "MSGHDR.BBS", "?"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{1, 0, 9}));
}

TEST(Basefix, UnusableHeaderFileLeavesBothFilesAlone) {
  struct Case {
    const char* what;
    bool remove;
  };
  for (const Case c : {Case{"missing", true}, Case{"read-only", false}}) {
    Base base(test::join(std::vector{header(1)}));
    if (c.remove) {
      std::filesystem::remove(base.dir / kMsgHdrFile);
    } else {
      base.dir.make_read_only(kMsgHdrFile);
    }
    const auto r = base.run({}, As::kNobody);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kBanner) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(base.dir.read(kMsgIdxFile), kOldIdx) << c.what;
    EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo) << c.what;
  }
}

// Nothing but a regular file is read or written, or waited on; a device in
// place of the headers would read as a base of no messages. (The sweep puts
// a directory in place of each file on every system.)
TEST(Basefix, FilesThatAreNoRegularFiles) {
  WENDMARK_SKIP_UNLESS_POSIX("FIFOs and symbolic links to /dev/zero");
  struct Case {
    std::string file;
    std::string kind;
    Bytes idx_after;  // MSGIDX.BBS afterwards, when it is not `file`
  };
  const Case kCases[] = {
      {kMsgHdrFile, "a FIFO", kOldIdx},
      {kMsgHdrFile, "a character device", kOldIdx},
      {kMsgIdxFile, "a directory", {}},
      {kMsgIdxFile, "a FIFO", {}},
      {kMsgInfoFile, "a FIFO", Bytes{1, 0, 1}},
      {kMsgInfoFile, "a character device", Bytes{1, 0, 1}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file + " is " + c.kind);
    Base base(test::join(std::vector{header(1)}));
    std::filesystem::remove(base.dir / c.file);
    if (c.kind == "a FIFO") {
      base.dir.make_fifo(c.file);
    } else if (c.kind == "a directory") {
      std::filesystem::create_directory(base.dir / c.file);
    } else {
      base.dir.symlink(c.file, "/dev/zero");
    }
    const auto r = base.run();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "basefix: " + c.file + " is " + c.kind + ", not a regular file; not used\n");
    if (c.file != kMsgIdxFile) {
      EXPECT_EQ(base.dir.read(kMsgIdxFile), c.idx_after);
    }
    if (c.file != kMsgInfoFile) {
      EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo);
    }
    if (c.file != kMsgHdrFile) base.expect_untouched_headers();
  }
}

// Writing the index or the info over the headers, or the info over the
// index, would lose what they are made from: one file under two names is
// refused before any is touched. Hard links are made on every system.
TEST(Basefix, OneFileUnderTwoNamesIsRefused) {
  struct Case {
    const char* what;
    std::string name;    // made a second name of `target`
    std::string target;
    bool hard;
    std::string err;
  };
  const std::string nothing = " are the same file; nothing rebuilt\n";
  const Case kCases[] = {
      {"index links to headers", kMsgIdxFile, kMsgHdrFile, false,
       "basefix: MSGHDR.BBS and MSGIDX.BBS" + nothing},
      {"index is the headers", kMsgIdxFile, kMsgHdrFile, true,
       "basefix: MSGHDR.BBS and MSGIDX.BBS" + nothing},
      {"info is the headers", kMsgInfoFile, kMsgHdrFile, true,
       "basefix: MSGHDR.BBS and MSGINFO.BBS" + nothing},
      {"info links to the index", kMsgInfoFile, kMsgIdxFile, false,
       "basefix: MSGIDX.BBS and MSGINFO.BBS" + nothing},
      {"info is the index", kMsgInfoFile, kMsgIdxFile, true,
       "basefix: MSGIDX.BBS and MSGINFO.BBS" + nothing},
  };
  for (const auto& c : kCases) {
    if (!c.hard && test::skip_row_unless_posix(std::string(c.what) + ", a symbolic link")) continue;
    Base base(test::join(std::vector{header(1), header(2)}));
    std::filesystem::remove(base.dir / c.name);
    if (c.hard) {
      base.dir.hard_link(c.name, c.target);
    } else {
      base.dir.symlink(c.name, c.target);
    }
    const Bytes target_before = base.dir.read(c.target);
    const auto r = base.run();
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, kBanner) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(base.dir.read(c.target), target_before) << c.what;
    base.expect_untouched_headers();
  }
}

// A link to a file not there yet leads to one once the index is made: the
// info is refused then, and the index stays whole.
TEST(Basefix, InfoLinkedToAnIndexNotYetMadeIsRefused) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  Base base(test::join(std::vector{header(4)}));
  std::filesystem::remove(base.dir / kMsgIdxFile);
  std::filesystem::remove(base.dir / kMsgInfoFile);
  base.dir.symlink(kMsgInfoFile, kMsgIdxFile);
  const auto r = base.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "basefix: MSGIDX.BBS and MSGINFO.BBS are the same file; nothing rebuilt\n");
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{1, 0, 4}));
}

TEST(Basefix, ReadOnlyInfoLeavesIndexComplete) {
  Base base(test::join(std::vector{header(3), header(4)}));
  base.dir.make_read_only(kMsgInfoFile);
  const auto r = base.run({}, As::kNobody);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{1, 0, 3, 2, 0, 4}));
  EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo);
}

// The writes are buffered, so a full disk shows only when the index is
// closed; the info, written after it, is never reached.
TEST(Basefix, FullDiskIsAFailure) {
  Base base(test::join(std::vector{header(3)}));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const auto r = test::run_in_process(basefix::run, {}, base.dir, full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "basefix: can't write MSGIDX.BBS: " + std::string(std::strerror(ENOSPC)) + "\n");
  EXPECT_EQ(base.dir.read(kMsgIdxFile), kOldIdx) << "the one write failed: no new byte, no cut";
  EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo);
  base.expect_untouched_headers();
}

TEST(Basefix, LargestNumberableBase) {
  DataDir dir;
  dir.write_sparse(kMsgHdrFile, std::uint64_t{65535} * msgheader::kSize + 186);
  const auto r = test::run_program("basefix", {}, dir);
  EXPECT_EQ(r.status, 1);
  const Bytes idx = dir.read(kMsgIdxFile);
  ASSERT_EQ(idx.size(), 65535u * 3);
  EXPECT_EQ(Bytes(idx.end() - 3, idx.end()), (Bytes{0xFF, 0xFF, 0}));
  EXPECT_EQ(dir.read(kMsgInfoFile), info(1, 65535, 65535));
}

TEST(Basefix, BasePastMessageNumbersIsRefusedBeforeAnyChange) {
  Base base({});
  base.dir.write_sparse(kMsgHdrFile, std::uint64_t{65536} * msgheader::kSize);
  const auto r = base.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_NE(r.err.find("65536"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(base.dir.read(kMsgIdxFile), kOldIdx);
  EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo);
}

// Data directories copied from DOS often hold the files in lower or mixed case.
TEST(Basefix, FilesInAnyCaseAreRewrittenInPlace) {
  for (const char* hdr_name : {"msghdr.bbs", "MsgHdr.Bbs"}) {
    DataDir dir;
    const Bytes hdr = test::join(std::vector{header(5), header(5), header(7)});
    dir.write(hdr_name, hdr);
    dir.write("msgidx.bbs", kOldIdx);
    dir.write("MsgInfo.bbs", kOldInfo);
    const auto r = test::run_program("basefix", {}, dir);
    EXPECT_EQ(r.status, 1) << hdr_name;
    EXPECT_EQ(r.out, kBanner);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names{"MsgInfo.bbs", hdr_name, "msgidx.bbs"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names) << "no upper-case twin is made";
    EXPECT_EQ(dir.read("msgidx.bbs"), (Bytes{1, 0, 5, 2, 0, 5, 3, 0, 7}));
    EXPECT_EQ(dir.read("MsgInfo.bbs"), info(1, 3, 3, {{5, 2}, {7, 1}}));
    EXPECT_EQ(dir.read(hdr_name), hdr);
  }
}

TEST(Basefix, ExactNameWinsOverACaseVariant) {
  WENDMARK_SKIP_UNLESS_POSIX("two case variants of one name");
  Base base(test::join(std::vector{header(2)}));
  base.dir.write("msgidx.bbs", kOldIdx);
  EXPECT_EQ(base.run().status, 1);
  EXPECT_EQ(base.dir.read(kMsgIdxFile), (Bytes{1, 0, 2}));
  EXPECT_EQ(base.dir.read("msgidx.bbs"), kOldIdx);
}

TEST(Basefix, AmbiguousNameIsNotGuessed) {
  WENDMARK_SKIP_UNLESS_POSIX("two case variants of one name");
  Base base(test::join(std::vector{header(2)}));
  std::filesystem::remove(base.dir / kMsgIdxFile);
  base.dir.write("msgidx.bbs", kOldIdx);
  base.dir.write("MsgIdx.Bbs", kOldIdx);
  const auto r = base.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "MSGIDX.BBS: more than one file answers to this name (MsgIdx.Bbs, msgidx.bbs); none is used\n");
  EXPECT_FALSE(base.dir.exists(kMsgIdxFile));
  EXPECT_EQ(base.dir.read("msgidx.bbs"), kOldIdx);
  EXPECT_EQ(base.dir.read(kMsgInfoFile), kOldInfo);
}

}  // namespace
}  // namespace wm
