/*
 * Runs a program through sh and hands back its exit status and combined output, and looks programs
 * up in PATH.
 */
#include "tests/demo/command.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace wm::test {

namespace {

// One word for sh, whatever it holds.
std::string quoted(const std::string& word) {
  std::string q = "'";
  // A single quote closes the quoted word, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& words,
                          const std::filesystem::path& dir) {
  // With exec the program replaces the shell, so the status pclose returns is its own; a failed cd
  // skips it.
  std::string line = "cd " + quoted(dir.string()) + " && exec";
  for (const auto& w : words) line += " " + quoted(w);
  line += " </dev/null 2>&1";
  CommandResult r;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
  const int wstatus = ::pclose(pipe);
  // After death by a signal, status keeps its initial value.
  if (wstatus != -1 && WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  return r;
}

bool have_program(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string d; std::getline(dirs, d, ':');) {
    if (!d.empty() && ::access((std::filesystem::path(d) / program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace wm::test
