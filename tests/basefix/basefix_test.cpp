// basefix run as a program in a temporary data directory, and in-process
// where the disk has to fill. Damaged and unusable files, one at a time,
// are the sweep's (tests/sweep/basefix_sweep_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "basefix/basefix.h"
#include "formats/msgbase.h"
#include "tests/support/fixture.h"

namespace wm {
namespace {

using test::Bytes;
using test::header;
using test::info;
using test::Outcome;

const Bytes kOldIdx = test::to_bytes("old index");
const Bytes kOldInfo = test::to_bytes("old info");
// The only files a run may change.
const std::vector<std::string> kWritten = {kMsgIdxFile, kMsgInfoFile};

// A data directory with MSGHDR.BBS and earlier MSGIDX.BBS and MSGINFO.BBS.
struct Base : test::Bbs {
  explicit Base(const Bytes& headers) : Bbs("basefix", basefix::run) {
    put(kMsgHdrFile, headers).put(kMsgIdxFile, kOldIdx).put(kMsgInfoFile, kOldInfo);
  }
};

TEST(Basefix, WorkedCaseByteForByte) {
  const Base base(test::join(std::vector{header(5), header(5), header(7)}));
  const Outcome r = base.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, test::basefix::banner());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(base.read(kMsgIdxFile), (Bytes{0x01, 0x00, 0x05, 0x02, 0x00, 0x05, 0x03, 0x00, 0x07}));
  EXPECT_EQ(base.read(kMsgInfoFile), info(1, 3, 3, {{5, 2}, {7, 1}}));
  EXPECT_EQ(r.changed_but(kWritten), "");
}

TEST(Basefix, BoardsOutsideTheTableAreIndexedButNotCounted) {
  const Base base(
      test::join(std::vector{header(0), header(200), header(201), header(255), header(1)}));
  EXPECT_EQ(base.run().status, 1);
  EXPECT_EQ(base.read(kMsgIdxFile), (Bytes{1, 0, 0, 2, 0, 200, 3, 0, 201, 4, 0, 255, 5, 0, 1}));
  const Bytes got = base.read(kMsgInfoFile);
  EXPECT_EQ(got, info(1, 5, 5, {{200, 1}, {1, 1}}));
  EXPECT_EQ(got[404], 1) << "board 200 is the last word";
}

TEST(Basefix, ArgumentsChangeNothing) {
  const Base base(header(9));
  const Outcome r = base.run({"-x", "MSGHDR.BBS", "?"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, test::basefix::banner());
  EXPECT_EQ(base.read(kMsgIdxFile), (Bytes{1, 0, 9}));
  EXPECT_EQ(r.changed_but(kWritten), "");
}

// A link to a file not there yet leads to one once the index is made: the
// info is refused then, and the index stays whole.
TEST(Basefix, InfoLinkedToAnIndexNotYetMadeIsRefused) {
  WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
  Base base(header(4));
  base.put(kMsgIdxFile, std::nullopt).put(kMsgInfoFile, std::nullopt);
  base.dir.symlink(kMsgInfoFile, kMsgIdxFile);
  const Outcome r = base.run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, test::same_file("basefix", kMsgIdxFile, kMsgInfoFile, "nothing rebuilt"));
  EXPECT_EQ(base.read(kMsgIdxFile), (Bytes{1, 0, 4}));
  EXPECT_EQ(r.changed_but({kMsgIdxFile}), "");
}

// The writes are buffered, so a full disk shows only when the index is
// closed; the info, written after it, is never reached.
TEST(Basefix, FullDiskIsAFailure) {
  const Base base(header(3));
  test::FaultyPlatform full;
  full.fail_writes(ENOSPC);
  const Outcome r = base.run_in_process({}, full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, test::basefix::banner());
  EXPECT_EQ(r.err, test::cant("basefix", "write", kMsgIdxFile, ENOSPC));
  EXPECT_EQ(r.changed_but({}), "") << "the one write failed: no new byte, no cut";
}

TEST(Basefix, LargestNumberableBase) {
  test::DataDir dir;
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
  const auto r = test::run_program("basefix", {}, base.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, test::basefix::banner());
  EXPECT_EQ(r.err, test::too_many("basefix", kMsgHdrFile, 65536, "messages", 65535,
                                  "nothing was rebuilt"));
  EXPECT_EQ(base.read(kMsgIdxFile), kOldIdx);
  EXPECT_EQ(base.read(kMsgInfoFile), kOldInfo);
}

}  // namespace
}  // namespace wm
