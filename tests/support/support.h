// Test support: temporary data directories, and running a program, built
// or in-process, in such a directory. The rest of the vocabulary is in
// records.h (record images by field), texts.h (what the programs print)
// and fixture.h (a data directory for one program, and what a run did).
//
// The suite runs on POSIX systems and on Windows (under wine when cross-
// built); support_posix.cpp and support_windows.cpp hold what differs. A
// test that needs what only one of them has says so first:
//   WENDMARK_SKIP_UNLESS_POSIX("symbolic links");
#ifndef WENDMARK_TESTS_SUPPORT_SUPPORT_H_
#define WENDMARK_TESTS_SUPPORT_SUPPORT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/program.h"
#include "tests/support/platforms.h"
#include "tests/support/records.h"
#include "tests/support/texts.h"

namespace wm::test {

// Whether the tests run on a POSIX system: symbolic links, FIFOs, device
// files, uid changes, /dev/full, and names that differ only in case.
bool posix();

// Ends the test as skipped, saying why, unless it runs on POSIX (or on
// Windows).
#define WENDMARK_SKIP_UNLESS_POSIX(needs) \
  if (::wm::test::posix()) {              \
  } else                                  \
    GTEST_SKIP() << "needs POSIX: " << needs
#define WENDMARK_SKIP_UNLESS_WINDOWS(checks) \
  if (!::wm::test::posix()) {                \
  } else                                     \
    GTEST_SKIP() << "Windows only: " << checks

// Whether the tests run as root, who may give files to other users.
bool as_root();

// Ends the test as skipped, saying why, unless it runs as root.
#define WENDMARK_SKIP_UNLESS_ROOT(needs) \
  if (::wm::test::as_root()) {           \
  } else                                 \
    GTEST_SKIP() << "needs root: " << needs

// For a table whose rows need POSIX in part: true where there is none, for
// the caller to leave out `row`, which the test's log then names.
bool skip_row_unless_posix(const std::string& row);

// Sets the environment variable `name` of this process to `value`, or
// removes it for nullptr.
void set_env(const char* name, const char* value);

// A character device any process may open for writing, named by a path:
// /dev/full on POSIX, NUL on Windows.
std::string device_path();

// The path a name typed on a program's command line stands for (on
// Windows, text in the console's code page), and back: a path as the
// programs print it.
std::filesystem::path typed_path(const std::string& name);
std::string path_text(const std::filesystem::path& path);

// A fresh temporary directory, removed with all it holds when destroyed.
class DataDir {
 public:
  DataDir();
  // Below `parent` rather than the temporary directory (POSIX only): a
  // memory file system, for a caller that makes thousands.
  explicit DataDir(const std::filesystem::path& parent);
  DataDir(const DataDir&) = delete;
  DataDir& operator=(const DataDir&) = delete;
  ~DataDir();

  const std::filesystem::path& path() const { return data_; }
  // The file `name` in the directory, a name given as a program takes one
  // typed on its command line (on Windows, in the console's code page).
  std::filesystem::path operator/(const std::string& name) const;

  void write(const std::string& name, const Bytes& bytes) const;
  Bytes read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Mode 0444: no one but root may open it for writing. On Windows: the
  // read-only attribute.
  void make_read_only(const std::string& name) const;
  // Mode 0000: no one but root may open it at all. POSIX only.
  void make_unreadable(const std::string& name) const;
  void symlink(const std::string& name, const std::string& target) const;
  void hard_link(const std::string& name, const std::string& target) const;
  // A FIFO no one writes to: opening it for reading may block for ever.
  // POSIX only.
  void make_fifo(const std::string& name) const;
  // A file of `size` bytes that takes no disk space.
  void write_sparse(const std::string& name, std::uint64_t size) const;
  // The names in the directory, sorted, as the programs print them.
  std::vector<std::string> names() const;

  // Makes the directory and its writable files usable by uid 65534 (POSIX).
  void open_to_nobody() const;
  // Gives the directory, and the entry `name` in it (a link itself, not
  // what it leads to), to uid 65534, as a BBS account owns them. Root only.
  void give_to_nobody(const std::string& name) const;
  const std::filesystem::path& scratch() const { return scratch_; }

 private:
  std::filesystem::path root_;     // holds data_ and scratch_
  std::filesystem::path data_;     // the data directory the programs run in
  std::filesystem::path scratch_;  // copies of programs run as uid 65534
};

// Makes `dir` the current directory for the life of the object, so that a
// test names files as a program does.
class InDir {
 public:
  explicit InDir(const DataDir& dir);
  InDir(const InDir&) = delete;
  InDir& operator=(const InDir&) = delete;
  ~InDir();

 private:
  std::filesystem::path before_;
};

// Holds the file `name` of `dir` open, as another program with a share
// mode of 0 (deny all) would, for the life of the object: no one else can
// open it meanwhile. Windows only; elsewhere the test must be skipped
// (WENDMARK_SKIP_UNLESS_WINDOWS).
class HeldOpen {
 public:
  HeldOpen(const DataDir& dir, const std::string& name);
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen();

 private:
  std::intptr_t handle_;
};

struct RunResult {
  int status = -1;         // exit status; -1 when the program died of a signal
  int signal = 0;          // on Windows: the exception code that ended it (0xC0000005, ...)
  bool timed_out = false;  // killed after RunOptions::timeout
  std::string out;
  std::string err;
};

enum class As {
  kSelf,
  // uid/gid 65534 when the tests run as root, so file modes are honoured.
  // On Windows the attributes are honoured anyway (and the suite is run as
  // uid 65534 under wine): the same as kSelf.
  kNobody,
};

// Where a standard stream of the program goes.
enum class Stream {
  kCaptured,  // a pipe, read into RunResult (stdin: /dev/null)
  kClosed,    // not open at all (on Windows: no handle)
  kDevFull,   // /dev/full: every write fails with ENOSPC. POSIX only
  // Output only: a pipe whose reading end is closed, so every write fails
  // with EPIPE and raises SIGPIPE, whose default ends the process. POSIX
  // only
  kBrokenPipe,
  // Output only, captured: a pipe left non-blocking by the parent, whose
  // reader lets it fill before it reads, so writes meet EAGAIN. POSIX only
  kNonBlockingPipe,
  // Output only, captured: a pseudo-terminal in raw mode, so what the
  // program writes arrives unchanged. POSIX only
  kTerminal,
  // Output only: the file RunOptions::out_file, created empty. POSIX only
  kFile,
};

struct RunOptions {
  As who = As::kSelf;
  Stream in = Stream::kCaptured;
  Stream out = Stream::kCaptured;
  Stream err = Stream::kCaptured;
  // Set in the program's environment, over what the tests inherit.
  std::vector<std::pair<std::string, std::string>> env;
  // For Stream::kFile.
  std::filesystem::path out_file;
  // The file-size limit (RLIMIT_FSIZE) of the program, in bytes; 0 for
  // none. POSIX only.
  std::uint64_t file_size_limit = 0;
  // A run that takes longer is killed, so a program that blocks fails its
  // test instead of stalling the suite. Generous: memcheck is slow.
  int timeout_seconds = 120;
};

// Path of a built program.
std::filesystem::path program(const std::string& name);

// Runs the built `name` in `dir` with `args` and no standard input; under
// the command in WENDMARK_TEST_WRAPPER when that is set (a memory checker,
// POSIX only). The arguments are the bytes the program takes for its
// words: on Windows they are text in the console's (OEM) code page, and
// reach the program as the wide characters that code page gives them.
RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const DataDir& dir, const RunOptions& options);
RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const DataDir& dir, As who = As::kSelf);

// Runs `tool` of the program `name` in this process with `dir` as the
// current directory, on `platform` (which keeps the standard streams) or on
// a CapturePlatform of the native one.
RunResult run_in_process(std::string_view name, Tool tool, const std::vector<std::string>& args,
                         const DataDir& dir);
RunResult run_in_process(std::string_view name, Tool tool, const std::vector<std::string>& args,
                         const DataDir& dir, CapturePlatform& platform);

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_SUPPORT_H_
