// --help and --version (and /? where the system's programs take it): each
// program answers on standard output with status 0 and does none of its
// work, so asking basefix how to run it never rewrites the index.
#include <gtest/gtest.h>

#include <map>

#include "core/version.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;

// A data directory where every program would find work to do.
struct Full {
  test::DataDir dir;
  Full() {
    const Bytes noise(4000, 0x5A);
    for (const char* name : {"MSGHDR.BBS", "MSGIDX.BBS", "MSGINFO.BBS", "USERS.BBS", "MESSAGES.RA",
                             "CONFIG.BBS", "OLD.MNU"}) {
      dir.write(name, noise);
    }
  }
  std::map<std::string, Bytes> files() const {
    std::map<std::string, Bytes> all;
    for (const auto& name : dir.names()) all[name] = dir.read(name);
    return all;
  }
};

TEST(Requests, HelpAndVersionDoNoWork) {
  std::vector<std::string> requests = {"--help", "--version"};
  if (!test::posix()) requests.push_back("/?");
  for (const std::string program : {"basefix", "postscan", "roster", "menuconv", "cfgsync"}) {
    for (const auto& request : requests) {
      SCOPED_TRACE(program + " " + request);
      Full full;
      const auto before = full.files();
      const auto r = test::run_program(program, {request}, full.dir);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      if (request == "--version") {
        EXPECT_EQ(r.out, program + " (Wendmark sysop utilities) " + kVersion + "\r\n");
      } else {
        EXPECT_TRUE(r.out.starts_with("Usage: " + program)) << r.out;
        EXPECT_TRUE(r.out.ends_with("the version\r\n")) << r.out;
      }
      EXPECT_EQ(full.files(), before);
    }
  }
}

// A request is the whole command line; among other words it is only a word.
TEST(Requests, AmongOtherWordsTheyAreThePrograms) {
  Full full;
  const auto r = test::run_program("roster", {"--help", "-p"}, full.dir);
  EXPECT_TRUE(r.out.starts_with("\r\n\r\nName")) << r.out;  // a search for "--HELP"
  const auto p = test::run_program("postscan", {"--version", "x"}, full.dir);
  EXPECT_TRUE(p.out.starts_with("Can't find user --version x\n")) << p.out;
}

// Where the system's programs do not take "/?", it is a word like any
// other: a pattern for roster.
TEST(Requests, SlashQuestionIsAWordOnPosix) {
  WENDMARK_SKIP_UNLESS_POSIX("a system whose programs do not take /?");
  Full full;
  const auto r = test::run_program("roster", {"/?"}, full.dir);
  EXPECT_TRUE(r.out.starts_with("\r\n\r\nName")) << r.out;
}

}  // namespace
}  // namespace wm
