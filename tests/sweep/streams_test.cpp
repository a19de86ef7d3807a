// Every program with a standard stream closed, or with standard output that
// cannot be written (a full disk, a pipe whose reader is gone). A closed
// stream once let the first data file opened take its place, so that the
// listing or a message was written into it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "tests/support/programs.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::Stream;
using Files = std::map<std::string, Bytes>;

// A program on a sound data directory.
struct Job {
  std::string what;
  std::string program;
  std::vector<std::string> args;
  Files files;
  std::vector<std::string> written;  // every other file is only read
  int status;
};

Bytes users(int n) {
  std::vector<test::User> records;
  for (int k = 0; k < n; ++k) {
    records.push_back(test::user({.name = k == n - 1 ? "John Smith" : "User " + std::to_string(k),
                                  .location = k % 10 == 0 ? "Smithfield" : "Here"},
                                 0x41));
  }
  return test::join(records);
}

Bytes headers(int n) {
  std::vector<test::Header> records;
  for (int k = 0; k < n; ++k) {
    records.push_back(test::header(static_cast<std::uint8_t>(k % 3 + 1), "John Smith", 0, 0x4A));
  }
  return test::join(records);
}

Bytes info(std::uint16_t n) { return test::info(1, n, n); }

Bytes areas() { return test::join(std::vector{test::area("General", 0), test::area("Local", 0)}); }

Bytes menus(int n) {
  std::vector<test::OldMenu> records;
  for (int k = 0; k < n; ++k) {
    records.push_back(
        test::old_menu("Menu " + std::to_string(k) + std::string(40, '.') + '\0', ""));
  }
  return test::join(records);
}

// roster and menuconv print more than standard output's buffer holds, so
// some of it is written while their files are still open: into a data file,
// were one to take the place of a closed standard output.
const std::vector<Job>& all_jobs() {
  // clang-format off
  static const std::vector<Job> kJobs = {
      {"roster listing 150 users", "roster", {}, {{kUsersFile, users(150)}}, {}, 150},
      {"roster searching", "roster", {"smith"}, {{kUsersFile, users(150)}}, {}, 16},
      {"postscan", "postscan", {"John", "Smith"},
       {{kUsersFile, users(3)}, {kMsgInfoFile, info(4)}, {kAreasFile, areas()}, {kMsgHdrFile, headers(4)}},
       {}, 4},
      {"basefix", "basefix", {},
       {{kMsgHdrFile, headers(3)}, {kMsgIdxFile, test::to_bytes("old")}, {kMsgInfoFile, test::to_bytes("old")}},
       {kMsgIdxFile, kMsgInfoFile}, 1},
      // Its line about the two names once went into the headers.
      {"basefix with two names for the index", "basefix", {},
       {{kMsgHdrFile, headers(3)}, {"msgidx.bbs", test::to_bytes("one")}, {"MsgIdx.Bbs", test::to_bytes("two")}},
       {}, 0},
      {"menuconv of 300 records", "menuconv", {"OLD.MNU", "NEW.MNU"}, {{"OLD.MNU", menus(300)}},
       {"NEW.MNU"}, 1},
      {"cfgsync", "cfgsync", {}, {{kAreasFile, areas()}, {"CONFIG.BBS", Bytes(20000, 0x77)}},
       {"CONFIG.BBS"}, 1},
  };
  // clang-format on
  return kJobs;
}

// The jobs of `program`, which has some.
std::vector<Job> jobs_of(const test::ProgramUnderTest& program) {
  std::vector<Job> jobs;
  for (const Job& job : all_jobs()) {
    if (job.program == program.name) jobs.push_back(job);
  }
  EXPECT_FALSE(jobs.empty()) << "no job of " << program.name << " for the standard streams";
  return jobs;
}

struct Outcome {
  test::RunResult result;
  Files files;
};

Outcome run(const Job& job, const test::RunOptions& options) {
  test::DataDir dir;
  for (const auto& [name, bytes] : job.files) dir.write(name, bytes);
  Outcome o{test::run_program(job.program, job.args, dir, options), {}};
  for (const auto& name : dir.names()) o.files[name] = dir.read(name);
  EXPECT_FALSE(o.result.timed_out);
  EXPECT_EQ(o.result.signal, 0);
  return o;
}

// The job with its streams captured, as the programs' own tests check it.
Outcome reference(const Job& job) {
  Outcome o = run(job, {});
  EXPECT_EQ(o.result.status, job.status) << job.what;
  for (const auto& [name, bytes] : job.files) {
    if (std::find(job.written.begin(), job.written.end(), name) == job.written.end()) {
      EXPECT_TRUE(o.files.at(name) == bytes) << name << " is only read";
    }
  }
  return o;
}

// A closed stream is as good as one nobody reads: the run is the same. Each
// alone, and all three, which are then opened on the null device in turn.
TEST(StandardStreams, ClosedOnesTakeNoDataFilesPlace) {
  struct Closed {
    bool in, out, err;
    const char* what;
  };
  constexpr Closed kCases[] = {{true, false, false, "descriptor 0 closed"},
                               {false, true, false, "descriptor 1 closed"},
                               {false, false, true, "descriptor 2 closed"},
                               {true, true, true, "descriptors 0, 1 and 2 closed"}};
  for (const test::ProgramUnderTest& program : test::kPrograms) {
    for (const Job& job : jobs_of(program)) {
      const Outcome want = reference(job);
      for (const Closed& closed : kCases) {
        // A memory checker will not start without standard error for its
        // reports; the plain runs cover that case.
        if (closed.err && std::getenv("WENDMARK_TEST_WRAPPER") != nullptr) continue;
        SCOPED_TRACE(job.what + ", " + closed.what);
        test::RunOptions options;
        if (closed.in) options.in = Stream::kClosed;
        if (closed.out) options.out = Stream::kClosed;
        if (closed.err) options.err = Stream::kClosed;
        const Outcome got = run(job, options);
        EXPECT_EQ(got.result.status, want.result.status);
        EXPECT_EQ(got.result.out, closed.out ? "" : want.result.out);
        EXPECT_EQ(got.result.err, closed.err ? "" : want.result.err);
        EXPECT_TRUE(got.files == want.files)
            << "the files differ from a run with every stream open";
      }
    }
  }
}

// Output that cannot be written gets one line on standard error; the files
// are done as ever, and a program that exists for its output says it failed.
TEST(StandardStreams, OutputThatCannotBeWrittenIsReported) {
  struct Case {
    Stream out;
    int error;
  };
  for (const test::ProgramUnderTest& program : test::kPrograms) {
    for (const Job& job : jobs_of(program)) {
      const Outcome want = reference(job);
      for (const Case c : {Case{Stream::kDevFull, ENOSPC}, Case{Stream::kBrokenPipe, EPIPE}}) {
        SCOPED_TRACE(job.what + ", standard output failing with " + std::strerror(c.error));
        test::RunOptions options;
        options.out = c.out;
        const Outcome got = run(job, options);
        EXPECT_EQ(got.result.status, program.output_lost_status.value_or(want.result.status));
        EXPECT_EQ(got.result.err, want.result.err + job.program +
                                      ": can't write standard output: " + std::strerror(c.error) +
                                      "\n");
        EXPECT_TRUE(got.files == want.files) << "the files differ from a run whose output was read";
      }
    }
  }
}

}  // namespace
}  // namespace wm
