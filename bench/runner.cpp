// Times the five programs on the benchmark data sets against baselines
// measured in the same run, counts the instructions of each under
// callgrind, prints the tables and writes them to a Markdown file.
//
// usage: bench_run PROGRAMS BASELINES DATA RESULTS [RUNS [REVISION]]
//   PROGRAMS   directory of the built programs (basefix, postscan, ...)
//   BASELINES  directory of bench_preadloop and bench_rebuild
//   DATA       directory the generator wrote, basefix already run in it
//   RESULTS    Markdown file to write; from its line "## Earlier figures"
//              on it is kept as it stands
//   RUNS       timed runs of each command (default 41), after 3 warm-ups
//   REVISION   what was measured, for the report (a git revision)
//
// cat and true are the ones on PATH, valgrind too.
//
// Exit status: 0 when every target is met, 1 when one is missed or a command
// ended with a status other than its own, 2 when the runs could not be made.
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/datasets.h"

namespace wm::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmups = 3;
constexpr int kDefaultRuns = 41;
constexpr long kRssLimitKiB = 2 * 1024;
// The kernel adds each CPU's count of resident pages into a process's total
// in batches of 32 pages, so a peak is seen only to within 128 KiB. From the
// middle size to the largest, where every stream buffer is already full, a
// flat program's peak stays put or moves by that one step; one that kept
// 4 bytes for each of the 32,767 further records would move by two.
constexpr long kFlatSlackKiB = 128;
// Instructions per record, from the middle size to the largest, may exceed
// those from the smallest to the middle by this share: a buffer's refills
// fall a little differently on each stretch, nothing that grows with the
// input does.
constexpr double kFlatInstructionsSlack = 0.05;

constexpr double kCatTarget = 1.2;
constexpr double kCatNoMatchTarget = 1.3;
constexpr double kRebuildTarget = 1.0;
constexpr double kPreadTarget = 1.1;
constexpr double kTrueTarget = 1.1;

constexpr char kEarlierHeading[] = "## Earlier figures";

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

// The command's words, ready for exec before the fork: the child does no
// more than it must before it becomes the command.
struct Argv {
  explicit Argv(const Command& c) : words{c.exe.string()} {
    words.insert(words.end(), c.args.begin(), c.args.end());
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

// In the child: the settings every measured process gets, then exec.
[[noreturn]] void exec_child(const Command& c, const Argv& argv, int err_fd) {
  // With its mappings at random places a process touches a different
  // number of pages on each run, and its peak RSS wanders by 150 KiB;
  // at fixed places it is the same on every run.
  personality(ADDR_NO_RANDOMIZE);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || chdir(c.dir.c_str()) != 0) _exit(126);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err_fd < 0 ? null : err_fd, 2);
  execv(argv.pointers[0], argv.pointers.data());
  _exit(127);
}

// Runs `c` once as a child process with its standard streams on /dev/null.
Sample run_once(const Command& c) {
  const Argv argv(c);
  if (!c.fresh.empty()) unlink((c.dir / c.fresh).c_str());
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  // fork, not vfork or posix_spawn: the kernel counts the peak RSS of the
  // image that exec replaces into the child's figure, and a forked child's
  // image is only the runner's few private pages, a vforked one the whole
  // runner.
  const pid_t pid = fork();
  if (pid < 0) return {0, 0, 0, -1};
  if (pid == 0) exec_child(c, argv, -1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {0, 0, 0, -1};
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 +
                    (end.tv_nsec - start.tv_nsec) / 1e6;
  const auto in_ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms, in_ms(usage.ru_utime) + in_ms(usage.ru_stime), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The instructions `c` executes, as callgrind counts them: the same on
// every run of the same binary on the same input, whatever the machine's
// load, which the wall-clock figures are not.
std::optional<std::uint64_t> count_instructions(const fs::path& valgrind, const Command& c) {
  if (!c.fresh.empty()) unlink((c.dir / c.fresh).c_str());
  Command under = c;
  under.exe = valgrind;
  under.args = {"--tool=callgrind", "--callgrind-out-file=/dev/null", c.exe.string()};
  under.args.insert(under.args.end(), c.args.begin(), c.args.end());
  const Argv argv(under);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(pipe_fds[0]);
    exec_child(under, argv, pipe_fds[1]);
  }
  close(pipe_fds[1]);
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
  close(pipe_fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != c.expected_status) {
    return std::nullopt;
  }
  // "==PID== Collected : N", once, at the end.
  const std::string mark = "Collected : ";
  const std::size_t at = said.rfind(mark);
  if (at == std::string::npos) return std::nullopt;
  return std::strtoull(said.c_str() + at + mark.size(), nullptr, 10);
}

template <class T, class Field>
T median_of(const Subject& s, Field field) {
  std::vector<T> values;
  for (const Sample& x : s.samples) values.push_back(x.*field);
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double median_ms(const Subject& s) { return median_of<double>(s, &Sample::ms); }
double median_cpu_ms(const Subject& s) { return median_of<double>(s, &Sample::cpu_ms); }
long peak_rss(const Subject& s) { return median_of<long>(s, &Sample::rss_kib); }

// The median of the ratios of the runs taken side by side: a run of the
// program and the run of the baseline right after it meet the same load,
// so a change of load between pairs cancels out.
double median_ratio(const Subject& program, const Subject& baseline, double Sample::*field) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < program.samples.size() && i < baseline.samples.size(); ++i) {
    ratios.push_back(program.samples[i].*field / baseline.samples[i].*field);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

// The status every run ended with, or -2 when they differ.
int status_of(const Subject& s) {
  const int status = s.samples.front().status;
  for (const Sample& x : s.samples) {
    if (x.status != status) return -2;
  }
  return status;
}

bool status_ok(const Subject& s) {
  return status_of(s) == s.command.expected_status;
}

// Warm-ups first, so every file is in the page cache and every library is
// mapped; then the program and its baselines take turns, so a change in the
// machine's load falls on both sides of a ratio alike.
void measure(Case& c, int runs) {
  std::vector<Subject*> all{&c.subject};
  for (Baseline& b : c.baselines) all.push_back(&b.subject);
  for (int i = 0; i < kWarmups; ++i) {
    for (Subject* s : all) run_once(s->command);
  }
  for (int i = 0; i < runs; ++i) {
    for (Subject* s : all) s->samples.push_back(run_once(s->command));
  }
}

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string signed_grouped(long n) {
  return (n < 0 ? "-" : "+") + grouped(static_cast<std::uint64_t>(n < 0 ? -n : n));
}

std::string fixed(double v, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}

std::string kib(long n) { return grouped(static_cast<std::uint64_t>(n)) + " KiB"; }

std::string command_line(const Subject& s) {
  std::string line = s.command.exe.filename().string();
  for (const std::string& a : s.command.args) line += " " + a;
  return line;
}

std::string status_cell(const Subject& s) {
  const int status = status_of(s);
  std::string cell = status == -2   ? "varied"
                     : status == -1 ? "killed"
                                    : std::to_string(status);
  if (!status_ok(s)) {
    cell += " (wanted " + std::to_string(s.command.expected_status) + ")";
  }
  return cell;
}

std::string instructions_cell(const Subject& s) {
  return s.instructions ? grouped(*s.instructions) : "not counted";
}

struct Tables {
  std::string text;
  bool all_met = true;
};

std::vector<std::string> groups_of(const std::vector<Case>& cases) {
  std::vector<std::string> groups;
  for (const Case& c : cases) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
      groups.push_back(c.group);
    }
  }
  return groups;
}

void time_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "| program | input | exit | processor time | wall time | peak RSS | baseline | "
         "its processor time | its wall time | ratio | wall-time ratio | target | |\n"
      << "|---|---|---|---:|---:|---:|---|---:|---:|---:|---:|---:|---|\n";
  for (const Case& c : cases) {
    bool first = true;
    for (const Baseline& b : c.baselines) {
      // Judged as printed, to two places: run-to-run noise is larger than
      // the places dropped, and a row must not read 1.10× and "MISSED".
      const double ratio =
          std::round(median_ratio(c.subject, b.subject, &Sample::cpu_ms) * 100) / 100;
      const double wall_ratio = median_ratio(c.subject, b.subject, &Sample::ms);
      std::string verdict;
      if (!status_ok(c.subject) || !status_ok(b.subject)) {
        verdict = "bad exit status";
      } else if (b.target > 0) {
        verdict = ratio <= b.target ? "met" : "MISSED";
      }
      if (!verdict.empty() && verdict != "met") t.all_met = false;
      if (first) {
        out << "| `" << command_line(c.subject) << "`" << c.note << " | " << c.input << " | "
            << status_cell(c.subject) << " | " << fixed(median_cpu_ms(c.subject), 2) << " ms | "
            << fixed(median_ms(c.subject), 2) << " ms | " << kib(peak_rss(c.subject)) << " | ";
      } else {
        out << "| | | | | | | ";
      }
      out << b.subject.label;
      if (!status_ok(b.subject)) out << " (exit " << status_cell(b.subject) << ")";
      out << " | " << fixed(median_cpu_ms(b.subject), 2) << " ms | "
          << fixed(median_ms(b.subject), 2) << " ms | " << fixed(ratio, 2) << "× | "
          << fixed(wall_ratio, 2) << "× | "
          << (b.target > 0 ? "≤ " + fixed(b.target, 1) + "×" : "—") << " | "
          << verdict << " |\n";
      first = false;
    }
  }
}

// Peak memory of each program over the sizes of its input, smallest first.
void memory_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "\n| program | peak RSS by input size | growth, middle to largest | "
         "target | |\n"
      << "|---|---|---:|---|---|\n";
  for (const std::string& g : groups_of(cases)) {
    std::vector<long> rss;
    std::string sizes;
    for (const Case& c : cases) {
      if (c.group != g) continue;
      rss.push_back(peak_rss(c.subject));
      sizes += (sizes.empty() ? "" : "; ") + c.input + ": " + kib(rss.back());
    }
    const long growth = rss.size() > 1 ? rss.back() - rss[rss.size() - 2] : 0;
    const bool met =
        *std::max_element(rss.begin(), rss.end()) <= kRssLimitKiB &&
        growth <= kFlatSlackKiB;
    if (!met) t.all_met = false;
    out << "| `" << g << "` | " << sizes << " | " << signed_grouped(growth) << " KiB | ≤ "
        << kRssLimitKiB / 1024 << " MiB; growth ≤ " << kFlatSlackKiB << " KiB | "
        << (met ? "met" : "MISSED") << " |\n";
  }
}

// Instructions of each run, and per record of the input from one size to
// the next: what a record costs once the start-up is paid. Flat when the
// cost of the records from the middle size to the largest is that of those
// from the smallest to the middle.
void instructions_table(const std::vector<Case>& cases, std::ostringstream& out, Tables& t) {
  out << "\n| program | input | instructions | per record, from the size before | "
         "first baseline | its instructions | |\n"
      << "|---|---|---:|---:|---|---:|---|\n";
  for (const std::string& g : groups_of(cases)) {
    const Case* before = nullptr;
    std::optional<double> first_step;
    for (const Case& c : cases) {
      if (c.group != g) continue;
      std::string per_record = "—";
      std::string verdict;
      if (before != nullptr) {
        if (c.subject.instructions && before->subject.instructions) {
          const double step = (static_cast<double>(*c.subject.instructions) -
                               static_cast<double>(*before->subject.instructions)) /
                              (c.records - before->records);
          per_record = fixed(step, 1) + " " + c.unit;
          if (!first_step) {
            first_step = step;
          } else {
            const bool flat = step <= *first_step * (1 + kFlatInstructionsSlack);
            verdict = flat ? "flat" : "GROWS";
            if (!flat) t.all_met = false;
          }
        } else {
          verdict = "NOT COUNTED";
          t.all_met = false;
        }
      }
      const Subject& base = c.baselines.front().subject;
      out << "| `" << command_line(c.subject) << "`" << c.note << " | " << c.input << " | "
          << instructions_cell(c.subject) << " | " << per_record << " | " << base.label
          << " | " << instructions_cell(base) << " | " << verdict << " |\n";
      before = &c;
    }
  }
}

Tables tabulate(const std::vector<Case>& cases) {
  Tables t;
  std::ostringstream out;
  time_table(cases, out, t);
  memory_table(cases, out, t);
  instructions_table(cases, out, t);
  t.text = out.str();
  return t;
}

std::string cpu_model() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("model name", 0) == 0) {
      const auto colon = line.find(':');
      if (colon != std::string::npos) return line.substr(colon + 2);
    }
  }
  return "unknown";
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm);
  return text;
}

std::string kernel() {
  utsname u{};
  if (uname(&u) != 0) return "unknown";
  return std::string(u.sysname) + " " + u.release;
}

std::string count_of(std::uint32_t n, const char* what) {
  return grouped(n) + " " + what;
}

// The file `name` runs as when a shell looks it up on PATH; empty when
// there is none.
fs::path on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return fs::absolute(candidate);
  }
  return {};
}

struct Tools {
  fs::path cat;
  fs::path truth;  // true
  fs::path valgrind;
};

std::vector<Case> make_cases(const fs::path& programs, const fs::path& baselines,
                             const fs::path& data, const Tools& tools) {
  const fs::path preadloop = baselines / "bench_preadloop";
  const fs::path rebuild = baselines / "bench_rebuild";
  auto program = [&](const char* name, std::vector<std::string> args,
                     const fs::path& dir, int status) {
    return Subject{name, Command{programs / name, std::move(args), dir, status}, {}, {}};
  };
  auto cat = [&](const fs::path& dir, const char* file, double target) {
    return Baseline{{std::string("cat ") + file, Command{tools.cat, {file}, dir, 0}, {}, {}},
                    target};
  };
  auto idle = [&](const fs::path& dir, bool targeted) {
    return Baseline{{"true", Command{tools.truth, {}, dir, 0}, {}, {}},
                    targeted ? kTrueTarget : 0};
  };
  // A count as a DOS batch file would see it, the programs' exit statuses.
  auto capped = [](std::uint32_t n) {
    return static_cast<int>(std::min<std::uint32_t>(n, 255));
  };

  // Ratios against reading the input are targets at the largest size only:
  // on a smaller input both sides are mostly the cost of starting a process.
  std::vector<Case> cases;
  auto each_set = [&](auto add) {
    for (const DataSet& set : kDataSets) {
      add(set, data / set.dir, &set == std::end(kDataSets) - 1);
    }
  };
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({"basefix", count_of(set.messages, "headers"), set.messages, "a header",
                     program("basefix", {}, dir, 1),
                     {Baseline{{"the least-work C rebuild", Command{rebuild, {}, dir, 0}, {}, {}},
                               largest ? kRebuildTarget : 0}}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({"roster", count_of(set.users, "users"), set.users, "a user",
                     program("roster", {}, dir, capped(set.users)),
                     {cat(dir, "USERS.BBS", largest ? kCatTarget : 0)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({std::string("roster ") + kNoMatchPattern, count_of(set.users, "users"),
                     set.users, "a user", program("roster", {kNoMatchPattern}, dir, 0),
                     {cat(dir, "USERS.BBS", largest ? kCatNoMatchTarget : 0)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    const std::uint32_t mail = reader_mail(set.messages);
    const Command preads{
        preadloop, {"MSGHDR.BBS", std::to_string(set.messages)}, dir, 0};
    cases.push_back(
        {std::string("postscan ") + kReaderName,
         count_of(set.messages, "headers, ") + grouped(mail) + " new", set.messages, "a header",
         program("postscan", {kReaderArgs[0], kReaderArgs[1]}, dir, capped(mail)),
         {Baseline{{count_of(set.messages, "preads of 187 bytes"), preads, {}, {}},
                   largest ? kPreadTarget : 0}}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool) {
    cases.push_back({"cfgsync", count_of(set.areas, "areas"), set.areas, "an area",
                     program("cfgsync", {}, dir, 1), {idle(dir, true)}});
  });
  // A new menu file, as a conversion makes one; and the same over the file
  // the run before made, which the open cuts to nothing: on ext4 that
  // costs a forced write-back at the close (its guard for files rewritten
  // after a truncation), about a millisecond here, which the program does
  // not choose and no target covers.
  for (const bool fresh : {true, false}) {
    for (const MenuFile& menu : kMenus) {
      const fs::path dir = data / kFull.dir;
      Subject converter = program("menuconv", {menu.old_name, menu.new_name}, dir, 1);
      if (fresh) converter.command.fresh = menu.new_name;
      cases.push_back({fresh ? "menuconv" : "menuconv over its last output",
                       count_of(menu.records, "records"), menu.records, "a record",
                       std::move(converter), {idle(dir, fresh && menu.timed)},
                       fresh ? " (a new file)" : " (over the last run's file)"});
    }
  }
  return cases;
}

// What the file holds from its line "## Earlier figures" on, or nothing.
std::string kept_part(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::string kept;
  bool keeping = false;
  while (std::getline(in, line)) {
    keeping = keeping || line == kEarlierHeading;
    if (keeping) kept += line + "\n";
  }
  return kept;
}

int run(int argc, char** argv) {
  if (argc < 5 || argc > 7) {
    std::cerr << "usage: bench_run PROGRAMS BASELINES DATA RESULTS "
                 "[RUNS [REVISION]]\n";
    return 2;
  }
  const int runs = argc >= 6 ? std::atoi(argv[5]) : kDefaultRuns;
  const std::string revision = argc == 7 ? argv[6] : "";
  if (runs < 1) {
    std::cerr << "bench_run: RUNS must be a positive number\n";
    return 2;
  }
  const Tools tools{on_path("cat"), on_path("true"), on_path("valgrind")};
  for (const auto& [name, path] :
       {std::pair{"cat", tools.cat}, {"true", tools.truth}, {"valgrind", tools.valgrind}}) {
    if (path.empty()) {
      std::cerr << "bench_run: no " << name << " on PATH\n";
      return 2;
    }
  }
  // Absolute, since each child changes into its data directory first.
  std::vector<Case> cases = make_cases(fs::absolute(argv[1]), fs::absolute(argv[2]),
                                       fs::absolute(argv[3]), tools);
  for (const Case& c : cases) {
    std::vector<const Subject*> all{&c.subject};
    for (const Baseline& b : c.baselines) all.push_back(&b.subject);
    for (const Subject* s : all) {
      if (access(s->command.exe.c_str(), X_OK) != 0) {
        std::cerr << "bench_run: " << s->command.exe.string() << " is missing\n";
        return 2;
      }
    }
  }

  const std::string load_before = load_average();
  for (Case& c : cases) {
    std::cerr << "bench: " << command_line(c.subject) << " (" << c.input << ")\n";
    measure(c, runs);
    c.subject.instructions = count_instructions(tools.valgrind, c.subject.command);
    for (Baseline& b : c.baselines) {
      b.subject.instructions = count_instructions(tools.valgrind, b.subject.command);
    }
  }
  const Tables tables = tabulate(cases);

  std::ostringstream report;
  report
      << "# Benchmark results\n\n"
      << "Run of " << utc_now()
      << (revision.empty() ? "" : " at revision " + revision) << " on "
      << sysconf(_SC_NPROCESSORS_ONLN)
      << " cores (" << cpu_model() << "), " << kernel()
      << "; load average before the run " << load_before << ".\n\n"
      << "Each command ran " << kWarmups << " times to warm up, then " << runs
      << " times, taking turns with its baseline. The medians are of a whole "
         "process from start to exit: the processor time it took, user and "
         "system, as the kernel counts it, its wall time and its peak resident "
         "set. A ratio is the median of the ratios of each run to the "
         "baseline's run beside it, and the targets are judged on processor "
         "time: on this shared machine a process also waits for a processor, "
         "which the wall time counts and the program does not cause. Output "
         "went to /dev/null, and every file "
         "was in the page cache. Ratios against reading the input are targets "
         "at the largest size only; on a smaller input both sides are mostly "
         "the cost of starting a process. cfgsync updates the CONFIG.BBS it "
         "created in its first warm-up. The processes ran with address-space "
         "randomisation off, so that their peak resident sets are the same on "
         "every run; the kernel counts them in steps of 128 KiB.\n\n"
         "Baselines: `cat` and `true` are the system's; the pread loop reads "
         "header n at byte (n - 1) x 187 for every n, one call each; the "
         "least-work C rebuild writes the same MSGIDX.BBS and MSGINFO.BBS "
         "as basefix straight on the system calls, checking nothing.\n\n"
         "menuconv's timed runs convert into a new file, removed before each "
         "run; the untargeted rows below them write over the last run's file.\n\n"
         "Instructions are counted by valgrind's callgrind, once per command: "
         "they do not vary with the machine's load as the times do.\n\n"
      << tables.text << "\n"
      << (tables.all_met ? "Every target met.\n"
                         : "Not every target met: see the rows marked.\n");
  std::cout << report.str();
  const std::string kept = kept_part(argv[4]);
  std::ofstream results(argv[4], std::ios::binary | std::ios::trunc);
  results << report.str() << (kept.empty() ? "" : "\n") << kept;
  results.close();
  if (!results) {
    std::cerr << "bench_run: cannot write " << argv[4] << "\n";
    return 2;
  }
  return tables.all_met ? 0 : 1;
}

}  // namespace
}  // namespace wm::bench

int main(int argc, char** argv) { return wm::bench::run(argc, argv); }
