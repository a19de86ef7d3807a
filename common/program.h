// The entry point shared by the five programs.
#ifndef WENDMARK_COMMON_PROGRAM_H_
#define WENDMARK_COMMON_PROGRAM_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wm {

// A program's work: its command-line words (without the program name), its
// standard output and standard error; returns the process exit status.
using Tool = int (*)(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

struct Program {
  const char* name = "";
  Tool run = nullptr;
  // For a program that exists for what it prints, the status of a run whose
  // standard output could not be written; nothing for one whose job is done
  // in files, which keeps its own status.
  std::optional<int> output_lost_status = std::nullopt;
  // The arguments are text to find in the data files (a name, a pattern),
  // not file names: typed in the terminal's charset, they are taken in the
  // data files' code page when WENDMARK_CHARSET names one.
  bool arguments_are_text = false;
};

// Runs `program` on argv and the process's standard streams, which are
// written unchanged (no line-end translation), but for standard output's
// bytes 128-255 when WENDMARK_CHARSET asks for them in the terminal's
// charset. Standard output that cannot be written gets a line on standard
// error.
int run_tool(int argc, char** argv, const Program& program);

}  // namespace wm

#endif  // WENDMARK_COMMON_PROGRAM_H_
