// A data file that another program holds open with a share mode of 0, as
// a BBS node or a backup may on Windows: it exists, so it is not taken for
// a missing file.
#include <gtest/gtest.h>

#include <string>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::DataDir;

const std::string kRosterBanner =
    "\r\nRoster for Wendmark 80a release\r\nFrom the Wendmark sysop utilities project\r\n";

TEST(HeldOpenWithShareModeZero, IsRefusedWithItsLine) {
  WENDMARK_SKIP_UNLESS_WINDOWS("share modes");
  struct Case {
    const char* program;
    std::string held;
    int status;
    std::string out;
    std::string err_before;  // what the program prints on standard error first
  };
  const Case kCases[] = {
      {"postscan", kUsersFile, 0, "", ""},
      {"postscan", kAreasFile, 0, "", ""},
      {"roster", kUsersFile, 1, "\nUSERS.BBS not found.", kRosterBanner},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + ", " + c.held + " held");
    DataDir dir;
    dir.write(kUsersFile, test::Record<usersbbs::kSize>().set_string(
                              usersbbs::kName, std::string("John Smith\0", 11)));
    test::Record<msginfo::kSize> info;
    info.set16(msginfo::kLowMsg, 1).set16(msginfo::kHighMsg, 1).set16(msginfo::kTotalMsgs, 1);
    dir.write(kMsgInfoFile, info);
    dir.write(kMsgHdrFile, test::Record<msgheader::kSize>()
                               .set8(msgheader::kBoard, 1)
                               .set_string(msgheader::kToName, "John Smith"));
    dir.write(kAreasFile, test::Record<msgboard::kSize>().set_string(msgboard::kAreaName, "Local"));
    const test::HeldOpen held(dir, c.held);
    const auto r = test::run_program(c.program, {"John", "Smith"}, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err_before + c.program + ": can't open " + c.held + ": Permission denied\n");
  }
}

}  // namespace
}  // namespace wm
