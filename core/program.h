// The entry point shared by the five programs, and the shape of their work.
#ifndef WENDMARK_CORE_PROGRAM_H_
#define WENDMARK_CORE_PROGRAM_H_

#include <optional>
#include <span>
#include <string_view>

#include "core/output.h"
#include "core/reporter.h"
#include "platform/platform.h"

namespace wm {

// The command-line words after the program name.
using Args = std::span<const std::string_view>;

// A program's work: the system it runs on, its command-line words, its
// standard output, and the reporter that has standard error; returns the
// process exit status.
using Tool = int (*)(Platform& platform, Args args, Output& out, Reporter& reporter);

struct Program {
  const char* name = "";
  Tool run = nullptr;
  // What --help shows: how to run it and what its exit status means.
  const char* help = "";
  // For a program that exists for what it prints, the status of a run whose
  // standard output could not be written; nothing for one whose job is done
  // in files, which keeps its own status.
  std::optional<int> output_lost_status = std::nullopt;
  // The arguments are text to find in the data files (a name, a pattern),
  // not file names: typed in the terminal's charset, they are taken in the
  // data files' code page when WENDMARK_CHARSET names one.
  bool arguments_are_text = false;
  // The program reads no argument, so a lone word that is someone's guess
  // at help ("-h", "-?", and "/?" on every system) is taken as --help;
  // for a program whose arguments are data, such a word may be a name.
  bool takes_no_arguments = false;
};

// The answer to a request for the program's help or version, when `args`
// is that request alone ("--help", "--version", "/?" where the system's
// programs take it, and the guesses of Program::takes_no_arguments):
// printed on `out`, with the status to end with. Nothing
// for any other command line, which is the program's to read.
std::optional<int> answer_request(Platform& platform, Args args, const Program& program,
                                  Output& out);

// Runs `program` on argv and the native platform's standard streams, which
// are written unchanged (no line-end translation), but for standard
// output's bytes 128-255 when WENDMARK_CHARSET asks for them in the
// terminal's charset, and a data file's control bytes when standard output
// is a terminal. Standard output that cannot be written gets a line on
// standard error.
int run_tool(int argc, char** argv, const Program& program);
// The same on `platform`, for a test that runs it in its own process.
int run_tool(Platform& platform, int argc, char** argv, const Program& program);

}  // namespace wm

#endif  // WENDMARK_CORE_PROGRAM_H_
