// Times the five programs on the benchmark data sets against baselines
// measured in the same run, counts the instructions of each under
// callgrind, prints the tables and writes them to a Markdown file.
//
// usage: bench_run PROGRAMS BASELINES DATA RESULTS [RUNS [REVISION]]
//   PROGRAMS   directory of the built programs (basefix, postscan, ...)
//   BASELINES  directory of bench_preadloop, bench_rebuild, bench_cfgsync,
//              bench_menuconv (and each _dynamic), bench_empty and
//              bench_empty_static
//   DATA       directory the generator wrote, basefix already run in it
//   RESULTS    Markdown file to write; from its line "## Earlier figures"
//              on it is kept as it stands
//   RUNS       timed runs of each command (default 41), after 3 warm-ups
//   REVISION   what was measured, for the report (a git revision)
//
// cat and true are the ones on PATH, valgrind too. WENDMARK_BENCH_EARLIER,
// when set, is the directory of an earlier build of the programs, timed
// beside them (add_earlier).
//
// Exit status: 0 when every target is met, 1 when one is missed or a command
// ended with a status other than its own, 2 when the runs could not be made.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/datasets.h"
#include "bench/measure.h"
#include "bench/tables.h"

namespace wm::bench {
namespace {

constexpr int kDefaultRuns = 41;

constexpr double kCatTarget = 1.2;
constexpr double kCatNoMatchTarget = 1.3;
constexpr double kRebuildTarget = 1.0;
constexpr double kPreadTarget = 1.1;
// cfgsync and menuconv against static C programs making only their calls.
constexpr double kLeastWorkTarget = 1.15;

constexpr char kEarlierHeading[] = "## Earlier figures";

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

std::string count_of(std::uint32_t n, const char* what) { return grouped(n) + " " + what; }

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
  auto program = [&](const char* name, std::vector<std::string> args, const fs::path& dir,
                     int status) {
    return Subject{name, Command{programs / name, std::move(args), dir, status}, {}, {}};
  };
  auto cat = [&](const fs::path& dir, const char* file, double target) {
    return Baseline{{std::string("cat ") + file, Command{tools.cat, {file}, dir, 0}, {}, {}},
                    target};
  };
  // Untargeted: what starting a process of the system's costs, for scale.
  auto idle = [&](const fs::path& dir) {
    return Baseline{{"true", Command{tools.truth, {}, dir, 0}, {}, {}}, 0};
  };
  auto least_work = [&](const char* name, std::vector<std::string> args, const fs::path& dir,
                        bool targeted) {
    return Baseline{{std::string("the least-work static C ") + name,
                     Command{baselines / (std::string("bench_") + name), std::move(args), dir, 0},
                     {},
                     {}},
                    targeted ? kLeastWorkTarget : 0};
  };
  // Untargeted: the same linked dynamically, like the programs.
  auto least_work_dynamic = [&](const char* name, std::vector<std::string> args,
                                const fs::path& dir) {
    return Baseline{
        {std::string("the least-work C ") + name + ", linked dynamically",
         Command{baselines / (std::string("bench_") + name + "_dynamic"), std::move(args), dir, 0},
         {},
         {}},
        0};
  };
  // A count as a DOS batch file would see it, the programs' exit statuses.
  auto capped = [](std::uint32_t n) { return static_cast<int>(std::min<std::uint32_t>(n, 255)); };

  // Ratios against reading the input are targets at the largest size only:
  // on a smaller input both sides are mostly the cost of starting a process.
  std::vector<Case> cases;
  auto each_set = [&](auto add) {
    for (const DataSet& set : kDataSets) {
      add(set, data / set.dir, &set == std::end(kDataSets) - 1);
    }
  };
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({"basefix",
                     count_of(set.messages, "headers"),
                     set.messages,
                     "a header",
                     program("basefix", {}, dir, 1),
                     {Baseline{{"the least-work C rebuild", Command{rebuild, {}, dir, 0}, {}, {}},
                               largest ? kRebuildTarget : 0}}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({"roster",
                     count_of(set.users, "users"),
                     set.users,
                     "a user",
                     program("roster", {}, dir, capped(set.users)),
                     {cat(dir, "USERS.BBS", largest ? kCatTarget : 0)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    cases.push_back({std::string("roster ") + kNoMatchPattern,
                     count_of(set.users, "users"),
                     set.users,
                     "a user",
                     program("roster", {kNoMatchPattern}, dir, 0),
                     {cat(dir, "USERS.BBS", largest ? kCatNoMatchTarget : 0)}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool largest) {
    const std::uint32_t mail = reader_mail(set.messages);
    const Command preads{preadloop, {"MSGHDR.BBS", std::to_string(set.messages)}, dir, 0};
    cases.push_back({std::string("postscan ") + kReaderName,
                     count_of(set.messages, "headers, ") + grouped(mail) + " new",
                     set.messages,
                     "a header",
                     program("postscan", {kReaderArgs[0], kReaderArgs[1]}, dir, capped(mail)),
                     {Baseline{{count_of(set.messages, "preads of 187 bytes"), preads, {}, {}},
                               largest ? kPreadTarget : 0}}});
  });
  each_set([&](const DataSet& set, const fs::path& dir, bool) {
    cases.push_back({"cfgsync",
                     count_of(set.areas, "areas"),
                     set.areas,
                     "an area",
                     program("cfgsync", {}, dir, 1),
                     {least_work("cfgsync", {}, dir, true), least_work_dynamic("cfgsync", {}, dir),
                      idle(dir)}});
  });
  // What the dynamic link costs a process that does nothing else: the
  // five programs are linked so, the least-work programs statically.
  cases.push_back({"an empty C program",
                   "nothing",
                   0,
                   "",
                   Subject{"", Command{baselines / "bench_empty", {}, data / kFull.dir, 0}, {}, {}},
                   {Baseline{{"the same, linked statically",
                              Command{baselines / "bench_empty_static", {}, data / kFull.dir, 0},
                              {},
                              {}},
                             0}}});
  // A new menu file, as a conversion makes one; and the same over the file
  // the run before made, which the open cuts to nothing: on ext4 that
  // costs a forced write-back at the close (its guard for files rewritten
  // after a truncation), about a millisecond here, which the program does
  // not choose and no target covers. The least-work program makes a new
  // file too, under the same name; over an old one it would cut it to
  // nothing and pay that write-back, so those rows have `true` alone.
  for (const bool fresh : {true, false}) {
    for (const MenuFile& menu : kMenus) {
      const fs::path dir = data / kFull.dir;
      Subject converter = program("menuconv", {menu.old_name, menu.new_name}, dir, 1);
      std::vector<Baseline> against;
      if (fresh) {
        converter.command.fresh = menu.new_name;
        against.push_back(least_work("menuconv", {menu.old_name, menu.new_name}, dir, menu.timed));
        against.back().subject.command.fresh = menu.new_name;
        against.push_back(least_work_dynamic("menuconv", {menu.old_name, menu.new_name}, dir));
        against.back().subject.command.fresh = menu.new_name;
      }
      against.push_back(idle(dir));
      cases.push_back({fresh ? "menuconv" : "menuconv over its last output",
                       count_of(menu.records, "records"), menu.records, "a record",
                       std::move(converter), std::move(against),
                       fresh ? " (a new file)" : " (over the last run's file)"});
    }
  }
  return cases;
}

// With an earlier build of the programs to compare with, each case gets it
// as one more untargeted baseline, run on the same input in turn with the
// program: a change too small for the load's drift from one run of the
// benchmark to the next shows in that ratio.
void add_earlier(std::vector<Case>& cases, const fs::path& earlier) {
  for (Case& c : cases) {
    // The empty C program is a baseline's own.
    if (c.subject.command.exe.filename().string().starts_with("bench_")) continue;
    Command then = c.subject.command;
    then.exe = earlier / then.exe.filename();
    c.baselines.push_back({{"the earlier build", std::move(then), {}, {}}, 0});
  }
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
  std::vector<Case> cases =
      make_cases(fs::absolute(argv[1]), fs::absolute(argv[2]), fs::absolute(argv[3]), tools);
  const char* earlier_dir = std::getenv("WENDMARK_BENCH_EARLIER");
  const std::string earlier = earlier_dir != nullptr ? earlier_dir : "";
  if (!earlier.empty()) add_earlier(cases, fs::absolute(earlier));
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
  report << "# Benchmark results\n\n"
         << "Run of " << utc_now() << (revision.empty() ? "" : " at revision " + revision) << " on "
         << sysconf(_SC_NPROCESSORS_ONLN) << " cores (" << cpu_model() << "), " << kernel()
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
            "the cost of starting a process. cfgsync updates a CONFIG.BBS made "
            "before the runs. The processes ran with address-space "
            "randomisation off, so that their peak resident sets are the same on "
            "every run; the kernel counts them in steps of 128 KiB.\n\n"
            "Baselines: `cat` and `true` are the system's; the pread loop reads "
            "header n at byte (n - 1) x 187 for every n, one call each; the "
            "least-work C rebuild writes the same MSGIDX.BBS and MSGINFO.BBS "
            "as basefix straight on the system calls, checking nothing. The "
            "least-work static C cfgsync and menuconv write the same files and "
            "standard output as those programs, straight on the system calls, "
            "checking nothing, linked statically: MESSAGES.RA read in one call "
            "and the board table written at byte 1911 in one; the menu read and "
            "the new menu written in blocks of 64 KiB; the same two linked "
            "dynamically, as the programs are, show what is left between a "
            "program and its least-work program once the link is the same. "
            "`true` is for scale "
            "alone: like the five programs it is linked dynamically. The empty "
            "C program, linked dynamically (as the five programs are) and "
            "statically, shows what the dynamic link costs.\n\n"
            "menuconv's timed runs convert into a new file, removed before each "
            "run; the untargeted rows below them write over the last run's file.\n\n"
            "Instructions are counted by valgrind's callgrind, once per command: "
            "they do not vary with the machine's load as the times do.\n\n"
         << (earlier.empty() ? ""
                             : "Each program also took turns with an earlier build of it, " +
                                   earlier + ", in the rows \"the earlier build\".\n\n")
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
