/*
 * Records one program run as a folder of files: the data directory before and after, the
 * arguments, the output and the conditions of the run. begin_recording() picks the folder and
 * takes the first snapshot, so it comes before the run; end_recording() takes its result and adds
 * the rest once the run is over. Without a root folder in the environment nothing is recorded.
 */
#include "tests/support/run_recording.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>

namespace wm::test {

namespace fs = std::filesystem;

namespace {

// Files larger than this are recorded only when all their bytes are zero
// (the sparse files of the size limits), by their size alone.
constexpr std::uintmax_t kCopiedMax = 1 << 20;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool all_zero(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  char buf[65536];
  // The last read usually comes up short and fails the stream, so gcount() is asked too, or the
  // tail would go unchecked: 70000 bytes come as 65536 and then 4464.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    if (std::any_of(buf, buf + f.gcount(), [](char c) { return c != 0; })) return false;
  }
  return true;
}

// The entries of `dir`, one line each in `listing` ("KIND MODE LINKS SIZE
// NAME": F a regular file, copied into `copies`; Z a large file of zeros,
// not copied; B a large file of other bytes; D, L, P, S, O a directory,
// link, FIFO, socket, other), sorted by name.
void snapshot(const fs::path& dir, const fs::path& copies, const fs::path& listing) {
  fs::create_directories(copies);
  std::vector<std::pair<std::string, std::string>> lines;  // name, line
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    struct stat st;
    // lstat() does not follow a link, so a link is listed as itself, even one that leads nowhere.
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    char kind = 'O';
    if (S_ISREG(st.st_mode)) {
      kind = 'F';
      // A file of exactly 1048576 bytes is still copied.
      if (static_cast<std::uintmax_t>(st.st_size) > kCopiedMax) {
        kind = all_zero(e.path()) ? 'Z' : 'B';
      } else {
        // Throws when the target exists, so `copies` must not already hold the name.
        fs::copy_file(e.path(), copies / name);
      }
    } else if (S_ISDIR(st.st_mode)) {
      kind = 'D';
    } else if (S_ISLNK(st.st_mode)) {
      kind = 'L';
    } else if (S_ISFIFO(st.st_mode)) {
      kind = 'P';
    } else if (S_ISSOCK(st.st_mode)) {
      kind = 'S';
    }
    char mode[8];
    // The mask drops the file type and keeps the permission, set-ID and sticky bits, as in 0644 or
    // 1777.
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    lines.emplace_back(name, std::string(1, kind) + ' ' + mode + ' ' + std::to_string(st.st_nlink) +
                                 ' ' + std::to_string(st.st_size) + ' ' + name);
  }
  // A directory is iterated in no particular order; sorting lets two listings be compared line by
  // line.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const auto& l : lines) text += l.second + '\n';
  write_file(listing, text);
}

// The words case.txt uses for the streams. With no default in the switch, a compiler can warn of a
// value that has no word yet.
const char* stream_name(Stream s) {
  switch (s) {
    case Stream::kCaptured: return "captured";
    case Stream::kClosed: return "closed";
    case Stream::kDevFull: return "devfull";
    case Stream::kBrokenPipe: return "brokenpipe";
    case Stream::kNonBlockingPipe: return "nonblocking";
    case Stream::kTerminal: return "terminal";
    case Stream::kFile: return "file";
  }
  return "?";
}

}  // namespace

std::optional<Recording> begin_recording(const DataDir& dir) {
  const char* root = std::getenv(kRecordVariable);
  if (root == nullptr || *root == '\0') return std::nullopt;
  static std::atomic<int> count{0};
  Recording r;
  // The process id keeps test processes that share a root apart, and the atomic counter keeps runs
  // within one process apart, threads included: process 4312 makes 4312-1, then 4312-2.
  r.folder = fs::path(root) / (std::to_string(::getpid()) + "-" + std::to_string(++count));
  fs::create_directories(r.folder);
  snapshot(dir.path(), r.folder / "before", r.folder / "before.txt");
  return r;
}

void end_recording(const Recording& recording, const std::string& program,
                   const std::vector<std::string>& args, const RunOptions& options,
                   const RunResult& result, const DataDir& dir) {
  snapshot(dir.path(), recording.folder / "after", recording.folder / "after.txt");
  std::string joined;
  // A zero byte ends each argument, as none can contain one, so empty arguments and those with
  // spaces or newlines stay distinct.
  for (const auto& a : args) joined += a + '\0';
  write_file(recording.folder / "args", joined);
  write_file(recording.folder / "out", result.out);
  write_file(recording.folder / "err", result.err);
  // The snapshots list what the directory holds, not the directory itself, so its own mode is read
  // here for the dirmode line.
  struct stat st {};
  ::stat(dir.path().c_str(), &st);
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  std::string meta;
  meta += "program " + program + '\n';
  meta += "test " + recording_test_name() + '\n';
  meta += "status " + std::to_string(result.status) + '\n';
  meta += "signal " + std::to_string(result.signal) + '\n';
  meta += std::string("timed_out ") + (result.timed_out ? "1" : "0") + '\n';
  meta += std::string("who ") + (options.who == As::kNobody ? "nobody" : "self") + '\n';
  // The effective user of this process, whereas `who` is what the options asked for the program.
  meta += "root " + std::to_string(::geteuid() == 0 ? 1 : 0) + '\n';
  meta += std::string("in ") + stream_name(options.in) + '\n';
  meta += std::string("out ") + stream_name(options.out) + '\n';
  meta += std::string("err ") + stream_name(options.err) + '\n';
  // Only the number of variables is kept, not their names or values.
  meta += "env " + std::to_string(options.env.size()) + '\n';
  meta += "fsize " + std::to_string(options.file_size_limit) + '\n';
  meta += std::string("wrapper ") + (std::getenv("WENDMARK_TEST_WRAPPER") != nullptr ? "1" : "0") +
          '\n';
  meta += std::string("dirmode ") + mode + '\n';
  write_file(recording.folder / "case.txt", meta);
}

}  // namespace wm::test
