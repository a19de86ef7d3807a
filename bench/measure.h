// The benchmark's runs: the commands, the samples taken of them, and the
// measuring, timed and under callgrind.
#ifndef WENDMARK_BENCH_MEASURE_H_
#define WENDMARK_BENCH_MEASURE_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wm::bench {

namespace fs = std::filesystem;

constexpr int kWarmups = 3;

struct Command {
  fs::path exe;
  std::vector<std::string> args;
  fs::path dir;
  int expected_status;
  std::string fresh = {};  // a file in `dir` removed before each run, untimed
};

struct Sample {
  double ms;      // wall time
  double cpu_ms;  // processor time, user and system, as the kernel counts it
  long rss_kib;
  int status;  // -1 when the process did not exit normally
};

// A program, or a baseline, and every sample taken of it.
struct Subject {
  std::string label;
  Command command;
  std::vector<Sample> samples;
  std::optional<std::uint64_t> instructions;  // under callgrind, once
};

struct Baseline {
  Subject subject;
  double target;  // the ratio the program must stay within; 0: none
};

struct Case {
  std::string group;  // one program's runs on inputs of growing size
  std::string input;
  std::uint32_t records;  // what instructions per record are counted against
  std::string unit;       // what a record is ("a user", "an area")
  Subject subject;
  std::vector<Baseline> baselines;
  std::string note = {};  // after the command line in the tables
};

// The instructions `c` executes, as callgrind counts them: the same on
// every run of the same binary on the same input, whatever the machine's
// load, which the wall-clock figures are not.
std::optional<std::uint64_t> count_instructions(const fs::path& valgrind, const Command& c);

// Warm-ups first, so every file is in the page cache and every library is
// mapped; then the program and its baselines take turns, so a change in the
// machine's load falls on both sides of a ratio alike.
void measure(Case& c, int runs);

// Medians of the samples.
double median_ms(const Subject& s);
double median_cpu_ms(const Subject& s);
long peak_rss(const Subject& s);

// The median of the ratios of the runs taken side by side: a run of the
// program and the run of the baseline right after it meet the same load,
// so a change of load between pairs cancels out.
double median_ratio(const Subject& program, const Subject& baseline, double Sample::*field);

// The status every run ended with, or -2 when they differ.
int status_of(const Subject& s);
bool status_ok(const Subject& s);

}  // namespace wm::bench

#endif  // WENDMARK_BENCH_MEASURE_H_
