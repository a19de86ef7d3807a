// What went wrong in a run, as a value; the Reporter (core/reporter.h)
// makes its line.
//
// Every line has one form: the program's name, the file (as the program
// names it: a fixed name, or a name as typed) or the setting, and the
// reason. The three exceptions keep the forms the BBS's batch files and
// sysops have always seen: the line about a fixed name that several files
// answer to names no program, an allocation failure is the system's error
// report (the text, a colon and a blank, the system's reason), and a usage
// line is the program's own text as it always read.
#ifndef WENDMARK_CORE_FAILURE_H_
#define WENDMARK_CORE_FAILURE_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "core/file.h"
#include "platform/platform.h"

namespace wm {

struct Failure {
  enum class Kind {
    kOperation,   // "can't read NAME: reason"
    kNotRegular,  // "NAME is a FIFO, not a regular file; not used"
    kSameFile,    // "A and B are the same file; outcome"
    kAmbiguous,   // "NAME: more than one file answers to this name (a, b); none is used"
    kTooMany,     // "NAME holds N units, more than the LIMIT that can be numbered; outcome"
    kEndedEarly,  // "NAME ended before unit N; outcome"
    kNoMemory,    // "text: reason"
    // "NAME leads through a symbolic link owned by user N, not by you or root; not used",
    // or through any link, or to a file of several links, in a directory
    // another account controls
    kUntrustedLink,
    kChanged,  // "NAME changed while it was opened; not used"
    // Warnings, when a file's size shows it is not what the program
    // expects; the run goes on.
    kPartRecord,  // "NAME is N bytes, not a whole number of R-byte records; ..."
    kPastTable,   // "NAME holds N records; those after the LIMITth are not used"
    kWrongSize,   // "NAME is N bytes, not R; ..."
    kShortHead,   // "NAME is N bytes, shorter than its H-byte head; ..."
    // The charset WENDMARK_CHARSET asks for cannot be had; text passes
    // unchanged.
    kNoLocale,    // "VARIABLE: the locale that LC_ALL, LC_CTYPE or LANG names is not ..."
    kNoCodePage,  // "VARIABLE: VALUE is not a one-byte code page this system knows ..."
    // A typed argument that has no stored form, used as typed.
    kArgumentLacks,    // "argument N ("WORD") holds a character CODEPAGE lacks; ..."
    kArgumentInvalid,  // "argument N ("WORD") is not valid CHARSET text; ..."
    // "TEXT": a command line the program cannot work with, in its own
    // words, line end included
    kUsage,
  };

  // What a program makes of a record cut short at the end of a file.
  enum class Piece {
    kUnused,   // it is no record
    kPadded,   // its missing bytes are taken as zero
    kRefused,  // the whole file is refused
  };

  // The failure a File met, as it keeps it.
  static Failure of(const File& f);
  static Failure operation(std::string_view file, FileOp op, int error) {
    return {.kind = Kind::kOperation, .file = file, .op = op, .error = error};
  }
  static Failure same_file(std::string_view a, std::string_view b, std::string_view outcome) {
    return {.kind = Kind::kSameFile, .file = a, .other = b, .outcome = outcome};
  }
  // `names`: the entries that answer to `fixed`, sorted; `more` of them
  // left unnamed.
  static Failure ambiguous(std::string_view fixed, std::span<const std::string_view> names,
                           std::size_t more) {
    return {.kind = Kind::kAmbiguous, .file = fixed, .count = more, .names = names};
  }
  static Failure too_many(std::string_view file, std::uint64_t count, std::string_view unit,
                          std::uint64_t limit, std::string_view outcome) {
    return {.kind = Kind::kTooMany,
            .file = file,
            .outcome = outcome,
            .count = count,
            .limit = limit,
            .unit = unit};
  }
  static Failure ended_early(std::string_view file, std::string_view unit, std::uint64_t number,
                             std::string_view outcome) {
    return {
        .kind = Kind::kEndedEarly, .file = file, .outcome = outcome, .count = number, .unit = unit};
  }
  static Failure no_memory(std::string_view text, int error) {
    return {.kind = Kind::kNoMemory, .file = text, .error = error};
  }
  static Failure part_record(std::string_view file, std::uint64_t size, std::uint64_t record,
                             Piece piece) {
    return {
        .kind = Kind::kPartRecord, .file = file, .count = size, .limit = record, .piece = piece};
  }
  static Failure past_table(std::string_view file, std::uint64_t records, std::uint64_t limit) {
    return {.kind = Kind::kPastTable, .file = file, .count = records, .limit = limit};
  }
  static Failure wrong_size(std::string_view file, std::uint64_t size, std::uint64_t want) {
    return {.kind = Kind::kWrongSize, .file = file, .count = size, .limit = want};
  }
  static Failure short_head(std::string_view file, std::uint64_t size, std::uint64_t head) {
    return {.kind = Kind::kShortHead, .file = file, .count = size, .limit = head};
  }
  // `file` led to another file once opened than it did when it was looked
  // at: it was replaced, or a link in it was, while the run went on.
  static Failure changed(std::string_view file) { return {.kind = Kind::kChanged, .file = file}; }

  static Failure no_locale(std::string_view variable) {
    return {.kind = Kind::kNoLocale, .file = variable};
  }
  static Failure no_code_page(std::string_view variable, std::string_view value) {
    return {.kind = Kind::kNoCodePage, .file = variable, .other = value};
  }
  // Argument `number` (from 1) as `typed`, which holds a character the code
  // page `codepage` lacks.
  static Failure argument_lacks(std::uint64_t number, std::string_view typed,
                                std::string_view codepage) {
    return {.kind = Kind::kArgumentLacks, .file = typed, .other = codepage, .count = number};
  }
  // The same for an argument that is no valid text in `charset`.
  static Failure argument_invalid(std::uint64_t number, std::string_view typed,
                                  std::string_view charset) {
    return {.kind = Kind::kArgumentInvalid, .file = typed, .other = charset, .count = number};
  }
  // A command line the program cannot work with; `text` is the whole line.
  static Failure usage(std::string_view text) { return {.kind = Kind::kUsage, .file = text}; }

  Kind kind = Kind::kOperation;
  std::string_view file{};
  FileOp op = FileOp::kOpen;
  int error = 0;
  FileKind found = FileKind::kOther;  // kNotRegular: what stands under the name
  std::string_view other{};
  std::string_view outcome{};
  std::uint64_t count = 0;
  std::uint64_t limit = 0;
  std::string_view unit{};
  std::span<const std::string_view> names{};
  Piece piece = Piece::kUnused;
  std::uint64_t owner = 0;  // kUntrustedLink: the link's user id
  UntrustedLink link{};     // kUntrustedLink: why, and whose
};

}  // namespace wm

#endif  // WENDMARK_CORE_FAILURE_H_
