// Recording the program runs of the suite, for replaying them on another
// system (tests/dos/replay.py runs them in DOSBox and compares).
//
// When WENDMARK_RECORD_CASES names a directory, every run_program() call
// leaves a folder there: the program, its arguments and options, the data
// directory's entries before and after the run, and what the run printed
// and returned. Nothing is decided here about what another system can
// express; the record says enough for the replayer to decide.
#ifndef WENDMARK_TESTS_SUPPORT_RUN_RECORDING_H_
#define WENDMARK_TESTS_SUPPORT_RUN_RECORDING_H_

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace wm::test {

inline constexpr char kRecordVariable[] = "WENDMARK_RECORD_CASES";

// A run being recorded: the folder its record goes to, which holds the
// data directory as it was before the run.
struct Recording {
  std::filesystem::path folder;
};

// Starts the record of a run in `dir`, or nothing when runs are not
// recorded.
std::optional<Recording> begin_recording(const DataDir& dir);

// The name of the test that runs the program ("Suite.Name"), for the record;
// defined by the test framework's side of the support (run_recording_test.cpp), or
// by a harness that has no such framework.
std::string recording_test_name();

// Completes the record with the run and its outcome.
void end_recording(const Recording& recording, const std::string& program,
                   const std::vector<std::string>& args, const RunOptions& options,
                   const RunResult& result, const DataDir& dir);

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_RUN_RECORDING_H_
