// The entry point shared by the five programs.
#ifndef WENDMARK_COMMON_PROGRAM_H_
#define WENDMARK_COMMON_PROGRAM_H_

#include <ostream>
#include <string>
#include <vector>

namespace wm {

// A program's work: its command-line words (without the program name), its
// standard output and standard error; returns the process exit status.
using Tool = int (*)(const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

// Runs `tool` on argv and the process's standard streams.
int run_tool(int argc, char** argv, Tool tool);

}  // namespace wm

#endif  // WENDMARK_COMMON_PROGRAM_H_
