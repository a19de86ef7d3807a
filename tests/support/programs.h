// The programs under test, for the tests that take every program in turn
// (the fault sweep, the standard streams, the fuzz replay): the one table
// a new program is added to in C++, beside the build's list
// (cmake/programs.cmake), which faults_test holds it to. What those tests
// need of each program is here; the fixtures stay with the tests, found by
// the program's name, and a test fails for a program that has none.
//
// Each entry takes the program's run function as a Tool: this table is
// the one place the tests that loop over the programs see that signature.
#ifndef WENDMARK_TESTS_SUPPORT_PROGRAMS_H_
#define WENDMARK_TESTS_SUPPORT_PROGRAMS_H_

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "basefix/basefix.h"
#include "cfgsync/cfgsync.h"
#include "core/program.h"
#include "menuconv/menuconv.h"
#include "postscan/postscan.h"
#include "roster/roster.h"

namespace wm::test {

struct ProgramUnderTest {
  std::string_view name;
  Tool tool;  // its work, for a run in this process
  // The status of a run that stopped at a failure and said so.
  int failure_status;
  // As its main() gives it to run_tool(): for a program that exists for
  // what it prints, the status of a run whose standard output was lost.
  std::optional<int> output_lost_status;
};

inline constexpr ProgramUnderTest kPrograms[] = {
    {wm::basefix::kProgram, wm::basefix::run, wm::basefix::kExitFailed, std::nullopt},
    {wm::postscan::kProgram, wm::postscan::run, wm::postscan::kExitNoScan,
     wm::postscan::kExitNoScan},
    {wm::roster::kProgram, wm::roster::run, wm::roster::kExitFailed, wm::roster::kExitFailed},
    {wm::menuconv::kProgram, wm::menuconv::run, wm::menuconv::kExitFailed, std::nullopt},
    {wm::cfgsync::kProgram, wm::cfgsync::run, wm::cfgsync::kExitFailed, std::nullopt},
};

// The entry of `name`, which must be in the table: a test that names a
// program not there is wrong, not failing.
inline const ProgramUnderTest& program_under_test(std::string_view name) {
  for (const ProgramUnderTest& p : kPrograms) {
    if (p.name == name) return p;
  }
  std::abort();
}

// For a test that takes each program as its parameter: its name in the
// test's name (ProgramName) and in the messages.
inline std::ostream& operator<<(std::ostream& os, const ProgramUnderTest& p) {
  return os << p.name;
}
struct ProgramName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_PROGRAMS_H_
