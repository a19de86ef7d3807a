// The bad-input and fault sweep: a program is run over a sound data
// directory with one of its files damaged in one way per row, and each row
// states the whole outcome: exit status, both outputs, and what each file
// holds afterwards.
#ifndef WENDMARK_TESTS_SWEEP_SWEEP_H_
#define WENDMARK_TESTS_SWEEP_SWEEP_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace wm::sweep {

using test::Bytes;
using test::cant_open;
using test::noise;
using test::not_regular;
using test::part_record;
using test::Piece;

enum class Damage {
  kMissing,
  kEmpty,
  kOneByte,     // its first byte alone
  kShort,       // one byte short of its whole records
  kOver,        // one byte past them
  kAllFF,       // as long as it is, every byte 0xFF
  kLengths255,  // every length byte of its texts 255, the texts as they were
  kDirectory,   // an empty directory in its place
  kReadOnly,    // mode 0444, and the program run as uid 65534 when root
  kUnreadable,  // mode 0000, and the program run as uid 65534 when root
  kDevFull,     // a symbolic link to /dev/full
  kFifo,        // a FIFO no one writes to
  kDevZero,     // a symbolic link to /dev/zero
  // A second name for another data file of the program, the one
  // Row::other or else Program::second_name_of gives: a symbolic link to
  // it, or a hard link.
  kLinkToOther,
  kHardLinkToOther,
  // Case, as data directories copied from DOS hold it. The file under its
  // name in lower case, or with each part capitalised ("Msghdr.Bbs"):
  // Row::written names it by the name it has in the program, the sweep by
  // the one it stands under.
  kLowerCase,
  kMixedCase,
  // Both of those names, each holding the file, and not the name itself:
  // two files the program must not guess between (two_cases() says so).
  kTwoCases,
  // The name itself, and beside it a lower-case twin of other bytes that
  // the program must leave alone.
  kCaseTwin,
};

const char* to_string(Damage d);

// A program's sound data directory.
struct Program {
  std::string name;
  std::vector<std::string> args;
  std::map<std::string, Bytes> files;
  // The contents under Damage::kLengths255, for each file that has texts.
  std::map<std::string, Bytes> lengths255;
  // The file each file is made a second name of, for the files that have
  // such a row.
  std::map<std::string, std::string> second_name_of = {};
  // The files are found in any case, as the data files are; false for
  // names taken from the command line as they are, which are other files
  // in another case where the system tells cases apart, and the same file
  // where it does not: their rows of case are for the former alone.
  bool any_case = true;
};

struct Row {
  std::string file;
  Damage damage;
  int status;
  std::string out;
  std::string err;
  // What the files the run may write hold afterwards (nullopt: no such
  // file). Every other file must be as the row left it before the run.
  std::map<std::string, std::optional<Bytes>> written = {};
  // The file a second name leads to, where it is not the program's usual
  // one.
  std::string other = "";
  // The command line, where it is not the program's.
  std::optional<std::vector<std::string>> args = std::nullopt;
};

// The names kLowerCase and kMixedCase give `file`.
std::string lower_case(const std::string& file);
std::string mixed_case(const std::string& file);
// The line of a program that finds `file` under the two names of kTwoCases.
std::string two_cases(const std::string& file);

// Runs every row, each in a fresh directory.
void run_rows(const Program& program, const std::vector<Row>& rows);

// Sets the text field at `at` of `r` to `text` and a zero byte, under the
// length byte of the text or, with `lengths255`, 255: the readers that end a
// text at its zero byte must then read the same text.
template <std::size_t N>
void set_text(test::Record<N>& r, std::size_t at, const std::string& text, bool lengths255) {
  r.set_text(at, text);
  if (lengths255) r.set8(at, 255);
}

}  // namespace wm::sweep

#endif  // WENDMARK_TESTS_SWEEP_SWEEP_H_
