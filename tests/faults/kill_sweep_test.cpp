// Each writing program killed at each call that changes a file, for every
// N: the Nth write, truncation or open that may create, just before it and
// just after it. What the files hold then is what they would hold had the
// process been killed there; the checks are those a BBS node relies on
// beside a run: what is only read never changes, MSGINFO.BBS is never less
// than its 406 bytes, CONFIG.BBS keeps its head and tail, every written
// file holds new bytes over the old ones, one that was not there is there
// whole or not at all, and a second run mends it all, taking over the
// temporary a killed run left.
//
// The kill is played by a platform that lets no later call change a file,
// rather than by a signal: every N is met exactly, in this process, on
// every system the suite runs on, under the memory checker too.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "formats/areas.h"
#include "formats/msgbase.h"
#include "menuconv/menu_records.h"
#include "tests/support/leftovers.h"
#include "tests/support/programs.h"
#include "tests/support/support.h"

namespace wm {
namespace {

using test::Bytes;
using test::DataDir;
using Files = std::map<std::string, std::optional<Bytes>>;

// Dead from the `n`th call that changes a file on, that call included
// unless `after`: those calls fail without reaching the file system.
// Buffers as small as a 16-bit system's, so that even a small file is
// written in several calls.
class KilledAt final : public test::CapturePlatform {
 public:
  KilledAt(long n, bool after) : left_(n), after_(after) {}
  bool killed() const { return left_ <= 0; }

  Handle open(std::string_view name, OpenMode mode, int& error) override {
    return lives(mode == OpenMode::kCreate, error) ? CapturePlatform::open(name, mode, error)
                                                   : kNoHandle;
  }
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    untrusted = {};
    return lives(mode == OpenMode::kCreate, error)
               ? CapturePlatform::open_written(name, mode, untrusted, error)
               : kNoHandle;
  }
  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override {
    return lives(true, error) && CapturePlatform::write(h, from, error);
  }
  bool truncate(Handle h, std::uint64_t length, int& error) override {
    return lives(true, error) && CapturePlatform::truncate(h, length, error);
  }
  // Giving a file made fresh its name, or removing it, changes the
  // directory: a run killed before leaves the temporary behind.
  bool finish_new(Handle h, bool keep, int& error) override {
    return lives(true, error) && CapturePlatform::finish_new(h, keep, error);
  }
  std::size_t file_buffer_size() override { return 512; }

 private:
  // Whether a call (one that changes a file: `changes`) still happens.
  bool lives(bool changes, int& error) {
    if (changes && left_ > 0 && --left_ == 0 && after_) return true;
    if (left_ > 0 || !changes) return true;
    error = EIO;
    return false;
  }

  long left_;
  bool after_;
};

// A writing program on its files; `written` may change, the rest only read.
struct Job {
  const char* what;
  std::string_view program;
  std::vector<std::string> args;
  std::map<std::string, std::optional<Bytes>> files;  // nothing: not there
  std::vector<std::string> written;
};

Files contents(const DataDir& dir, const Job& job) {
  Files now;
  for (const auto& [name, bytes] : job.files) {
    now[name] = dir.exists(name) ? std::optional(dir.read(name)) : std::nullopt;
  }
  return now;
}

void place(const DataDir& dir, const Job& job) {
  for (const auto& [name, bytes] : job.files) {
    if (bytes) dir.write(name, *bytes);
  }
}

bool is_written(const Job& job, const std::string& name) {
  return std::find(job.written.begin(), job.written.end(), name) != job.written.end();
}

Bytes part(const std::optional<Bytes>& b, std::size_t from, std::size_t to) {
  if (!b || b->size() <= from) return {};
  return Bytes(b->begin() + static_cast<std::ptrdiff_t>(from),
               b->begin() + static_cast<std::ptrdiff_t>(std::min(to, b->size())));
}

void sweep(const Job& job) {
  SCOPED_TRACE(job.what);
  const Tool tool = test::program_under_test(job.program).tool;
  DataDir whole_dir;
  place(whole_dir, job);
  test::CapturePlatform plain;
  const int success = test::run_in_process(job.program, tool, job.args, whole_dir, plain).status;
  ASSERT_EQ(success, 1) << "the job must succeed";
  const Files whole = contents(whole_dir, job);

  long kills = 0;
  for (const bool after : {false, true}) {
    for (long n = 1;; ++n) {
      SCOPED_TRACE("killed " + std::string(after ? "after" : "before") + " change " +
                   std::to_string(n));
      ASSERT_LT(n, 1000) << "the run never ends";
      DataDir dir;
      place(dir, job);
      KilledAt killer(n, after);
      test::run_in_process(job.program, tool, job.args, dir, killer);
      if (!killer.killed()) break;
      ++kills;
      const Files now = contents(dir, job);
      for (const auto& [name, old] : job.files) {
        const auto& got = now.at(name);
        if (!is_written(job, name)) {
          EXPECT_TRUE(got == old) << name << " is only read";
          continue;
        }
        EXPECT_TRUE(got == old || test::new_over_old(got, old, whole.at(name)))
            << name << " holds what no run writes over the old bytes";
        // A file that was not there appears whole or not at all.
        if (!old) {
          EXPECT_TRUE(!got || got == whole.at(name)) << name << " is there but not whole";
        }
        if (name == kMsgInfoFile && old && old->size() >= msginfo::kSize) {
          EXPECT_GE(got ? got->size() : 0, msginfo::kSize) << "a reader would find no whole info";
        }
        if (name == cfgsync::kConfigFile && old) {
          EXPECT_EQ(part(got, 0, cfgsync::config::kHeadSize),
                    part(old, 0, cfgsync::config::kHeadSize))
              << "the head changed";
          EXPECT_EQ(part(got, cfgsync::config::kEnd, SIZE_MAX),
                    part(old, cfgsync::config::kEnd, SIZE_MAX))
              << "the tail changed";
        }
      }
      test::CapturePlatform again;
      EXPECT_EQ(test::run_in_process(job.program, tool, job.args, dir, again).status, success);
      EXPECT_TRUE(contents(dir, job) == whole) << "a second run does not mend the files";
      for (const std::string& left : dir.names()) {
        EXPECT_FALSE(left.ends_with(".$$$")) << left << " is left after the second run";
      }
    }
  }
  EXPECT_GT(kills, 2) << "too few calls to kill at";
}

Bytes noise(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 253 + 1);
  return b;
}

// 400 headers: an index of 1200 bytes, three of the small buffers.
Bytes headers() {
  std::vector<test::Record<msgheader::kSize>> h(400);
  for (std::size_t k = 0; k < h.size(); ++k) {
    h[k].fill(0x5A).set8(msgheader::kBoard, static_cast<std::uint8_t>(k % 9 + 1));
  }
  return test::join(h);
}

TEST(KillSweep, Basefix) {
  for (const bool there : {true, false}) {
    // The old index is longer than the new one, so that both what is
    // written over it and where it is cut show.
    sweep({there ? "old index and info" : "no index or info",
           basefix::kProgram,
           {},
           {{kMsgHdrFile, headers()},
            {kMsgIdxFile, there ? std::optional(noise(2000, 1)) : std::nullopt},
            {kMsgInfoFile, there ? std::optional(noise(msginfo::kSize, 2)) : std::nullopt}},
           {kMsgIdxFile, kMsgInfoFile}});
  }
}

TEST(KillSweep, Cfgsync) {
  std::vector<test::Record<msgboard::kSize>> areas(30);
  for (std::size_t n = 0; n < areas.size(); ++n) {
    areas[n]
        .fill(static_cast<std::uint8_t>(n + 1))
        .set_string(msgboard::kAreaName, "Area " + std::to_string(n));
  }
  for (const bool there : {true, false}) {
    sweep({there ? "CONFIG.BBS updated" : "CONFIG.BBS created",
           cfgsync::kProgram,
           {},
           {{kAreasFile, test::join(areas)},
            {cfgsync::kConfigFile,
             there ? std::optional(noise(cfgsync::config::kEnd + 500, 3)) : std::nullopt}},
           {cfgsync::kConfigFile}});
  }
}

TEST(KillSweep, Menuconv) {
  std::vector<test::Record<menuconv::ra2menu::kSize>> records(12);
  for (std::size_t k = 0; k < records.size(); ++k) {
    records[k].fill(0xEE).set_bytes(menuconv::ra2menu::kText1, "Item " + std::to_string(k) + '\0');
  }
  for (const bool there : {true, false}) {
    sweep({there ? "new menu there" : "no new menu",
           menuconv::kProgram,
           {"OLD.MNU", "NEW.MNU"},
           {{"OLD.MNU", test::join(records)},
            {"NEW.MNU", there ? std::optional(noise(3000, 4)) : std::nullopt}},
           {"NEW.MNU"}});
  }
}

}  // namespace
}  // namespace wm
