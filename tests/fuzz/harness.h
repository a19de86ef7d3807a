// The frame shared by the fuzz targets: an input becomes the files of a data
// directory and the words of a command line, the program runs in-process in
// a fresh directory, and the directory is compared before and after.
//
// Framing of an input, in order:
//   control  1 byte: bit 0 arms the heap seam;
//   heap     2 bytes, little-endian: with the seam armed, requests that
//            succeed before every later one fails (taken modulo 1024);
//   slots    one per file the program knows, in the target's order:
//              kind 1 byte: bits 0-2 what stands there (0 nothing, 1 a file,
//                   2 a read-only file, 3 a directory, 4 a link to
//                   /dev/full for a file the program writes, else a file,
//                   5-7 a file); bit 3 the name in lower case;
//                   bit 4 a twin: a second file of the same bytes whose
//                   name differs from the fixed one only in case;
//              len  2 bytes, little-endian;
//              len  bytes of content, fewer when the input ends first;
//   tail     the rest: the command-line words, split at zero bytes (menuconv
//            reads it differently, see its target).
#ifndef WENDMARK_TESTS_FUZZ_HARNESS_H_
#define WENDMARK_TESTS_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/program.h"

namespace wm::fuzz {

using Bytes = std::vector<std::uint8_t>;

enum class Kind { kAbsent, kFile, kReadOnly, kDirectory, kDevFull };

// What the input put in the directory for one fixed name.
struct Slot {
  std::string fixed;  // the name the program asks for, e.g. "MSGHDR.BBS"
  Kind kind = Kind::kAbsent;
  bool lower = false;  // stored under the lower-case name
  bool twin = false;   // a case variant of the same bytes beside it
  Bytes bytes;
  std::string placed() const;  // the name it stands under
};

// A reader over the input that yields zeros once the input is spent.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  std::uint8_t byte();
  std::uint16_t word();
  Bytes take(std::size_t n);
  Bytes rest();
  std::vector<std::string> words();

 private:
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

// The heap seam as the input sets it.
struct HeapPlan {
  bool armed = false;
  long allowed = 0;  // requests that succeed
  // True when the plan lets at least `n` requests succeed.
  bool allows(long n) const { return !armed || allowed >= n; }
};

HeapPlan read_heap_plan(Input& in);
// A slot of a file the program only reads takes no link to /dev/full: a
// device that never ends is no data file, and reading it to its end would
// never end.
Slot read_slot(Input& in, std::string fixed, bool written);

// One entry of a directory as a check sees it.
struct Entry {
  enum Type { kRegular, kDirectory, kSymlink, kOther } type = kOther;
  Bytes bytes;         // a regular file's contents
  std::string target;  // a link's target
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// A fresh directory, made the current one for the life of the object, and
// removed with everything in it afterwards.
class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox();

  void place(const Slot& slot) const;
  Snapshot snapshot() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path before_;
};

// How the programs resolve a fixed name in the current directory: the exact
// name, else its single case variant, else ambiguous (nullopt) when there
// are several, else the fixed name itself (which a creator creates).
std::optional<std::string> resolve(const Snapshot& dir, std::string_view fixed);

// The entry `name` of `dir` opened as the programs open their files.
bool can_read(const Snapshot& dir, const std::string& name);    // rb
bool can_update(const Snapshot& dir, const std::string& name);  // r+b
bool can_create(const Snapshot& dir, const std::string& name);  // w+b
// A link: the only links the inputs make lead to /dev/full.
bool is_dev_full(const Snapshot& dir, const std::string& name);

// `name` is as it was: the same entry, or still absent. An ambiguous name
// (nullopt) names no single file and passes; its variants are files no
// program may write, which unchanged_but() checks.
bool untouched(const Snapshot& before, const Snapshot& after,
               const std::optional<std::string>& name);

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `tool` in the current directory with the seam set by `heap`.
Outcome run(Tool tool, const std::vector<std::string>& args, const HeapPlan& heap);

// Collects the broken expectations of one run.
class Findings {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok) text_ << what << '\n';
  }
  // Every entry of `before` that the program may not write is unchanged
  // after, and nothing appears but the names in `may_create`.
  void unchanged_but(const Snapshot& before, const Snapshot& after,
                     const std::vector<std::string>& may_write,
                     const std::vector<std::string>& may_create);
  // Empty when every expectation held; else the broken ones and what the
  // run did.
  std::string str(const Outcome& o) const;

 private:
  std::ostringstream text_;
};

// The ordinary error line for an ambiguous name, which any program may print.
bool only_ambiguity_lines(std::string_view err);

// The word at `at`; bytes past the end of `b` read as zero.
std::uint16_t get16(const Bytes& b, std::size_t at);

// ASCII-only case folding and comparison, as the programs use them.
std::string upper(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);

// The bytes of `b` from `from`, at most `n` of them, up to the first zero.
std::string text(const Bytes& b, std::size_t from, std::size_t n);

// Reports the findings of one input to libFuzzer: any is a crash.
int report(const std::string& findings);

// One run of each target; the result lists what went wrong, empty when
// nothing did.
std::string basefix_one(std::span<const std::uint8_t> data);
std::string postscan_one(std::span<const std::uint8_t> data);
std::string roster_one(std::span<const std::uint8_t> data);
std::string menuconv_one(std::span<const std::uint8_t> data);
std::string cfgsync_one(std::span<const std::uint8_t> data);

}  // namespace wm::fuzz

#endif  // WENDMARK_TESTS_FUZZ_HARNESS_H_
