// The runs of the benchmark's commands, each a child process.
#include "bench/measure.h"

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace wm::bench {
namespace {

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
  const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  const auto in_ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return {ms, in_ms(usage.ru_utime) + in_ms(usage.ru_stime), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

template <class T, class Field>
T median_of(const Subject& s, Field field) {
  std::vector<T> values;
  for (const Sample& x : s.samples) values.push_back(x.*field);
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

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

double median_ms(const Subject& s) { return median_of<double>(s, &Sample::ms); }
double median_cpu_ms(const Subject& s) { return median_of<double>(s, &Sample::cpu_ms); }
long peak_rss(const Subject& s) { return median_of<long>(s, &Sample::rss_kib); }

double median_ratio(const Subject& program, const Subject& baseline, double Sample::*field) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < program.samples.size() && i < baseline.samples.size(); ++i) {
    ratios.push_back(program.samples[i].*field / baseline.samples[i].*field);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

int status_of(const Subject& s) {
  const int status = s.samples.front().status;
  for (const Sample& x : s.samples) {
    if (x.status != status) return -2;
  }
  return status;
}

bool status_ok(const Subject& s) { return status_of(s) == s.command.expected_status; }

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

}  // namespace wm::bench
