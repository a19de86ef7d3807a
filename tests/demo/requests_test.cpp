// --help and --version (and /? where the system's programs take it): each
// program answers on standard output with status 0 and does none of its
// work, so asking basefix how to run it never rewrites the index.
#include <gtest/gtest.h>

#include <map>
#include <memory>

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

// A directory where cfgsync would create CONFIG.BBS.
std::unique_ptr<test::DataDir> areas() {
  auto dir = std::make_unique<test::DataDir>();
  dir->write("MESSAGES.RA", Bytes(4000, 0x5A));
  return dir;
}

// basefix and cfgsync read no argument, so a lone guess at help helps, on
// every system; postscan and roster read theirs as data, where "-h" may be
// a name or a pattern. A guess that is not one of these stays ignored.
TEST(Requests, AGuessAtHelpHelpsOnlyWhereNoArgumentIsRead) {
  struct Case {
    std::string program;
    std::string word;
    std::string out_starts;  // what standard output begins with
  };
  const Case kCases[] = {
      {"basefix", "-h", "Usage: basefix"},        {"basefix", "-?", "Usage: basefix"},
      {"basefix", "/?", "Usage: basefix"},        {"cfgsync", "-h", "Usage: cfgsync"},
      {"cfgsync", "-?", "Usage: cfgsync"},        {"cfgsync", "/?", "Usage: cfgsync"},
      {"roster", "-h", "\r\n\r\nName"},  // a search for "-H"
      {"roster", "-?", "\r\n\r\nName"},           {"postscan", "-h", "Can't find user -h\n"},
      {"postscan", "-?", "Can't find user -?\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.program + " " + c.word);
    Full full;
    const auto before = full.files();
    const auto r = test::run_program(c.program, {c.word}, full.dir);
    EXPECT_TRUE(r.out.starts_with(c.out_starts)) << r.out;
    if (c.out_starts.starts_with("Usage")) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(full.files(), before);
      // Nor is a missing file made: cfgsync would create CONFIG.BBS.
      const auto areas_only = areas();
      const auto e = test::run_program(c.program, {c.word}, *areas_only);
      EXPECT_EQ(e.status, 0);
      EXPECT_TRUE(e.out.starts_with(c.out_starts)) << e.out;
      EXPECT_EQ(areas_only->names(), std::vector<std::string>{"MESSAGES.RA"});
    }
  }
  // Other guesses are arguments like any other: ignored, and the work done.
  const std::vector<std::vector<std::string>> kOthers{{"-help"}, {"help"}, {"-h", "-h"}};
  for (const auto& words : kOthers) {
    SCOPED_TRACE(words.front());
    const auto areas_only = areas();
    const auto r = test::run_program("cfgsync", words, *areas_only);
    EXPECT_FALSE(r.out.starts_with("Usage")) << r.out;
    EXPECT_EQ(areas_only->names(), (std::vector<std::string>{"CONFIG.BBS", "MESSAGES.RA"}));
  }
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
