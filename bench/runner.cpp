// Times the five programs on the benchmark data sets against baselines
// measured in the same run, prints the table and writes it to a Markdown
// file.
//
// usage: bench_run PROGRAMS BASELINES DATA RESULTS [RUNS [REVISION]]
//   PROGRAMS   directory of the built programs (basefix, postscan, ...)
//   BASELINES  directory of bench_seqread, bench_preadloop, bench_nothing
//   DATA       directory the generator wrote, basefix already run in it
//   RESULTS    Markdown file to write
//   RUNS       timed runs of each command (default 21), after 3 warm-ups
//   REVISION   what was measured, for the report (a git revision)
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
#include <sstream>
#include <string>
#include <vector>

#include "bench/datasets.h"

namespace wm::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kWarmups = 3;
constexpr int kDefaultRuns = 21;
constexpr long kRssLimitKiB = 4 * 1024;
// The kernel adds each CPU's count of resident pages into a process's total
// in batches of 32 pages, so a peak is seen only to within 128 KiB. From the
// middle size to the largest, where every stream buffer is already full, a
// flat program's peak stays put or moves by that one step; one that kept
// 4 bytes for each of the 32,767 further records would move by two.
constexpr long kFlatSlackKiB = 128;

constexpr double kSeqReadTarget = 2.0;
constexpr double kPreadTarget = 1.3;
constexpr double kNothingTarget = 3.0;

struct Command {
  fs::path exe;
  std::vector<std::string> args;
  fs::path dir;
  int expected_status;
};

struct Sample {
  double ms;
  long rss_kib;
  int status;  // -1 when the process did not exit normally
};

// A program, or a baseline, and every sample taken of it.
struct Subject {
  std::string label;
  Command command;
  std::vector<Sample> samples;
};

struct Baseline {
  Subject subject;
  double target;  // the ratio the program must stay within; 0: none
};

struct Case {
  std::string group;  // one program's runs on inputs of growing size
  std::string input;
  Subject subject;
  std::vector<Baseline> baselines;
};

// Runs `c` once as a child process with its standard streams on /dev/null.
Sample run_once(const Command& c) {
  std::vector<char*> argv;
  std::string exe = c.exe.string();
  argv.push_back(exe.data());
  std::vector<std::string> args = c.args;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string dir = c.dir.string();

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  // fork, not vfork or posix_spawn: the kernel counts the peak RSS of the
  // image that exec replaces into the child's figure, and a forked child's
  // image is only the runner's few private pages, a vforked one the whole
  // runner.
  const pid_t pid = fork();
  if (pid < 0) return {0, 0, -1};
  if (pid == 0) {
    // With its mappings at random places a process touches a different
    // number of pages on each run, and its peak RSS wanders by 150 KiB;
    // at fixed places it is the same on every run.
    personality(ADDR_NO_RANDOMIZE);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {0, 0, -1};
  timespec end;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 +
                    (end.tv_nsec - start.tv_nsec) / 1e6;
  return {ms, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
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
long peak_rss(const Subject& s) { return median_of<long>(s, &Sample::rss_kib); }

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

std::string grouped(long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string fixed(double v, int places) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", places, v);
  return text;
}

std::string kib(long n) { return grouped(n) + " KiB"; }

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

struct Tables {
  std::string text;
  bool all_met = true;
};

Tables tabulate(const std::vector<Case>& cases) {
  Tables t;
  std::ostringstream out;
  out << "| program | input | exit | median | peak RSS | baseline | "
         "baseline median | ratio | target | |\n"
      << "|---|---|---|---:|---:|---|---:|---:|---:|---|\n";
  for (const Case& c : cases) {
    const double ms = median_ms(c.subject);
    bool first = true;
    for (const Baseline& b : c.baselines) {
      const double base = median_ms(b.subject);
      // Judged as printed, to two places: run-to-run noise is larger than
      // the places dropped, and a row must not read 2.00× and "MISSED".
      const double ratio = std::round(ms / base * 100) / 100;
      std::string verdict;
      if (!status_ok(c.subject) || !status_ok(b.subject)) {
        verdict = "bad exit status";
      } else if (b.target > 0) {
        verdict = ratio <= b.target ? "met" : "MISSED";
      }
      if (!verdict.empty() && verdict != "met") t.all_met = false;
      if (first) {
        out << "| `" << command_line(c.subject) << "` | " << c.input << " | "
            << status_cell(c.subject) << " | " << fixed(ms, 2) << " ms | "
            << kib(peak_rss(c.subject)) << " | ";
      } else {
        out << "| | | | | | ";
      }
      out << b.subject.label;
      if (!status_ok(b.subject)) out << " (exit " << status_cell(b.subject) << ")";
      out << " | " << fixed(base, 2) << " ms | " << fixed(ratio, 2) << "× | "
          << (b.target > 0 ? "≤ " + fixed(b.target, 1) + "×" : "—") << " | "
          << verdict << " |\n";
      first = false;
    }
  }

  // Peak memory of each program over the sizes of its input, smallest first.
  out << "\n| program | peak RSS by input size | growth, middle to largest | "
         "target | |\n"
      << "|---|---|---:|---|---|\n";
  std::vector<std::string> groups;
  for (const Case& c : cases) {
    if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) {
      groups.push_back(c.group);
    }
  }
  for (const std::string& g : groups) {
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
    out << "| `" << g << "` | " << sizes << " | " << (growth >= 0 ? "+" : "")
        << kib(growth) << " | ≤ 4 MiB; growth ≤ " << kFlatSlackKiB << " KiB | "
        << (met ? "met" : "MISSED") << " |\n";
  }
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

std::vector<Case> make_cases(const fs::path& programs,
                             const fs::path& baselines, const fs::path& data) {
  const fs::path seqread = baselines / "bench_seqread";
  const fs::path preadloop = baselines / "bench_preadloop";
  const fs::path nothing = baselines / "bench_nothing";
  auto program = [&](const char* name, std::vector<std::string> args,
                     const fs::path& dir, int status) {
    return Subject{name, Command{programs / name, std::move(args), dir, status},
                   {}};
  };
  auto seq = [&](const fs::path& dir, const char* file, bool targeted) {
    return Baseline{{std::string("one sequential read of ") + file,
                     Command{seqread, {file}, dir, 0}, {}},
                    targeted ? kSeqReadTarget : 0};
  };
  auto idle = [&](const fs::path& dir, bool targeted) {
    return Baseline{
        {"a program that does nothing", Command{nothing, {}, dir, 0}, {}},
        targeted ? kNothingTarget : 0};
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
    cases.push_back({"basefix", count_of(set.messages, "headers"),
                     program("basefix", {}, dir, 1),
                     {seq(dir, "MSGHDR.BBS", largest)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({"roster", count_of(set.users, "users"),
                     program("roster", {}, dir, capped(set.users)),
                     {seq(dir, "USERS.BBS", largest)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({std::string("roster ") + kNoMatchPattern,
                     count_of(set.users, "users"),
                     program("roster", {kNoMatchPattern}, dir, 0),
                     {seq(dir, "USERS.BBS", largest)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    const std::uint32_t mail = reader_mail(set.messages);
    const Command preads{
        preadloop, {"MSGHDR.BBS", std::to_string(set.messages)}, dir, 0};
    cases.push_back(
        {std::string("postscan ") + kReaderName,
         count_of(set.messages, "headers, ") + grouped(mail) + " new",
         program("postscan", {kReaderArgs[0], kReaderArgs[1]}, dir,
                 capped(mail)),
         {Baseline{{count_of(set.messages, "preads of 187 bytes"), preads, {}},
                   largest ? kPreadTarget : 0},
          seq(dir, "MSGHDR.BBS", false)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool) {
    cases.push_back({"cfgsync", count_of(set.areas, "areas"),
                     program("cfgsync", {}, dir, 1), {idle(dir, true)}});
  });
  for (const MenuFile& menu : kMenus) {
    const fs::path dir = data / kFull.dir;
    cases.push_back({"menuconv", count_of(menu.records, "records"),
                     program("menuconv", {menu.old_name, menu.new_name}, dir, 1),
                     {idle(dir, menu.timed)}});
  }
  return cases;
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
  // Absolute, since each child changes into its data directory first.
  std::vector<Case> cases = make_cases(
      fs::absolute(argv[1]), fs::absolute(argv[2]), fs::absolute(argv[3]));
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
    std::cerr << "bench: " << command_line(c.subject) << " (" << c.input
              << ")\n";
    measure(c, runs);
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
      << " times, taking turns with its baselines. The figures are medians "
         "over those runs: the wall time of a whole process from start to "
         "exit, and its peak resident set. Output went to /dev/null, and "
         "every file was in the page cache. Ratios against reading the input "
         "are targets at the largest size only; on a smaller input both sides "
         "are mostly the cost of starting a process. cfgsync updates the "
         "CONFIG.BBS it created in its first warm-up. The processes ran with "
         "address-space randomisation off, so that their peak resident sets "
         "are the same on every run; the kernel counts them in steps of "
         "128 KiB.\n\n"
         "Baselines: a sequential read is one pass over the file in 256 KiB "
         "read() calls; the pread loop reads header n at byte (n - 1) x 187 "
         "for every n, one call each; the program that does nothing is a "
         "main() that returns at once and loads no C++ runtime.\n\n"
      << tables.text << "\n"
      << (tables.all_met ? "Every target met.\n"
                         : "Not every target met: see the rows marked.\n");
  std::cout << report.str();
  std::ofstream results(argv[4], std::ios::binary | std::ios::trunc);
  results << report.str();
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
