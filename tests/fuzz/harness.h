// The frame shared by the fuzz targets: an input becomes the files of a data
// directory, the words of a command line and the seams to arm; the program
// runs in-process in a fresh directory, and the directory is compared before
// and after.
//
// Framing of an input, in order:
//   control  1 byte: bit 0 arms the heap seam, bit 1 the I/O fault seam;
//            bit 2 makes the failing operation, when it is a write, fail
//            with ENOSPC rather than EIO;
//   heap     2 bytes, little-endian: with the heap seam armed, requests that
//            succeed before every later one fails (taken modulo 1024);
//   io       2 bytes, little-endian: with the I/O seam armed, the data-file
//            operation that fails, counted from 1 (taken modulo 256, plus 1);
//   slots    one per file the program knows, in the target's order:
//              kind 1 byte: bits 0-2 what stands there (0 nothing, 1 a file,
//                   2 a read-only file, 3 a directory, 4 a link to
//                   /dev/full, 5 a FIFO, 6 a link to /dev/zero, 7 a second
//                   name of another slot's file, a file where there is no
//                   other slot); bit 3 the name in lower case; bit 4 a twin:
//                   a second file of the same bytes whose name differs from
//                   the fixed one only in case; for kind 7, bit 5 a hard
//                   link, where that slot holds a file (else a symbolic
//                   link), and bits 6-7 which slot: 0 the next one, 1 the
//                   one after, and so on round;
//              len  2 bytes, little-endian;
//              len  bytes of content, fewer when the input ends first;
//   tail     the rest: the command-line words, split at zero bytes, at most
//            256 of them (menuconv reads it differently, see its target).
//
// An input that arms the I/O seam runs twice, in two fresh directories of
// the same files: as it is, checked as any input is, and with the seam
// armed, which must give the same run or a failure the program reports.
#ifndef WENDMARK_TESTS_FUZZ_HARNESS_H_
#define WENDMARK_TESTS_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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

enum class Kind { kAbsent, kFile, kReadOnly, kDirectory, kDevFull, kFifo, kDevZero, kSecondName };

// What the input put in the directory for one fixed name.
struct Slot {
  std::string fixed;  // the name the program asks for, e.g. "MSGHDR.BBS"
  Kind kind = Kind::kAbsent;
  bool lower = false;  // stored under the lower-case name
  bool twin = false;   // a case variant of the same bytes beside it
  bool hard = false;   // kSecondName: a hard link rather than a symbolic one
  std::size_t other = 0;  // kSecondName: how many slots on the other one is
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

// The I/O fault seam as the input sets it.
struct IoPlan {
  bool armed = false;
  long at = 0;  // the data-file operation that fails
  int write_error = 0;
};

struct Plan {
  HeapPlan heap;
  IoPlan io;
};

Plan read_plan(Input& in);
Slot read_slot(Input& in, std::string fixed);

// One entry of a directory as a check sees it. Nothing is opened but a
// regular file: a FIFO would block, a device never ends.
struct Entry {
  enum Type { kRegular, kDirectory, kSymlink, kFifo, kOther } type = kOther;  // the entry itself
  std::string target;  // a symbolic link's
  // What opening the name meets, links followed: kNowhere for a link to a
  // name not there, kUnreachable for one that goes round in a loop.
  enum Leads { kNowhere, kUnreachable, kFile, kDir, kPipe, kDevice, kElse } leads = kNowhere;
  std::uint64_t device = 0;  // of what it leads to, so one file under two names shows
  std::uint64_t inode = 0;
  Bytes bytes;  // of the regular file it leads to
  bool readable = false;  // through the name, for this process
  bool writable = false;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// How the programs resolve a fixed name in the current directory: the exact
// name, else its single case variant, else ambiguous (nullopt) when there
// are several, else the fixed name itself (which a creator creates).
std::optional<std::string> resolve(const Snapshot& dir, std::string_view fixed);

enum class Mode { kRead, kUpdate, kCreate };

// What the data-file layer makes of an open.
struct Opening {
  enum Result { kOpened, kCannotOpen, kRefused } result = kCannotOpen;
  std::string kind;     // kRefused: what stands there, "a FIFO"
  std::string created;  // kOpened in kCreate where no file was: the file made
  bool opened() const { return result == kOpened; }
};

// The name that opening `name` of `dir` with creation makes, when it leads
// nowhere: `name` itself when it is absent, else the end of its chain of
// symbolic links (MSGIDX.BBS -> MSGINFO.BBS -> MSGHDR.BBS makes MSGHDR.BBS).
std::string link_end(const Snapshot& dir, const std::string& name);

// `name` of `dir` opened in `mode`. A name outside the directory is taken
// for the device "/dev/full".
Opening open_in(const Snapshot& dir, const std::string& name, Mode mode);

// Whether `a` and `b` of `dir` lead to one existing file.
bool same_file(const Snapshot& dir, const std::string& a, const std::string& b);

// The lines the programs write on standard error about their files.
std::string ambiguity_line(const Snapshot& dir, std::string_view fixed);  // "" unless ambiguous
std::string refusal_line(std::string_view program, const std::string& name, const Opening& o);  // "" unless refused
std::string same_file_line(std::string_view program, const std::string& a, const std::string& b,
                           std::string_view nothing_done);

// `name` is as it was: the same entry, or still absent. An ambiguous name
// (nullopt) names no single file and passes.
bool untouched(const Snapshot& before, const Snapshot& after,
               const std::optional<std::string>& name);

// The bytes of the regular file `name` of `dir` leads to; nothing when it
// leads to none.
std::optional<Bytes> contents(const Snapshot& dir, const std::string& name);

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// One run of a program in a fresh directory holding the slots.
struct Trial {
  Snapshot before;
  Outcome outcome;
  Snapshot after;
  bool fault_met = false;
};

// Runs `tool` with the heap seam as `plan` says, and the I/O seam too when
// `io` is set.
Trial trial(Tool tool, const std::vector<std::string>& args, const std::vector<Slot>& slots,
            const Plan& plan, bool io);

class Findings;

// What must hold of a run that met the I/O fault and reported a failure.
struct FaultRules {
  std::string_view program;
  int failure_status;
  std::vector<std::string> only_read;  // the files, as resolved, that the program only reads
  // The files the program writes: what a failed run left there, given the
  // run without the fault and the file the failure's line names.
  std::function<void(Findings&, const Trial& failed, const Trial& sound, const std::string& file)>
      leftovers = {};
};

// Collects the broken expectations of one input.
class Findings {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok) text_ << what << '\n';
  }
  // Every entry of `before` is unchanged after but the files named in
  // `may_write` and what they lead to, though never one of `only_read`;
  // and nothing appears but the names in `may_create`.
  void unchanged_but(const Snapshot& before, const Snapshot& after,
                     const std::vector<std::string>& may_write,
                     const std::vector<std::string>& may_create,
                     const std::vector<std::string>& only_read);
  // `err` is the lines about ambiguous names that any program may print,
  // then `line`.
  void err_ends(const std::string& err, const std::string& line, const std::string& what);
  // With the I/O seam armed by the input: `faulted` ran again what `sound`
  // ran, and must be the same run, or a failure as `rules` says.
  void under_fault(const Plan& plan, const Trial& sound, const Trial& faulted, const FaultRules& rules);
  // Empty when every expectation held; else the broken ones and what the
  // run did.
  std::string str(const Outcome& o) const;

 private:
  std::ostringstream text_;
};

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
