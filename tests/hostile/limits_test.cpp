// The machine's limits and the sysop's terminal: a file-size limit, a
// standard output left non-blocking, and data files whose texts hold
// escape sequences shown on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "tests/support/leftovers.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;
using test::RunOptions;
using test::Stream;

Bytes users(std::size_t n) {
  std::vector<test::User> u;
  for (std::size_t k = 0; k < n; ++k) {
    u.push_back(test::user({.name = "User " + std::to_string(k), .location = "Somewhere"}, 0));
  }
  return test::join(u);
}

// ulimit -f: the listing stops at the limit with its line and the status
// of lost output, where SIGXFSZ would end the program with a status a
// script reads as a count (153).
TEST(FileSizeLimit, CutsTheListingWithItsLine) {
  WENDMARK_SKIP_UNLESS_POSIX("setrlimit");
  DataDir dir;
  dir.write(kUsersFile, users(1000));
  RunOptions o;
  o.out = Stream::kFile;
  o.out_file = dir.scratch() / "listing";
  o.file_size_limit = 40 * 1024;
  const auto r = test::run_program("roster", {}, dir, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.ends_with("roster: can't write standard output: File too large\n")) << r.err;
  EXPECT_EQ(std::filesystem::file_size(o.out_file), o.file_size_limit);
}

// The index meets the limit part way: a failed write with its line, the
// new records up to the limit over the old ones past it, and the info as
// it was.
TEST(FileSizeLimit, StopsTheRebuildAsAFullDiskDoes) {
  WENDMARK_SKIP_UNLESS_POSIX("setrlimit");
  constexpr std::size_t kHeaders = 20000;  // an index of 60,000 bytes
  DataDir dir;
  dir.write_sparse(kMsgHdrFile, kHeaders * 187);  // headers of 187 bytes
  Bytes old_idx(70000);
  for (std::size_t i = 0; i < old_idx.size(); ++i)
    old_idx[i] = static_cast<std::uint8_t>(i % 251 + 1);
  const Bytes old_info(406, 0x77);  // the one record of MSGINFO.BBS
  dir.write(kMsgIdxFile, old_idx);
  dir.write(kMsgInfoFile, old_info);
  Bytes whole;
  for (std::size_t k = 1; k <= kHeaders; ++k) {
    whole.insert(whole.end(), {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(k >> 8), 0});
  }
  RunOptions o;
  o.file_size_limit = 40 * 1024;
  const auto r = test::run_program("basefix", {}, dir, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "basefix: can't write MSGIDX.BBS: File too large\n");
  const Bytes idx = dir.read(kMsgIdxFile);
  EXPECT_EQ(idx.size(), old_idx.size());
  EXPECT_TRUE(test::new_over_old(idx, old_idx, whole));
  EXPECT_EQ(Bytes(idx.begin(), idx.begin() + 40 * 1024),
            Bytes(whole.begin(), whole.begin() + 40 * 1024));
  EXPECT_EQ(dir.read(kMsgInfoFile), old_info);
}

// A parent that leaves its pipe non-blocking, and reads only once the
// program has filled it and waits for room: every byte of the listing
// arrives.
TEST(NonBlockingOutput, IsWrittenWhole) {
  WENDMARK_SKIP_UNLESS_POSIX("O_NONBLOCK pipes");
  DataDir dir;
  dir.write(kUsersFile, users(3000));  // some 200 KB, three times a pipe's room
  const auto plain = test::run_program("roster", {}, dir);
  RunOptions o;
  o.out = Stream::kNonBlockingPipe;
  const auto r = test::run_program("roster", {}, dir, o);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, plain.err);
  EXPECT_EQ(r.out.size(), plain.out.size());
  EXPECT_TRUE(r.out == plain.out);
}

// `text` with every control byte shown as a terminal gets it.
std::string shown(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// Texts in the data files that would drive a terminal: move up and erase
// the line before, set the title, write the clipboard (OSC 52), a
// backspace, a delete.
const std::string kName = "\x1b[1A\x1b[2K\x1b]0;owned\x07";
const std::string kCity = "\x1b]52;c;b3duZWQ=\x07";
const std::string kPhone =
    "555\x7f\x08"
    "1234";
const std::string kArea = "\x1b[31mRed\x1b[0m";
const std::string kMenuText = "\x1b]52;c;b3duZWQ=\x07Main";

// Each program's stored texts on a terminal, with and without a charset
// to convert to, and on a pipe: the terminal shows every control byte of
// the data as '?', and nothing else changes (the programs' own CR, LF and
// backspaces stay); a pipe gets the stored bytes.
TEST(DataOnATerminal, ShowsNoControlBytes) {
  WENDMARK_SKIP_UNLESS_POSIX("a pseudo-terminal");
  DataDir dir;
  dir.write(
      kUsersFile,
      test::user(
          {.name = kName, .location = kCity, .data = kPhone, .voice = kPhone, .password = kPhone},
          0));
  dir.write(kMsgInfoFile, test::info(1, 1, 1));
  dir.write(kMsgHdrFile, test::header(1, kName, 0, 0));
  dir.write(kAreasFile, test::area(kArea, 0));
  dir.write("OLD.MNU", test::OldMenu().set_bytes(131, kMenuText + '\0'));  // the first text
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::string> texts;  // from the data files, as the pipe gets them
  };
  const Case kCases[] = {
      {"roster", {}, {kName, kCity, kPhone}},
      {"roster", {"*", "-p"}, {kName, kCity, kPhone}},
      {"postscan", {kName}, {kArea}},
      {"menuconv", {"OLD.MNU", "NEW.MNU"}, {kMenuText}},
  };
  for (const Case& c : kCases) {
    for (const bool charset : {false, true}) {
      SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args.back()) +
                   (charset ? ", WENDMARK_CHARSET" : ""));
      RunOptions o;
      if (charset) o.env = {{"WENDMARK_CHARSET", "CP437"}, {"LC_ALL", "C.UTF-8"}};
      const auto piped = test::run_program(c.program, c.args, dir, o);
      std::string want = piped.out;
      for (const std::string& text : c.texts) {
        EXPECT_NE(piped.out.find(text), std::string::npos) << "the pipe gets the stored bytes";
        for (std::size_t at; (at = want.find(text)) != std::string::npos;) {
          want.replace(at, text.size(), shown(text));
        }
      }
      o.out = Stream::kTerminal;
      const auto r = test::run_program(c.program, c.args, dir, o);
      EXPECT_EQ(r.status, piped.status);
      EXPECT_EQ(r.err, piped.err);
      EXPECT_EQ(r.out, want);
    }
  }
}

}  // namespace
}  // namespace wm
