// The test support on POSIX systems: fork and exec, pipes read with poll,
// uid 65534 for runs that must meet file modes, FIFOs, and sh for commands.
#include "tests/support/command.h"
#include "tests/support/run_recording.h"
#include "tests/support/support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wm::test {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

using Clock = std::chrono::steady_clock;

// Reads both pipes (-1: none) to their end without letting either fill up.
// False when `deadline` passed first.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, Clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buf[65536];
  while (open_count > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// Whether process `pid` sleeps, by the state in /proc/PID/stat; true where
// there is no such file to tell.
bool asleep(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return true;
  // The state follows the command's name, which is in parentheses and may
  // hold any character.
  const auto name_end = stat.rfind(") ");
  return name_end != std::string::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'S';
}

// For Stream::kNonBlockingPipe: waits until the program has filled the pipe
// whose write end is `fd` and sleeps, which, with the rest of its output
// to come, is waiting for room after a write that met EAGAIN; or until it
// has ended, or `deadline`.
void wait_until_stalled(pid_t pid, int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, 0) == 0 && asleep(pid)) return;
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        ended.si_pid == pid) {
      return;
    }
    if (Clock::now() >= deadline) return;
    ::usleep(1000);
  }
}

// A pseudo-terminal's two ends, the terminal in raw mode: no "\n" becomes
// "\r\n" on its way.
struct Terminal {
  int master = -1;
  int slave = -1;
};

Terminal open_terminal() {
  Terminal t;
  t.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || ::grantpt(t.master) != 0 || ::unlockpt(t.master) != 0) fail("posix_openpt");
  const char* name = ::ptsname(t.master);
  if (name == nullptr || (t.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    fail("open the terminal");
  }
  termios mode;
  if (::tcgetattr(t.slave, &mode) != 0) fail("tcgetattr");
  ::cfmakeraw(&mode);
  if (::tcsetattr(t.slave, TCSANOW, &mode) != 0) fail("tcsetattr");
  return t;
}

// In the child: `fd` as `how` says, `pipe_end` being its pipe's write end
// (for kTerminal, the terminal; for kFile, the file).
bool set_stream(int fd, Stream how, int pipe_end) {
  switch (how) {
    case Stream::kTerminal:
    case Stream::kFile: return ::dup2(pipe_end, fd) == fd;
    case Stream::kNonBlockingPipe: {
      if (::dup2(pipe_end, fd) != fd) return false;
      const int fl = ::fcntl(fd, F_GETFL);
      return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
    }
    case Stream::kCaptured:
      if (fd == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        return null_in >= 0 && ::dup2(null_in, 0) == 0;
      }
      return ::dup2(pipe_end, fd) == fd;
    case Stream::kClosed: return ::close(fd) == 0 || errno == EBADF;
    case Stream::kDevFull: {
      const int full = ::open("/dev/full", fd == 0 ? O_RDONLY : O_WRONLY);
      return full >= 0 && ::dup2(full, fd) == fd;
    }
    case Stream::kBrokenPipe: {
      int ends[2];
      if (::pipe(ends) != 0) return false;
      ::close(ends[0]);
      // As from a shell: an ignored SIGPIPE would be inherited through exec.
      ::signal(SIGPIPE, SIG_DFL);
      return ::dup2(ends[1], fd) == fd && (ends[1] == fd || ::close(ends[1]) == 0);
    }
  }
  return false;
}

// One word for sh, whatever it holds.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

bool posix() { return true; }

bool as_root() { return ::geteuid() == 0; }

fs::path typed_path(const std::string& name) { return name; }

std::string path_text(const fs::path& path) { return path.string(); }

void set_env(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
  } else {
    ::unsetenv(name);
  }
}

std::string device_path() { return "/dev/full"; }

DataDir::DataDir()
    : DataDir([] {
        const char* tmp = std::getenv("TMPDIR");
        return fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
      }()) {}

DataDir::DataDir(const fs::path& parent) {
  std::string templ = (parent / "wendmark-test-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) fail("mkdtemp");
  root_ = templ;
  data_ = root_ / "data";
  scratch_ = root_ / "bin";
  fs::create_directory(data_);
  fs::create_directory(scratch_);
  // Whatever the umask: a data directory others may write is one the
  // programs hold to stricter rules.
  fs::permissions(data_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

void DataDir::make_fifo(const std::string& name) const {
  // Open to everyone whatever the umask, so a run as uid 65534 meets it too.
  const fs::path path = *this / name;
  if (::mkfifo(path.c_str(), 0666) != 0 || ::chmod(path.c_str(), 0666) != 0) {
    fail("mkfifo " + name);
  }
}

void DataDir::make_unreadable(const std::string& name) const {
  if (::chmod((*this / name).c_str(), 0) != 0) fail("chmod " + name);
}

void DataDir::open_to_nobody() const {
  ::chmod(root_.c_str(), 0755);
  ::chmod(scratch_.c_str(), 0755);
  ::chmod(data_.c_str(), 0777);
  for (const auto& e : fs::directory_iterator(data_)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Files a test made read-only stay so; the others become writable.
    if ((st.st_mode & S_IWUSR) != 0) ::chmod(e.path().c_str(), 0666);
  }
}

// POSIX has no share modes: a file open elsewhere opens here as well.
HeldOpen::HeldOpen(const DataDir&, const std::string& name) : handle_(-1) {
  throw std::runtime_error("hold " + name + " open: needs Windows (WENDMARK_SKIP_UNLESS_WINDOWS)");
}

HeldOpen::~HeldOpen() = default;

void DataDir::give_to_nobody(const std::string& name) const {
  if (::chown(data_.c_str(), kNobody, kNobody) != 0 ||
      ::lchown((*this / name).c_str(), kNobody, kNobody) != 0) {
    fail("chown " + name);
  }
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const DataDir& dir, const RunOptions& options) {
  fs::path exe = program(name);
  const bool drop = options.who == As::kNobody && as_root();
  if (drop) {
    // The build tree may sit below a directory uid 65534 cannot enter.
    const fs::path copy = dir.scratch() / name;
    fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    exe = copy;
    dir.open_to_nobody();
  }

  // Before the run, so that the record has the directory as the program
  // found it.
  const auto recording = begin_recording(dir);

  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) fail("pipe");
  // Standard output on a terminal or a file is read from, or goes to, that
  // in place of the pipe.
  if (options.out == Stream::kTerminal) {
    const Terminal t = open_terminal();
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    out_pipe[0] = t.master;
    out_pipe[1] = t.slave;
  } else if (options.out == Stream::kFile) {
    ::close(out_pipe[1]);
    out_pipe[1] = ::open(options.out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_pipe[1] < 0) fail("open " + options.out_file.string());
  }

  // A wrapper such as a memory checker runs the program: its words are
  // given in WENDMARK_TEST_WRAPPER, separated by blanks.
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("WENDMARK_TEST_WRAPPER")) {
    std::istringstream in(wrapper);
    for (std::string w; in >> w;) words.push_back(w);
  }
#ifdef WENDMARK_TEST_LAUNCHER
  // A cross build's programs start through qemu-user: no binfmt_misc here.
  std::istringstream launcher(WENDMARK_TEST_LAUNCHER);
  for (std::string w; launcher >> w;) words.push_back(w);
#endif
  words.push_back(exe.string());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    if (!set_stream(0, options.in, -1) || !set_stream(1, options.out, out_pipe[1]) ||
        !set_stream(2, options.err, err_pipe[1]) || ::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    // Only the streams asked for stay open: a pipe end left over would be
    // a standard stream's place taken.
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      if (fd > 2) ::close(fd);
    }
    const rlimit size_limit{options.file_size_limit, options.file_size_limit};
    if (options.file_size_limit != 0 && ::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) ::_exit(127);
    if (drop &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(127);
    }
    // A sanitizer report must never pass for one of the programs' statuses.
    ::setenv("ASAN_OPTIONS", "exitcode=86", 0);
    ::setenv("UBSAN_OPTIONS", "exitcode=87:print_stacktrace=1", 0);
    for (const auto& [var, value] : options.env) ::setenv(var.c_str(), value.c_str(), 1);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Kept open a while for a non-blocking pipe, to see it fill (below).
  if (options.out != Stream::kNonBlockingPipe) ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  const auto captured = [](Stream s, int fd) {
    if (s == Stream::kCaptured || s == Stream::kNonBlockingPipe || s == Stream::kTerminal) {
      return fd;
    }
    ::close(fd);
    return -1;
  };
  RunResult r;
  const auto deadline = Clock::now() + std::chrono::seconds(options.timeout_seconds);
  if (options.out == Stream::kNonBlockingPipe) {
    wait_until_stalled(pid, out_pipe[1], deadline);
    ::close(out_pipe[1]);
  }
  const bool drained = drain(captured(options.out, out_pipe[0]), captured(options.err, err_pipe[0]),
                             r.out, r.err, deadline);
  int wstatus = 0;
  // The pipes may close before the program ends; the deadline holds for
  // its end too.
  for (;;) {
    const pid_t done = drained ? ::waitpid(pid, &wstatus, WNOHANG) : 0;
    if (done == pid) break;
    if (done < 0 && errno != EINTR) fail("waitpid");
    if (!drained || Clock::now() >= deadline) {
      r.timed_out = true;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    ::usleep(1000);
  }
  if (WIFEXITED(wstatus)) {
    r.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    r.signal = WTERMSIG(wstatus);
  }
  if (recording) end_recording(*recording, name, args, options, r, dir);
  return r;
}

CommandResult run_command(const std::vector<std::string>& words, const std::filesystem::path& dir) {
  std::string line = "cd " + quoted(dir.string()) + " && exec";
  for (const auto& w : words) line += " " + quoted(w);
  line += " </dev/null 2>&1";
  CommandResult r;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) r.output.append(buf, n);
  const int wstatus = ::pclose(pipe);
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
