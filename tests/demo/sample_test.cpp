// The sample BBS run through the five programs: every file it writes must be
// one they accept, with the outcomes the demo shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/charset.h"
#include "formats/areas.h"
#include "formats/bytes.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "tests/support/command.h"
#include "tests/support/support.h"
#include "tools/samplebbs.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;

constexpr std::size_t kConfigSize = 9711;
constexpr std::size_t kBoardTable = 1911;
constexpr std::size_t kQBoardSize = 39;
constexpr std::size_t kMenuSize = 167;

// A data directory holding the sample BBS.
struct Sample {
  DataDir dir;
  Sample() {
    std::ostringstream err;
    if (!sample::write_sample(dir.path(), err)) throw std::runtime_error(err.str());
  }
  test::RunResult run(const std::string& program, const std::vector<std::string>& args = {}) {
    return test::run_program(program, args, dir);
  }
};

// On Windows WENDMARK_CHARSET has no effect (see the test of that below).
constexpr char kConversion[] = "the locales and iconv, for WENDMARK_CHARSET";

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SampleBbs, WritesTheFilesTheDemoUses) {
  Sample s;
  EXPECT_EQ(s.dir.names(),
            (std::vector<std::string>{sample::kMenuFile, kAreasFile, kMsgHdrFile, kUsersFile}));
  EXPECT_EQ(s.dir.read(kAreasFile).size(), sample::kAreas * msgboard::kSize);
  EXPECT_EQ(s.dir.read(kUsersFile).size(), sample::kUsers * usersbbs::kSize);
  EXPECT_EQ(s.dir.read(kMsgHdrFile).size(), sample::kMessages * msgheader::kSize);
}

// A request for help answers on standard output, each line ended; a word
// that begins with "-" is no directory name, so no directory "--help" or
// "-h" is made from a guess at help.
TEST(SampleBbs, CommandLineAsksForHelpOrNamesOneDirectory) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool usage_on_out;
    std::string err_has;
  };
  const Case kCases[] = {
      {{"--help"}, sample::kExitWritten, true, ""},
      {{"-h"}, sample::kExitWritten, true, ""},
      {{"-help"}, sample::kExitFailed, false, "say ./-help for one\n"},
      {{"--"}, sample::kExitFailed, false, "say ./-- for one\n"},
      {{}, sample::kExitFailed, false, "usage: samplebbs DIRECTORY\n"},
      {{"a", "b"}, sample::kExitFailed, false, "usage: samplebbs DIRECTORY\n"},
  };
  DataDir cwd;
  test::InDir in(cwd);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    std::ostringstream out, err;
    EXPECT_EQ(sample::run(c.args, out, err), c.status);
    const std::string usage = c.usage_on_out ? out.str() : err.str();
    EXPECT_TRUE(has(usage, "usage: samplebbs DIRECTORY\n")) << usage;
    EXPECT_TRUE(usage.ends_with("to try the programs on.\n")) << usage;
    if (c.usage_on_out) {
      EXPECT_EQ(err.str(), "");
    }
    if (!c.err_has.empty()) {
      EXPECT_TRUE(has(err.str(), c.err_has)) << err.str();
    }
    EXPECT_EQ(cwd.names(), std::vector<std::string>{});
  }
  // The way to a directory of such a name.
  std::ostringstream out, err;
  EXPECT_EQ(sample::run({"./-x"}, out, err), sample::kExitWritten) << err.str();
  EXPECT_EQ(cwd.names(), std::vector<std::string>{"-x"});
}

TEST(SampleBbs, BasefixIndexesEveryMessage) {
  Sample s;
  const auto r = s.run("basefix");
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(s.dir.read(kMsgIdxFile).size(), sample::kMessages * msgindex::kSize);
  const Bytes info = s.dir.read(kMsgInfoFile);
  ASSERT_EQ(info.size(), msginfo::kSize);
  EXPECT_EQ(get16(&info[msginfo::kLowMsg]), 1);
  EXPECT_EQ(get16(&info[msginfo::kHighMsg]), sample::kMessages);
  EXPECT_EQ(get16(&info[msginfo::kTotalMsgs]), sample::kMessages);
  const std::vector<int> per_board{26, 19, 21, 30, 28, 22, 28, 29, 23, 21, 23, 30};
  for (int b = 1; b <= kBoards; ++b) {
    const int want = b <= sample::kAreas ? per_board[b - 1] : 0;
    EXPECT_EQ(get16(&info[msginfo::board_msgs(b)]), want) << "board " << b;
  }
}

TEST(SampleBbs, PostscanFindsMailInFiveAreasTheAliasIncluded) {
  Sample s;
  ASSERT_EQ(s.run("basefix").status, 1);
  const auto r = s.run("postscan", {"Ada", "Lanternby"});
  EXPECT_EQ(r.status, 8);
  EXPECT_FALSE(has(r.out, "Can't find user")) << r.out;
  // Messages 40, 130, 201 and 288 are addressed to the alias; 77 and 245
  // are already received.
  const std::string report =
      "\r\n\nYou have 8 messages waiting in the following areas:\r\n"
      "\r\nMessage Board     Message Numbers\r\n"
      "----------------- ------------------------------------"
      "\r\nGeneral Chat      12, 15, 201"
      "\r\nProgramming Help    40"
      "\r\nRetro Hardware Swap Meet    91"
      "\r\n(Unknown area)    130"
      "\r\nFile Announcements    166, 288";
  ASSERT_GE(r.out.size(), report.size());
  EXPECT_EQ(r.out.substr(r.out.size() - report.size()), report);
}

TEST(SampleBbs, PostscanFindsNothingForAUserWhoseMailIsRead) {
  Sample s;
  ASSERT_EQ(s.run("basefix").status, 1);
  const auto r = s.run("postscan", {sample::kQuietUser});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(has(r.out, "Can't find user")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\r\nNo new mail found addressed to you ...\r\n")) << r.out;
}

TEST(SampleBbs, RosterListsSearchesAndShowsPasswords) {
  Sample s;
  const auto all = s.run("roster");
  EXPECT_EQ(all.status, sample::kUsers);
  EXPECT_TRUE(all.out.ends_with("\r\nFound 36 users in user database")) << all.out;

  // "moss" is in two names and in one town of three users.
  const auto moss = s.run("roster", {"moss"});
  EXPECT_EQ(moss.status, 5);
  for (const char* name : {"Iris Mossbank", "Lark Pebbleton", "Xan Millhollow", "Hedy Quartermoss",
                           "Juno Crinkleford"}) {
    EXPECT_TRUE(has(moss.out, std::string("\r\n") + name)) << name;
  }

  const auto passwords = s.run("roster", {"*", "-p"});
  EXPECT_EQ(passwords.status, sample::kUsers);
  EXPECT_TRUE(has(passwords.out,
                  "\r\nAda Lanternby       Port Ember          555-0150      ember11         1000"))
      << passwords.out;
}

TEST(SampleBbs, CfgsyncCreatesThenUpdatesConfig) {
  Sample s;
  const auto created = s.run("cfgsync");
  EXPECT_EQ(created.status, 1);
  EXPECT_EQ(created.out, "\r\nCreating QuickBBS configuration file CONFIG.BBS . . .");
  const Bytes first = s.dir.read("CONFIG.BBS");
  ASSERT_EQ(first.size(), kConfigSize);
  // Board 4's long name is cut to 16 characters; board 12's kind 2 becomes 3.
  const std::size_t board4 = kBoardTable + 3 * kQBoardSize;
  EXPECT_EQ(test::to_string(Bytes(first.begin() + board4, first.begin() + board4 + 17)),
            "\x10Retro Hardware S");
  EXPECT_EQ(first[kBoardTable + 11 * kQBoardSize + 17], 3);

  const auto updated = s.run("cfgsync");
  EXPECT_EQ(updated.status, 1);
  EXPECT_EQ(updated.out, "\r\nUpdating message information in CONFIG.BBS . . .");
  EXPECT_EQ(s.dir.read("CONFIG.BBS"), first);
}

TEST(SampleBbs, MenuconvConvertsTheMenuAndShowsItsPercentSigns) {
  Sample s;
  const auto r = s.run("menuconv", {sample::kMenuFile, "MAINNEW.MNU"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(s.dir.read("MAINNEW.MNU").size(), sample::kMenuRecords * kMenuSize);
  EXPECT_TRUE(has(r.out, " record #1(M)essages - 12 areas, 100% local")) << r.out;
  EXPECT_TRUE(has(r.out, " record #5(C)hat - page %SYSOP% now")) << r.out;
}

// The programs' output as a UTF-8 terminal shows it through WENDMARK_CHARSET
// (this file is UTF-8): one stored byte is one character there, so every
// column stays in place.
// With WENDMARK_CHARSET naming the sample's code page, a UTF-8 terminal
// shows its text right and in its columns, and takes names typed in UTF-8.
TEST(SampleBbs, DosTextStaysAlignedOnAUtf8Terminal) {
  WENDMARK_SKIP_UNLESS_POSIX(kConversion);
  Sample s;
  ASSERT_EQ(s.run("basefix").status, 1);
  test::RunOptions utf8;
  utf8.env = {{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", "CP437"}};

  const auto banner = test::run_program("basefix", {}, s.dir, utf8);
  EXPECT_EQ(banner.out, "\r\nσ Rebuilding Wendmark Message Index File");

  const auto roster = test::run_program("roster", {"müller"}, s.dir, utf8);
  EXPECT_EQ(roster.status, 1);
  EXPECT_EQ(roster.out,
            "\r\n"
            "\r\nName                City                Data          Home          "
            "\r\n=================== =================== ============= =============="
            "\r\nJürgen Müller       Bärenholt           555-0102      555-0152      "
            "\r\nFound 1 users in user database");

  // The mail to the name in upper case is found too.
  const auto postscan = test::run_program("postscan", {"Jürgen", "Müller"}, s.dir, utf8);
  EXPECT_EQ(postscan.status, 3);
  EXPECT_EQ(postscan.err, "");
  EXPECT_FALSE(has(postscan.out, "Can't find user")) << postscan.out;
  EXPECT_TRUE(
      postscan.out.ends_with("\r\nMessage Board     Message Numbers"
                             "\r\n----------------- ------------------------------------"
                             "\r\nCafé Olé          58, 117"
                             "\r\nMúsica y Trackers    199"))
      << postscan.out;

  const auto menuconv =
      test::run_program("menuconv", {sample::kMenuFile, "MAINNEW.MNU"}, s.dir, utf8);
  EXPECT_TRUE(menuconv.out.ends_with(" record #6──┤ (G)oodbye ├──")) << menuconv.out;
}

// Without the variable, or with a name the system does not know, every
// byte is as stored and the arguments are taken as typed.
TEST(SampleBbs, StoredBytesPassUnlessACodePageIsNamed) {
  WENDMARK_SKIP_UNLESS_POSIX(kConversion);
  Sample s;
  ASSERT_EQ(s.run("basefix").status, 1);
  const std::string unknown =
      "postscan: WENDMARK_CHARSET: CP9999 is not a one-byte code page this system knows "
      "(such as CP437, CP850, CP866); text passes unchanged\n";
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;
  };
  const Case kCases[] = {
      {{{"LC_ALL", "C.UTF-8"}}, ""},
      {{{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", ""}}, ""},
      {{{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", "CP9999"}}, unknown},
  };
  for (const auto& c : kCases) {
    test::RunOptions options;
    options.env = c.env;
    const auto r = test::run_program("postscan", {sample::kAccentedUser}, s.dir, options);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(
        r.out.ends_with("\r\nCaf\x82 Ol\x82          58, 117"
                        "\r\nM\xA3sica y Trackers    199"))
        << r.out;
  }
}

// The console shows the stored bytes in its own code page, and the command
// line arrives in it: whatever the variable names, every byte is as stored,
// the name is found, and nothing is said.
TEST(SampleBbs, CharsetVariableHasNoEffectOnWindows) {
  WENDMARK_SKIP_UNLESS_WINDOWS("the console's code page");
  Sample s;
  ASSERT_EQ(s.run("basefix").status, 1);
  for (const char* value : {"CP437", "CP850", "cp866", "UTF-8", "CP9999"}) {
    test::RunOptions options;
    options.env = {{"WENDMARK_CHARSET", value}};
    const auto r = test::run_program("postscan", {"J\x81rgen", "M\x81ller"}, s.dir, options);
    EXPECT_EQ(r.status, 3) << value;
    EXPECT_EQ(r.err, "") << value;
    EXPECT_TRUE(
        r.out.ends_with("\r\nCaf\x82 Ol\x82          58, 117"
                        "\r\nM\xA3sica y Trackers    199"))
        << value << ": " << r.out;
  }
}

// What a sysop's log-in batch file sees: cmd runs it, and it branches on
// IF ERRORLEVEL n, which holds for an exit status of n or more.
TEST(SampleBbs, BatchFileBranchesOnTheExitStatus) {
  WENDMARK_SKIP_UNLESS_WINDOWS("cmd and its batch files");
  Sample s;
  const auto exe = [](const char* name) {
    return "\"" + test::program(name).make_preferred().string() + "\"";
  };
  const std::vector<std::string> lines{
      "@ECHO OFF",
      exe("basefix") + " > NUL",
      "IF ERRORLEVEL 1 ECHO basefix: rebuilt",
      exe("postscan") + " Ada Lanternby > NUL",
      "IF ERRORLEVEL 9 GOTO MANY",
      "IF ERRORLEVEL 8 GOTO EIGHT",
      "ECHO postscan: fewer than 8",
      "GOTO QUIET",
      ":MANY",
      "ECHO postscan: more than 8",
      "GOTO QUIET",
      ":EIGHT",
      "ECHO postscan: 8 new messages",
      ":QUIET",
      exe("postscan") + " Bram Tollwick > NUL",
      "IF ERRORLEVEL 1 ECHO postscan: mail for Bram",
      "IF NOT ERRORLEVEL 1 ECHO postscan: no mail for Bram",
      exe("roster") + " moss > NUL 2> NUL",
      "IF ERRORLEVEL 6 ECHO roster: more than 5",
      "IF ERRORLEVEL 5 IF NOT ERRORLEVEL 6 ECHO roster: 5 users",
  };
  std::string bat;
  for (const auto& line : lines) bat += line + "\r\n";
  s.dir.write("LOGIN.BAT", test::to_bytes(bat));
  const auto r = test::run_command({"cmd", "/c", "LOGIN.BAT"}, s.dir.path());
  // cmd /c ends with the status of the last program it ran.
  EXPECT_EQ(r.status, 5) << r.output;
  EXPECT_EQ(r.output,
            "basefix: rebuilt\r\n"
            "postscan: 8 new messages\r\n"
            "postscan: no mail for Bram\r\n"
            "roster: 5 users\r\n");
}

// A typed argument that has no stored form is used as typed, and said so
// before the program starts its work.
TEST(SampleBbs, ArgumentsWithoutAStoredFormAreUsedAsTyped) {
  WENDMARK_SKIP_UNLESS_POSIX(kConversion);
  Sample s;
  test::RunOptions utf8;
  utf8.env = {{"LC_ALL", "C.UTF-8"}, {"WENDMARK_CHARSET", "CP437"}};
  const auto bad = test::run_program("roster", {"M\xFCller"}, s.dir, utf8);
  EXPECT_TRUE(bad.err.starts_with(
      "roster: argument 1 (\"M\xFCller\") is not valid UTF-8 text; it is used as typed\n"))
      << bad.err;
  const auto lacking = test::run_program("roster", {"€uro"}, s.dir, utf8);
  EXPECT_TRUE(lacking.err.starts_with(
      "roster: argument 1 (\"€uro\") holds a character CP437 lacks; it is used as typed\n"))
      << lacking.err;
  EXPECT_TRUE(lacking.out.ends_with("No users found"));
}

// The build directory the demo script is given: links to the built
// programs, or in a cross build (which the kernel here cannot start by
// itself), scripts of their names that start them through the launcher.
void demo_build(const DataDir& build) {
#ifdef WENDMARK_TEST_LAUNCHER
  namespace fs = std::filesystem;
  const auto launched = [&](const std::string& sub, const std::string& name) {
    fs::create_directories(build.path() / sub);
    const auto script = build.path() / sub / name;
    std::ofstream(script) << "#!/bin/sh\nexec " WENDMARK_TEST_LAUNCHER " '" WENDMARK_BUILD_DIR "/"
                          << sub << "/" << name << "' \"$@\"\n";
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  };
  for (const char* name : {"basefix", "postscan", "roster", "cfgsync", "menuconv"}) {
    launched("bin", name);
  }
  launched("tools", "samplebbs");
#else
  build.symlink("bin", WENDMARK_BUILD_DIR "/bin");
  build.symlink("tools", WENDMARK_BUILD_DIR "/tools");
#endif
}

// The demo script end to end, on a build directory of links to the real
// programs, so its sample directory goes to a temporary place. A long
// listing is cut to its first lines and its last. On a UTF-8
// terminal it asks for the sample's code page, unless the sysop has chosen
// one; the outcomes are the same either way.
TEST(Demo, RunsEveryProgramAndShowsItsStatus) {
  WENDMARK_SKIP_UNLESS_POSIX("sh, for the demo script");
  const std::string kTranslates =
      "Your terminal speaks UTF-8, so WENDMARK_CHARSET=CP437 shows the sample's DOS text in it.";
  struct Case {
    std::vector<std::string> env;
    bool translates;
  };
  const Case kCases[] = {
      {{"-u", "WENDMARK_CHARSET", "LC_ALL=C.UTF-8"}, true},
      {{"-u", "WENDMARK_CHARSET", "LC_ALL=C"}, false},
      {{"LC_ALL=C.UTF-8", "WENDMARK_CHARSET=CP850"}, false},
  };
  for (const auto& c : kCases) {
    DataDir build;
    demo_build(build);
    std::vector<std::string> words{"env"};
    words.insert(words.end(), c.env.begin(), c.env.end());
    words.insert(words.end(), {"sh", WENDMARK_SOURCE_DIR "/tools/demo.sh", build.path().string()});
    const auto r = test::run_command(words);
    const std::string label = c.env.back();
    ASSERT_EQ(r.status, 0) << label << "\n" << r.output;
    EXPECT_EQ(has(r.output, kTranslates), c.translates) << label;

    // Each run is shown as "$ command line", its output, "[exit status N]",
    // and fits on a screen of 24 lines.
    std::vector<std::string> runs;
    std::istringstream lines(r.output);
    std::string command;
    int height = 0;
    for (std::string line; std::getline(lines, line);) {
      ++height;
      if (line.starts_with("$ ")) {
        command = line.substr(2);
        height = 1;
      }
      if (line.starts_with("[exit status ")) {
        runs.push_back(command + " -> " + line.substr(13, line.size() - 14));
        EXPECT_LE(height, 24) << label << ": " << command;
      }
    }
    EXPECT_EQ(runs, (std::vector<std::string>{
                        "basefix -> 1",
                        "postscan Ada Lanternby -> 8",
                        "postscan Bram Tollwick -> 0",
                        "roster -> 36",
                        "roster moss -> 5",
                        "roster '*' -p -> 36",
                        "cfgsync -> 1",
                        "cfgsync -> 1",
                        "menuconv MAIN.MNU MAINNEW.MNU -> 1",
                    }))
        << label << "\n"
        << r.output;
    EXPECT_TRUE(has(r.output, "   ... 27 lines more ...\nFound 36 users in user database\n"))
        << label;
    EXPECT_TRUE(build.exists("demo/CONFIG.BBS")) << label;
  }
}

}  // namespace
}  // namespace wm
