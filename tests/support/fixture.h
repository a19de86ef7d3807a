// A data directory for one program, and what a run of the program did to
// it: the files put there by name, a run as a process or in this process,
// its status and both outputs, and a snapshot of the directory before and
// after it, entry for entry.
//
// Nothing here needs GoogleTest: the checks return what they found, ""
// when all is well, for a test to expect empty or a fuzz target to report.
#ifndef WENDMARK_TESTS_SUPPORT_FIXTURE_H_
#define WENDMARK_TESTS_SUPPORT_FIXTURE_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/program.h"
#include "platform/platform.h"
#include "tests/support/support.h"

namespace wm::test {

// What stands under a name of a data directory, as far as a program can
// change it. Nothing is opened to learn it but a regular file: a FIFO
// would block, and a device never ends.
struct Entry {
  enum class Type { kNone, kRegular, kDirectory, kLink, kFifo, kOther };
  Type type = Type::kNone;  // the entry itself; kNone: there is none
  std::string target;       // a link's, as stored
  // What the name leads to, links followed: kNone where that is nothing
  // (a link to a name not there, or a loop of links); kOther for a device.
  Type leads = Type::kNone;
  Bytes bytes;               // of the regular file it leads to
  std::uintmax_t names = 0;  // that file's hard links: replacing it loses the others
  // Who that file is, for telling two names of one file; not compared by
  // ==, since two directories of the same files hold other ones.
  FileIdentity identity;

  bool operator==(const Entry& o) const {
    return type == o.type && target == o.target && leads == o.leads && bytes == o.bytes &&
           names == o.names;
  }
};

// "a FIFO", "a link to MSGHDR.BBS", "12 bytes under 1 name(s)".
std::string shown(const Entry& e);

// Every entry of a directory by name, as the programs print names.
struct Snapshot {
  static Snapshot of(const DataDir& dir);
  std::map<std::string, Entry> entries;
  // The entry under `name`; one of Type::kNone where there is none.
  const Entry& at(const std::string& name) const;
  // The names that lead to `identity`.
  std::vector<std::string> names_of(const FileIdentity& identity) const;
};

// The entries of `names` that are not as they were, one line each; ""
// when each is the same entry as before (the same file, byte for byte,
// the same link to the same thing, the same FIFO or directory) or still
// absent.
std::string changed(const Snapshot& before, const Snapshot& after,
                    const std::vector<std::string>& names);

// The same for every entry but those of `written` and the other names of
// the files those lead to afterwards, and for every entry that is new but
// those: "" when the run changed and made nothing else.
std::string changed_but(const Snapshot& before, const Snapshot& after,
                        const std::vector<std::string>& written);

// A run in a Bbs: its result, and the directory just before and after.
struct Outcome : RunResult {
  Snapshot before;
  Snapshot after;
  std::string changed(const std::vector<std::string>& names) const {
    return test::changed(before, after, names);
  }
  std::string changed_but(const std::vector<std::string>& written) const {
    return test::changed_but(before, after, written);
  }
};

class Bbs {
 public:
  // For `program`, built (run()), and as `tool` in this process
  // (run_in_process()) when a test has it.
  explicit Bbs(std::string program, Tool tool = nullptr)
      : program_(std::move(program)), tool_(tool) {}
  Bbs(std::string program, Tool tool, const std::filesystem::path& parent)
      : dir(parent), program_(std::move(program)), tool_(tool) {}

  // The directory itself, for what put() does not make: links, FIFOs,
  // modes.
  DataDir dir;

  Bbs& put(const std::string& name, const Bytes& bytes);
  // `bytes`, or no file of that name at all.
  Bbs& put(const std::string& name, const std::optional<Bytes>& bytes);
  Bytes read(const std::string& name) const { return dir.read(name); }
  bool exists(const std::string& name) const { return dir.exists(name); }

  // The built program, as a process.
  Outcome run(const std::vector<std::string>& args = {}, const RunOptions& options = {}) const;
  Outcome run(const std::vector<std::string>& args, As who) const;
  // The tool, in this process, on `platform` or on a CapturePlatform.
  Outcome run_in_process(const std::vector<std::string>& args, CapturePlatform& platform) const;
  Outcome run_in_process(const std::vector<std::string>& args = {}) const;

 private:
  std::string program_;
  Tool tool_;
};

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_FIXTURE_H_
