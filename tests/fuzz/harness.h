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
//
// The checks do not work out how the system resolves a name: they hold
// the record of what the run opened, and how, against the directory
// before and after, and the programs' own rules for the bytes they
// derive, read from the files the record says were opened.
#ifndef WENDMARK_TESTS_FUZZ_HARNESS_H_
#define WENDMARK_TESTS_FUZZ_HARNESS_H_

#include <cerrno>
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

#include "core/program.h"
#include "tests/support/fixture.h"

namespace wm::fuzz {

using test::Bytes;

enum class Kind { kAbsent, kFile, kReadOnly, kDirectory, kDevFull, kFifo, kDevZero, kSecondName };

// What the input put in the directory for one fixed name.
struct Slot {
  std::string fixed;  // the name the program asks for, e.g. "MSGHDR.BBS"
  Kind kind = Kind::kAbsent;
  bool lower = false;     // stored under the lower-case name
  bool twin = false;      // a case variant of the same bytes beside it
  bool hard = false;      // kSecondName: a hard link rather than a symbolic one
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

// One run of a program in a fresh data directory holding the slots: its
// outcome with the directory before and after, and every open it made.
struct Trial {
  test::Outcome run;
  std::vector<test::FaultyPlatform::Opening> openings;
  bool fault_met = false;
};

// Runs `tool` of the program `program` with the heap seam as `plan` says, and the I/O seam too when
// `io` is set: it fails the data-file operation `plan.io.at`, opens
// counted.
Trial trial(const std::string& program, Tool tool, const std::vector<std::string>& args,
            const std::vector<Slot>& slots, const Plan& plan, bool io);

// Whether the open wrote or only read, by its mode.
bool for_writing(const test::FaultyPlatform::Opening& o);

// The names the run opened for writing, or only for reading, and were
// opened; for a fixed name, whatever its case.
std::vector<std::string> opened(const Trial& t, bool writing);
// The name of the `n`th open (from 0) of the run in `mode` that opened,
// whatever its name; nothing when there is none.
std::optional<std::string> opened_in(const Trial& t, OpenMode mode, std::size_t n = 0);

// The bytes of the regular file `name` leads to in `snap`; nothing when it
// leads to none.
std::optional<Bytes> contents(const test::Snapshot& snap, const std::string& name);

// `part` is a first part of `whole`, or all of it: a file written from the
// start by a run that stopped part way.
bool prefix_of(const std::optional<Bytes>& part, const std::optional<Bytes>& whole);

class Findings;

// What a program may do, for the checks that hold of every run.
struct Rules {
  std::string_view program;
  // The names it may open for writing (fixed names match in any case);
  // what those lead to is all it may create.
  std::vector<std::string> writes;
  // The statuses a run that met a fault and said so may end with.
  std::vector<int> failure_statuses;
  // What the program prints on standard output, past what a whole run
  // prints, for a file `name` it cannot open: "" for none.
  std::function<std::string(const std::string& name)> cannot_open_note = {};
  // The files it writes: what a failed run left there, given the run
  // without the fault and the file the failure's line names. The failed
  // run's stdout is given without the message for a file it cannot open.
  std::function<void(Findings&, const Trial& failed, const Trial& sound, const std::string& file)>
      leftovers = {};
};

// Collects the broken expectations of one input.
class Findings {
 public:
  void expect(bool ok, const std::string& what) {
    if (!ok) text_ << what << '\n';
  }
  // What holds of every run, from the record of its opens and the
  // directory before and after: nothing opened for writing is a file also
  // opened only for reading; nothing only read changes, entry for entry;
  // nothing changes or appears but the files opened for writing, and only
  // names the program may write are opened so.
  void sound(const Trial& t, const Rules& rules);
  // With the I/O seam armed by the input: `faulted` ran again what `sound`
  // ran, and must be the same run, or a failure the program reports with
  // a line naming it, a file and the reason, having printed nothing the
  // whole run does not print.
  void under_fault(const Plan& plan, const Trial& sound, const Trial& faulted, const Rules& rules);
  // Empty when every expectation held; else the broken ones and what the
  // run did.
  std::string str(const test::Outcome& o) const;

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

// One run of a program's target on an input; the result lists what went
// wrong, empty when nothing did.
using Target = std::string (*)(std::span<const std::uint8_t> data);

// Keeps `target` as `program`'s, for the suite's replay of the seeds;
// returns true. WENDMARK_FUZZ_TARGET() calls it.
bool add_target(std::string_view program, Target target);
// The target kept for `program`; nullptr when there is none.
Target target_of(std::string_view program);

}  // namespace wm::fuzz

// Ends the file of `program`'s target, whose one run is
// wm::fuzz::<program>_one: libFuzzer's entry in the fuzzers' build
// (WENDMARK_FUZZER), and a target kept for the replay in the suite's.
// Written without a semicolon after it, as a function is.
#ifdef WENDMARK_FUZZER
#define WENDMARK_FUZZ_TARGET(program)                                                 \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return wm::fuzz::report(wm::fuzz::program##_one({data, size}));                   \
  }
#else
#define WENDMARK_FUZZ_TARGET(program)                 \
  [[maybe_unused]] static const bool program##_kept = \
      wm::fuzz::add_target(#program, wm::fuzz::program##_one);
#endif

#endif  // WENDMARK_TESTS_FUZZ_HARNESS_H_
