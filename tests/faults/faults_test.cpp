// Every data-file operation of each program failed in turn: the Nth open,
// stat, read, write, seek, truncation or close through the platform fails,
// for N = 1, 2, ... until a run no longer meets the fault. After every run
// the files only read are as they were, entry for entry, nothing else has
// changed but the files the program writes, and the run either did the
// whole job, exactly as a run without the fault does, or ended with the
// program's failure status and one line naming the program, the file and
// the reason, having claimed nothing that did not happen. A file that
// cannot be opened ends the run as the program ends it for such a file,
// which for some is a status and a message of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "formats/users.h"
#include "menuconv/menu_records.h"
#include "tests/support/fixture.h"
#include "tests/support/leftovers.h"
#include "tests/support/programs.h"

namespace wm {
namespace {

using test::Bytes;
using test::noise;
// What each file of a job holds; nothing for a file that is not there.
using Files = std::map<std::string, std::optional<Bytes>>;

// How a run ends whose open of a file failed: its status and standard
// output, whole.
struct Ending {
  int status;
  std::string out;
};

// A program on a sound data directory.
struct Job {
  std::vector<std::string> args;
  std::map<std::string, Bytes> files;
  std::vector<std::string> written;  // may be written or created; every other file is only read
  // The operations whose failure some run reports: the fixture is large
  // enough to reach each of them.
  std::set<std::string> reported;
  // For each file the program opens, how a run ends that cannot open it.
  std::map<std::string, Ending> cannot_open;
};

// One run that ended in failure, and what its files held afterwards.
struct Failed {
  const test::Outcome& result;
  const Files& files;
  const std::string& file;  // the file its line names
  const std::string& op;    // and the operation
};

// What a failed run may leave in the written files; the sound run's files
// and those set up before are given.
using FailureCheck = std::function<void(const Failed&, const Files& sound, const Files& before)>;

// One job of a program's sweep, and what a failed run of it may leave.
struct FaultJob {
  std::string what;
  Job job;
  FailureCheck check;
};

const char* const kOps[] = {"open", "stat", "read", "write", "seek in", "truncate", "close"};

struct Run {
  test::Outcome result;
  Files files;
  bool met = false;  // the run met the armed fault
};

// The files by name and size, for a message: their bytes would be pages.
std::string sizes(const Files& files) {
  std::string s;
  for (const auto& [name, bytes] : files) {
    s += name + (bytes ? " of " + std::to_string(bytes->size()) + " bytes; " : " absent; ");
  }
  return s;
}

Run run_once(const test::ProgramUnderTest& program, const Job& job, long fail_at, int write_error) {
  test::Bbs bbs(std::string(program.name), program.tool);
  for (const auto& [name, bytes] : job.files) bbs.put(name, bytes);
  test::FaultyPlatform platform;
  if (fail_at > 0) platform.fail_at(fail_at, EIO, write_error, true);
  Run run{bbs.run_in_process(job.args, platform), {}, platform.fault_met()};
  const auto add = [&](const std::string& name) {
    const test::Entry& e = run.result.after.at(name);
    run.files[name] = e.type == test::Entry::Type::kRegular ? std::optional(e.bytes) : std::nullopt;
  };
  for (const auto& entry : job.files) add(entry.first);
  for (const auto& name : job.written) add(name);
  std::vector<std::string> only_read;
  for (const auto& entry : job.files) {
    if (std::find(job.written.begin(), job.written.end(), entry.first) == job.written.end()) {
      only_read.push_back(entry.first);
    }
  }
  EXPECT_EQ(run.result.changed(only_read), "") << "a file only read changed";
  EXPECT_EQ(run.result.changed_but(job.written), "") << "a file the program does not write changed";
  return run;
}

// The file and operation that `line` reports failing, when it is the line
// of a failure the fault made; nothing otherwise.
std::optional<std::pair<std::string, std::string>> parse_line(std::string_view program,
                                                              const Files& files,
                                                              const std::string& line,
                                                              int write_error) {
  for (const char* op : kOps) {
    const int error = std::string_view(op) == "write" ? write_error : EIO;
    for (const auto& entry : files) {
      if (line == test::cant(std::string(program), op, entry.first, error)) {
        return std::pair{entry.first, std::string(op)};
      }
    }
  }
  return std::nullopt;
}

// The sweep itself: `job` without a fault, then with its Nth data-file
// operation failing, once with EIO for every operation and once with a
// full disk for the writes.
void sweep(const test::ProgramUnderTest& program, const Job& job, const FailureCheck& check) {
  const Run sound = run_once(program, job, 0, 0);
  ASSERT_NE(sound.result.status, program.failure_status)
      << "a failure must tell from the whole job";
  Files before;
  for (const auto& [name, bytes] : job.files) before[name] = bytes;
  for (const auto& name : job.written) before.try_emplace(name);

  std::set<std::string> reported;
  std::set<std::string> not_opened;
  for (const int write_error : {EIO, ENOSPC}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n) + " fails, writes with " +
                   std::strerror(write_error));
      ASSERT_LT(n, 10000) << "the fault is never passed";
      const Run o = run_once(program, job, n, write_error);
      const test::Outcome& r = o.result;
      const bool whole = r.status == sound.result.status && r.out == sound.result.out &&
                         r.err == sound.result.err && o.files == sound.files;
      if (whole) {
        if (!o.met) break;
        continue;
      }
      // Not the whole job: the fault made it fail, and it says so.
      ASSERT_TRUE(o.met) << "a run without the fault is not the whole job: " << sizes(o.files)
                         << "not " << sizes(sound.files);
      // Whatever the program writes to standard error of its own comes
      // first (roster's banner); the failure's line follows.
      const std::string& usual = sound.result.err;
      ASSERT_TRUE(r.err.starts_with(usual)) << r.err;
      const auto why = parse_line(program.name, o.files, r.err.substr(usual.size()), write_error);
      ASSERT_TRUE(why) << "not one line naming the program, a file and the reason: " << r.err;
      const auto& [file, op] = *why;
      reported.insert(op);
      if (op == "open") {
        not_opened.insert(file);
        ASSERT_TRUE(job.cannot_open.count(file)) << file << " is not one the program opens";
        const Ending& end = job.cannot_open.at(file);
        EXPECT_EQ(r.status, end.status) << file << " cannot be opened";
        EXPECT_EQ(r.out, end.out) << file << " cannot be opened";
      } else {
        EXPECT_EQ(r.status, program.failure_status);
        // The run stopped there: what it printed, the whole job would have
        // printed too.
        EXPECT_TRUE(sound.result.out.starts_with(r.out))
            << "printed what no whole run prints: " << r.out;
      }
      check(Failed{r, o.files, file, op}, sound.files, before);
    }
  }
  EXPECT_EQ(reported, job.reported) << "the operations whose failure was reported";
  std::set<std::string> opened;
  for (const auto& entry : job.cannot_open) opened.insert(entry.first);
  EXPECT_EQ(not_opened, opened) << "the files whose open failed";
}

// Each byte of `got` is the one `old` held there, or the one `sound` holds:
// a file updated in place by a run that stopped part way.
bool old_or_new_bytes(const std::optional<Bytes>& got, const std::optional<Bytes>& old,
                      const std::optional<Bytes>& sound) {
  if (!got) return !old;
  const Bytes none;
  const Bytes& o = old ? *old : none;
  const Bytes& s = sound ? *sound : none;
  if (got->size() > std::max(o.size(), s.size())) return false;
  for (std::size_t i = 0; i < got->size(); ++i) {
    if (!(i < o.size() && (*got)[i] == o[i]) && !(i < s.size() && (*got)[i] == s[i])) return false;
  }
  return true;
}

// Each program's jobs. More headers than one read takes, so the headers
// take several.
std::vector<FaultJob> basefix_jobs() {
  const std::string banner = test::basefix::banner();
  std::vector<test::Record<msgheader::kSize>> headers(400);
  for (std::size_t k = 0; k < headers.size(); ++k) {
    headers[k].fill(0x5A).set8(msgheader::kBoard, static_cast<std::uint8_t>(k % 7 + 1));
  }
  const Job job{
      {},
      {{kMsgHdrFile, test::join(headers)},
       // Longer than the new ones, so that what is written over
       // them, and where they are cut, shows.
       {kMsgIdxFile, noise(1500)},
       {kMsgInfoFile, noise(500)}},
      {kMsgIdxFile, kMsgInfoFile},
      {"open", "stat", "read", "write", "seek in", "truncate", "close"},
      {{kMsgHdrFile, {0, banner}}, {kMsgIdxFile, {0, banner}}, {kMsgInfoFile, {0, banner}}}};
  const FailureCheck check = [](const Failed& f, const Files& sound, const Files& before) {
    const auto& idx = f.files.at(kMsgIdxFile);
    const auto& info = f.files.at(kMsgInfoFile);
    EXPECT_TRUE(idx == before.at(kMsgIdxFile) ||
                test::new_over_old(idx, before.at(kMsgIdxFile), sound.at(kMsgIdxFile)))
        << "the index holds what no rebuild writes over the old one";
    if (info != before.at(kMsgInfoFile)) {
      EXPECT_TRUE(idx == sound.at(kMsgIdxFile))
          << "the info was rewritten before the index was whole";
      EXPECT_TRUE(test::new_over_old(info, before.at(kMsgInfoFile), sound.at(kMsgInfoFile)))
          << "the info is neither old nor new";
    }
  };
  return {{"the index and the info rebuilt", job, check}};
}

std::vector<FaultJob> cfgsync_jobs() {
  std::vector<test::Record<msgboard::kSize>> areas(3);
  for (std::size_t n = 0; n < areas.size(); ++n) {
    areas[n]
        .fill(static_cast<std::uint8_t>(0x30 + n))
        .set_string(msgboard::kAreaName, "Area " + std::to_string(n));
  }
  std::vector<FaultJob> jobs;
  for (const bool exists : {false, true}) {
    Job job{{},
            {{kAreasFile, test::join(areas)}},
            {cfgsync::kConfigFile},
            {"open", "stat", "read", "write", "seek in", "close"},
            {{kAreasFile, {0, ""}}, {cfgsync::kConfigFile, {0, ""}}}};
    if (exists) {
      job.files[cfgsync::kConfigFile] = noise(cfgsync::config::kEnd + 300);
    } else {
      // A new CONFIG.BBS is cut where its writes ended, at the close.
      job.reported.insert("truncate");
    }
    const FailureCheck check = [](const Failed& f, const Files& sound, const Files& before) {
      const auto& config = f.files.at(cfgsync::kConfigFile);
      if (f.file == kAreasFile) {
        // The areas are read whole before CONFIG.BBS is looked at.
        EXPECT_EQ(f.result.out, "");
        EXPECT_EQ(config, before.at(cfgsync::kConfigFile)) << "CONFIG.BBS touched";
      } else {
        EXPECT_TRUE(old_or_new_bytes(config, before.at(cfgsync::kConfigFile),
                                     sound.at(cfgsync::kConfigFile)))
            << "CONFIG.BBS holds what no run writes";
      }
    };
    jobs.push_back({exists ? "CONFIG.BBS updated" : "CONFIG.BBS created", job, check});
  }
  return jobs;
}

// Larger than one read and one write: the old menu takes several reads and
// the new one several writes.
std::vector<FaultJob> menuconv_jobs() {
  std::vector<test::Record<menuconv::ra2menu::kSize>> records(400);
  for (std::size_t k = 0; k < records.size(); ++k) {
    records[k].fill(0xEE).set_bytes(menuconv::ra2menu::kText1, "Item " + std::to_string(k) + '\0');
  }
  const Job job{{"OLD.MNU", "NEW.MNU"},
                {{"OLD.MNU", test::join(records)}, {"NEW.MNU", noise(70000)}},
                {"NEW.MNU"},
                {"open", "stat", "read", "write", "truncate", "close"},
                {{"OLD.MNU", {0, ""}}, {"NEW.MNU", {0, test::menuconv::loading("OLD.MNU")}}}};
  const FailureCheck check = [](const Failed& f, const Files& sound, const Files& before) {
    const auto& neu = f.files.at("NEW.MNU");
    EXPECT_TRUE(neu == before.at("NEW.MNU") ||
                test::new_over_old(neu, before.at("NEW.MNU"), sound.at("NEW.MNU")))
        << "the new menu holds what no conversion writes over the old one";
  };
  return {{"a menu converted", job, check}};
}

// The user's record comes after a buffer's worth of others, and every
// header is a read of its own.
std::vector<FaultJob> postscan_jobs() {
  std::vector<test::Record<usersbbs::kSize>> users(70);
  for (std::size_t k = 0; k < users.size(); ++k) {
    users[k].fill(0x41).set_string(usersbbs::kName,
                                   std::string("User ") + std::to_string(k) + '\0');
  }
  users.back().set_string(usersbbs::kName, std::string("John Smith\0", 11));
  std::vector<test::Record<msgheader::kSize>> headers(5);
  for (std::size_t k = 0; k < headers.size(); ++k) {
    headers[k]
        .fill(0x4A)
        .set8(msgheader::kMsgAttr, 0)
        .set8(msgheader::kBoard, k < 3 ? 1 : 2)
        .set_string(msgheader::kToName, k == 2 ? "Someone" : "John Smith");
  }
  std::vector<test::Record<msgboard::kSize>> areas(2);
  areas[0].set_string(msgboard::kAreaName, "General");
  areas[1].set_string(msgboard::kAreaName, "Local");
  test::Record<msginfo::kSize> info;
  info.set16(msginfo::kLowMsg, 1).set16(msginfo::kHighMsg, 5).set16(msginfo::kTotalMsgs, 5);
  const Job job{
      {"John", "Smith"},
      {{kUsersFile, test::join(users)},
       {kMsgInfoFile, info},
       {kAreasFile, test::join(areas)},
       {kMsgHdrFile, test::join(headers)}},
      {},
      {"open", "stat", "read"},
      // Without the user's names or the areas' there is no report;
      // the base's files have their message of old.
      {{kUsersFile, {0, ""}},
       {kAreasFile, {0, ""}},
       {kMsgInfoFile, {0, test::postscan::cant_open(kMsgInfoFile)}},
       {kMsgHdrFile, {0, test::postscan::checking(5) + test::postscan::cant_open(kMsgHdrFile)}}}};
  const FailureCheck check = [](const Failed& f, const Files&, const Files&) {
    const std::string& out = f.result.out;
    for (const char* claim : {"You have ", "No new mail", "Can't find user"}) {
      EXPECT_EQ(out.find(claim), std::string::npos) << "a failed run claims \"" << claim << "\"";
    }
  };
  return {{"a user's mail scanned", job, check}};
}

// More users than one buffer holds, so a read can fail with part of the
// listing shown.
std::vector<FaultJob> roster_jobs() {
  std::vector<test::Record<usersbbs::kSize>> users(70);
  for (std::size_t k = 0; k < users.size(); ++k) {
    const std::string name = (k % 10 == 0 ? "John Smith " : "User ") + std::to_string(k);
    users[k]
        .fill(0x41)
        .set_string(usersbbs::kName, name + '\0')
        .set_string(usersbbs::kLocation, "Here");
  }
  std::vector<FaultJob> jobs;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"smith"}}) {
    const Job job{args,
                  {{kUsersFile, test::join(users)}},
                  {},
                  {"open", "stat", "read"},
                  {{kUsersFile, {roster::kExitNoUserFile, test::roster::not_found()}}}};
    const FailureCheck check = [](const Failed& f, const Files&, const Files&) {
      // A USERS.BBS that cannot be opened is not found, truly.
      if (f.op == "open") return;
      const std::string& out = f.result.out;
      for (const char* claim : {"\r\nFound ", "No users found", "not found."}) {
        EXPECT_EQ(out.find(claim), std::string::npos) << "a failed run claims \"" << claim << "\"";
      }
    };
    jobs.push_back({args.empty() ? "every user" : "a search", job, check});
  }
  return jobs;
}

// The jobs of each program of the table, by its name.
const std::map<std::string_view, std::vector<FaultJob> (*)()> kJobs = {
    {basefix::kProgram, basefix_jobs}, {postscan::kProgram, postscan_jobs},
    {roster::kProgram, roster_jobs},   {menuconv::kProgram, menuconv_jobs},
    {cfgsync::kProgram, cfgsync_jobs},
};

class IoFaultSweep : public ::testing::TestWithParam<test::ProgramUnderTest> {};

TEST_P(IoFaultSweep, EveryOperationFailsInTurn) {
  const test::ProgramUnderTest& program = GetParam();
  const auto jobs = kJobs.find(program.name);
  ASSERT_NE(jobs, kJobs.end()) << "no job of " << program.name << " for the fault sweep";
  for (const FaultJob& job : jobs->second()) {
    SCOPED_TRACE(job.what);
    sweep(program, job.job, job.check);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, IoFaultSweep, ::testing::ValuesIn(test::kPrograms),
                         test::ProgramName());

// The table the tests loop over is the build's list of programs: a program
// added to one is added to the other.
TEST(ProgramsUnderTest, AreTheBuildsPrograms) {
  std::string names;
  for (const test::ProgramUnderTest& p : test::kPrograms) {
    names += (names.empty() ? "" : " ") + std::string(p.name);
  }
  EXPECT_EQ(names, WENDMARK_PROGRAM_NAMES)
      << "tests/support/programs.h against cmake/programs.cmake";
}

}  // namespace
}  // namespace wm
