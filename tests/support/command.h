// Running a command of the system (cmake, groff, sh; cmd on Windows) from a
// test.
#ifndef WENDMARK_TESTS_SUPPORT_COMMAND_H_
#define WENDMARK_TESTS_SUPPORT_COMMAND_H_

#include <filesystem>
#include <string>
#include <vector>

namespace wm::test {

struct CommandResult {
  int status = -1;     // exit status; -1 when it did not exit normally
  std::string output;  // standard output and standard error together
};

// Runs `words` (the program is looked up in PATH) in `dir`, with no
// standard input; the words are passed as run_program() passes arguments.
CommandResult run_command(const std::vector<std::string>& words,
                          const std::filesystem::path& dir = ".");

// Whether `program` is found in PATH.
bool have_program(const std::string& program);

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_COMMAND_H_
