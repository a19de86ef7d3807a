#include "tests/fuzz/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "common/file.h"
#include "common/output.h"
#include "tests/support/platforms.h"

namespace wm::fuzz {

namespace fs = std::filesystem;

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower_name(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// "MSGHDR.BBS" -> "Msghdr.Bbs": differs from the upper- and the lower-case
// name alike.
std::string mixed_name(std::string_view s) {
  std::string out;
  bool first = true;
  for (const char c : s) {
    out += first ? upper(c) : lower(c);
    first = c == '.';
  }
  return out;
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

// Made once per process, and on a memory file system where there is one:
// every input makes and removes a directory and its files, which costs
// several times as much on a disk.
class BaseDir {
 public:
  BaseDir() {
    std::string root = "/dev/shm";
    if (!fs::is_directory(root) || ::access(root.c_str(), W_OK | X_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string templ = root + "/wendmark-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp in " + root);
    path_ = templ;
  }
  BaseDir(const BaseDir&) = delete;
  BaseDir& operator=(const BaseDir&) = delete;
  ~BaseDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& base_dir() {
  static const BaseDir base;
  return base.path();
}

// A fresh directory, made the current one for the life of the object, and
// removed with everything in it afterwards.
class Sandbox {
 public:
  Sandbox() : before_(fs::current_path()) {
    std::string templ = (base_dir() / "run-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = templ;
    fs::current_path(dir_);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox() {
    std::error_code ec;
    fs::current_path(before_, ec);
    fs::remove_all(dir_, ec);
  }

  // Second names last, so that what they name is there.
  void place(const std::vector<Slot>& slots) const {
    for (const Slot& s : slots) {
      if (s.kind != Kind::kSecondName) place(s, nullptr);
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const Slot& s = slots[i];
      if (s.kind != Kind::kSecondName) continue;
      place(s, slots.size() > 1 ? &slots[(i + 1 + s.other % (slots.size() - 1)) % slots.size()] : nullptr);
    }
  }

  Snapshot snapshot() const {
    Snapshot snap;
    for (const auto& e : fs::directory_iterator(dir_)) snap[e.path().filename().string()] = entry(e.path());
    return snap;
  }

 private:
  void place(const Slot& slot, const Slot* other) const {
    const fs::path path = dir_ / slot.placed();
    switch (slot.kind) {
      case Kind::kAbsent:
        break;
      case Kind::kFile:
      case Kind::kReadOnly:
        write_file(path, slot.bytes);
        if (slot.kind == Kind::kReadOnly) ::chmod(path.c_str(), 0444);
        break;
      case Kind::kDirectory:
        fs::create_directory(path);
        break;
      case Kind::kDevFull:
        fs::create_symlink("/dev/full", path);
        break;
      case Kind::kDevZero:
        fs::create_symlink("/dev/zero", path);
        break;
      case Kind::kFifo:
        if (::mkfifo(path.c_str(), 0666) != 0 || ::chmod(path.c_str(), 0666) != 0) {
          throw std::runtime_error("mkfifo " + path.string());
        }
        break;
      case Kind::kSecondName:
        if (other == nullptr) {
          write_file(path, slot.bytes);
        } else if (slot.hard && (other->kind == Kind::kFile || other->kind == Kind::kReadOnly)) {
          fs::create_hard_link(dir_ / other->placed(), path);
        } else {
          fs::create_symlink(other->placed(), path);
        }
        break;
    }
    if (slot.twin) write_file(dir_ / mixed_name(slot.fixed), slot.bytes);
  }

  static Entry entry(const fs::path& path) {
    Entry e;
    struct stat own;
    if (::lstat(path.c_str(), &own) != 0) return e;
    if (S_ISREG(own.st_mode)) e.type = Entry::kRegular;
    if (S_ISDIR(own.st_mode)) e.type = Entry::kDirectory;
    if (S_ISFIFO(own.st_mode)) e.type = Entry::kFifo;
    if (S_ISLNK(own.st_mode)) {
      e.type = Entry::kSymlink;
      e.target = fs::read_symlink(path).string();
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      e.leads = errno == ENOENT ? Entry::kNowhere : Entry::kUnreachable;
      return e;
    }
    e.device = static_cast<std::uint64_t>(st.st_dev);
    e.inode = static_cast<std::uint64_t>(st.st_ino);
    e.readable = ::access(path.c_str(), R_OK) == 0;
    e.writable = ::access(path.c_str(), W_OK) == 0;
    if (S_ISREG(st.st_mode)) {
      e.leads = Entry::kFile;
      e.bytes.resize(static_cast<std::size_t>(st.st_size));
      std::ifstream f(path, std::ios::binary);
      f.read(reinterpret_cast<char*>(e.bytes.data()), static_cast<std::streamsize>(e.bytes.size()));
      if (!f) throw std::runtime_error("cannot read " + path.string());
    } else if (S_ISDIR(st.st_mode)) {
      e.leads = Entry::kDir;
    } else if (S_ISFIFO(st.st_mode)) {
      e.leads = Entry::kPipe;
    } else if (S_ISCHR(st.st_mode)) {
      e.leads = Entry::kDevice;
    } else {
      e.leads = Entry::kElse;
    }
    return e;
  }

  fs::path dir_;
  fs::path before_;
};

// Buffers as small as a 16-bit system's: the inputs are small, and with
// these their records straddle a buffer's end as a large base's do. A run
// takes five or six buffers, and 64 KiB ones cost a quarter of it in page
// faults and zeroing under the sanitizer.
class FuzzPlatform final : public test::FaultyPlatform {
 public:
  std::size_t file_buffer_size() override { return 2048; }
  std::size_t output_buffer_size() override { return 1024; }
};

// Two entries alike but for the file numbers, which differ from one
// directory to the next.
bool alike(const Snapshot& a, const Snapshot& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    Entry ex = x.second;
    Entry ey = y.second;
    ex.device = ey.device = 0;
    ex.inode = ey.inode = 0;
    return x.first == y.first && ex == ey;
  });
}

bool leads_somewhere(const Entry& e) {
  return e.leads != Entry::kNowhere && e.leads != Entry::kUnreachable;
}

// Whether `line` is one of a program's lines for a data-file operation the
// I/O seam failed; the file it names goes to `file`.
bool fault_line(std::string_view line, std::string_view program, int write_error, std::string& file) {
  const std::string lead = std::string(program) + ": can't ";
  if (!line.starts_with(lead)) return false;
  line.remove_prefix(lead.size());
  for (const std::string_view op : {"stat", "read", "write", "seek in", "truncate", "close"}) {
    if (!line.starts_with(std::string(op) + ' ')) continue;
    const std::string tail =
        std::string(": ") + std::strerror(op == "write" ? write_error : EIO) + "\n";
    if (!line.ends_with(tail) || line.size() <= op.size() + 1 + tail.size()) return false;
    file = std::string(line.substr(op.size() + 1, line.size() - op.size() - 1 - tail.size()));
    return true;
  }
  return false;
}

bool only_ambiguity_lines(std::string_view err) {
  while (!err.empty()) {
    const auto end = err.find('\n');
    if (end == std::string_view::npos) return false;
    if (err.substr(0, end).find(": more than one file answers to this name (") ==
        std::string_view::npos) {
      return false;
    }
    err.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

std::string Slot::placed() const { return lower ? lower_name(fixed) : fixed; }

std::uint8_t Input::byte() { return at_ < data_.size() ? data_[at_++] : 0; }

std::uint16_t Input::word() {
  const std::uint8_t lo = byte();
  return static_cast<std::uint16_t>(lo | byte() << 8);
}

Bytes Input::take(std::size_t n) {
  n = std::min(n, data_.size() - at_);
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(at_),
            data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return out;
}

Bytes Input::rest() { return take(data_.size() - at_); }

constexpr std::size_t kMaxWords = 256;

std::vector<std::string> Input::words() {
  std::vector<std::string> out;
  const Bytes tail = rest();
  if (tail.empty()) return out;
  std::string word;
  for (const std::uint8_t b : tail) {
    if (b != 0) {
      word += static_cast<char>(b);
      continue;
    }
    out.push_back(std::move(word));
    word.clear();
    // More words than a command line holds only make the run slower: the
    // programs join them and cut the result far below this.
    if (out.size() == kMaxWords - 1) break;
  }
  out.push_back(std::move(word));
  return out;
}

Plan read_plan(Input& in) {
  const std::uint8_t control = in.byte();
  Plan plan;
  plan.heap.armed = (control & 1) != 0;
  plan.heap.allowed = in.word() % 1024;
  plan.io.armed = (control & 2) != 0;
  plan.io.at = in.word() % 256 + 1;
  plan.io.write_error = (control & 4) != 0 ? ENOSPC : EIO;
  return plan;
}

Slot read_slot(Input& in, std::string fixed) {
  Slot s;
  s.fixed = std::move(fixed);
  const std::uint8_t kind = in.byte();
  constexpr Kind kKinds[] = {Kind::kAbsent,  Kind::kFile, Kind::kReadOnly, Kind::kDirectory,
                             Kind::kDevFull, Kind::kFifo, Kind::kDevZero,  Kind::kSecondName};
  s.kind = kKinds[kind & 7];
  s.lower = (kind & 8) != 0;
  s.twin = (kind & 16) != 0;
  s.hard = (kind & 32) != 0;
  s.other = kind >> 6;
  s.bytes = in.take(in.word());
  return s;
}

std::optional<std::string> resolve(const Snapshot& dir, std::string_view fixed) {
  if (dir.count(std::string(fixed)) != 0) return std::string(fixed);
  std::vector<std::string> variants;
  for (const auto& [name, entry] : dir) {
    if (equal_nocase(name, fixed)) variants.push_back(name);
  }
  if (variants.size() > 1) return std::nullopt;
  return variants.empty() ? std::string(fixed) : variants.front();
}

std::string link_end(const Snapshot& dir, const std::string& name) {
  std::string at = name;
  // A chain that does not end within the directory's own entries leads
  // into a loop, which open_in() takes as unreachable before asking this.
  for (std::size_t step = 0; step <= dir.size(); ++step) {
    const auto it = dir.find(at);
    if (it == dir.end() || it->second.type != Entry::kSymlink) return at;
    at = it->second.target;
  }
  return at;
}

Opening open_in(const Snapshot& dir, const std::string& name, Mode mode) {
  const auto refused = [](const char* kind) { return Opening{Opening::kRefused, kind, ""}; };
  if (name.starts_with('/')) return refused("a character device");
  const auto it = dir.find(name);
  // A name that leads nowhere is made in kCreate: the name itself, or the
  // name a link gives.
  if (it == dir.end()) return mode == Mode::kCreate ? Opening{Opening::kOpened, "", name} : Opening{};
  const Entry& e = it->second;
  if (e.leads == Entry::kNowhere) {
    return mode == Mode::kCreate ? Opening{Opening::kOpened, "", link_end(dir, name)} : Opening{};
  }
  if (e.leads == Entry::kUnreachable) return {};
  // A directory is refused whatever the mode: opening it for writing gives
  // EISDIR before any permission is looked at.
  if (e.leads == Entry::kDir) return refused("a directory");
  if (!e.readable || (mode != Mode::kRead && !e.writable)) return {};
  switch (e.leads) {
    case Entry::kFile: return {Opening::kOpened, "", ""};
    case Entry::kPipe: return refused("a FIFO");
    case Entry::kDevice: return refused("a character device");
    default: return refused("a special file");
  }
}

bool same_file(const Snapshot& dir, const std::string& a, const std::string& b) {
  const auto x = dir.find(a);
  const auto y = dir.find(b);
  return x != dir.end() && y != dir.end() && leads_somewhere(x->second) &&
         leads_somewhere(y->second) && x->second.device == y->second.device &&
         x->second.inode == y->second.inode;
}

std::string ambiguity_line(const Snapshot& dir, std::string_view fixed) {
  if (dir.count(std::string(fixed)) != 0) return "";
  std::vector<std::string> variants;
  for (const auto& [name, entry] : dir) {
    if (equal_nocase(name, fixed)) variants.push_back(name);
  }
  if (variants.size() < 2) return "";
  std::string line = std::string(fixed) + ": more than one file answers to this name (";
  for (std::size_t i = 0; i < variants.size(); ++i) line += (i == 0 ? "" : ", ") + variants[i];
  return line + "); none is used\n";
}

std::string refusal_line(std::string_view program, const std::string& name, const Opening& o) {
  if (o.result != Opening::kRefused) return "";
  return std::string(program) + ": " + name + " is " + o.kind + ", not a regular file; not used\n";
}

std::string same_file_line(std::string_view program, const std::string& a, const std::string& b,
                           std::string_view nothing_done) {
  return std::string(program) + ": " + a + " and " + b + " are the same file; " +
         std::string(nothing_done) + "\n";
}

bool untouched(const Snapshot& before, const Snapshot& after,
               const std::optional<std::string>& name) {
  if (!name) return true;
  const auto b = before.find(*name);
  const auto a = after.find(*name);
  if (b == before.end()) return a == after.end();
  return a != after.end() && a->second == b->second;
}

std::optional<Bytes> contents(const Snapshot& dir, const std::string& name) {
  const auto it = dir.find(name);
  if (it == dir.end() || it->second.leads != Entry::kFile) return std::nullopt;
  return it->second.bytes;
}

Trial trial(Tool tool, const std::vector<std::string>& args, const std::vector<Slot>& slots,
            const Plan& plan, bool io) {
  Sandbox box;
  box.place(slots);
  Trial t;
  t.before = box.snapshot();
  FuzzPlatform platform;
  if (plan.heap.armed) platform.allow_allocations(plan.heap.allowed);
  if (io) platform.fail_at(plan.io.at, EIO, plan.io.write_error);
  const std::vector<std::string_view> words(args.begin(), args.end());
  std::vector<char> out_buffer(platform.output_buffer_size());
  char err_buffer[256];
  Output out(platform, Stream::kOut, out_buffer);
  Output err(platform, Stream::kErr, err_buffer);
  err.set_unbuffered(true);
  t.outcome.status = tool(platform, words, out, err);
  out.flush();
  err.flush();
  t.fault_met = io && platform.fault_met();
  t.outcome.out = platform.out;
  t.outcome.err = platform.err;
  t.after = box.snapshot();
  return t;
}

void Findings::unchanged_but(const Snapshot& before, const Snapshot& after,
                             const std::vector<std::string>& may_write,
                             const std::vector<std::string>& may_create,
                             const std::vector<std::string>& only_read) {
  const auto listed = [](const std::vector<std::string>& v, const std::string& n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  // Another name of a file the program writes changes with it.
  const auto written = [&](const Entry& e) {
    for (const auto* names : {&may_write, &may_create}) {
      for (const std::string& w : *names) {
        const auto it = after.find(w);
        if (it != after.end() && leads_somewhere(e) && it->second.device == e.device &&
            it->second.inode == e.inode) {
          return true;
        }
      }
    }
    return false;
  };
  for (const auto& [name, entry] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      expect(false, name + " disappeared");
    } else if (listed(only_read, name)) {
      expect(it->second == entry, name + " changed although the program only reads it");
    } else if (!listed(may_write, name)) {
      expect(it->second == entry || written(it->second), name + " changed although the program does not write it");
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) == 0) expect(listed(may_create, name), name + " was created");
  }
}

void Findings::err_ends(const std::string& err, const std::string& line, const std::string& what) {
  expect(std::string_view(err).ends_with(line) &&
             only_ambiguity_lines(std::string_view(err).substr(0, err.size() - line.size())),
         what + ": stderr is not \"" + line + "\" after lines about ambiguous names");
}

void Findings::under_fault(const Plan& plan, const Trial& sound, const Trial& faulted,
                           const FaultRules& rules) {
  if (!plan.io.armed) return;
  const Outcome& s = sound.outcome;
  const Outcome& o = faulted.outcome;
  expect(alike(faulted.before, sound.before), "under the I/O fault: not the same directory");
  const bool same_run = o.status == s.status && o.out == s.out && o.err == s.err &&
                        alike(faulted.after, sound.after);
  if (same_run) return;
  const std::string at = "operation " + std::to_string(plan.io.at) + " failing: ";
  if (!faulted.fault_met) {
    expect(false, at + "never met, yet the run differs from the one without the fault");
    return;
  }
  expect(o.status == rules.failure_status, at + "exit status " + std::to_string(o.status));
  const auto last = o.err.rfind('\n', o.err.size() >= 2 ? o.err.size() - 2 : 0);
  const std::size_t from = last == std::string::npos || o.err.size() < 2 ? 0 : last + 1;
  std::string file;
  expect(fault_line(std::string_view(o.err).substr(from), rules.program, plan.io.write_error, file),
         at + "the last line on stderr is not the failure's");
  expect(s.err.starts_with(o.err.substr(0, from)), at + "stderr holds what the run without the fault does not print");
  expect(s.out.starts_with(o.out), at + "stdout holds what the run without the fault does not print");
  for (const std::string& name : rules.only_read) {
    expect(untouched(faulted.before, faulted.after, name), at + name + " changed although the program only reads it");
  }
  for (const auto& [name, entry] : faulted.after) {
    expect(faulted.before.count(name) != 0 || sound.after.count(name) != 0, at + name + " was created");
  }
  if (rules.leftovers) rules.leftovers(*this, faulted, sound, file);
}

std::string Findings::str(const Outcome& o) const {
  if (text_.str().empty()) return "";
  // The output as C escapes, cut short: enough to see what went wrong.
  const auto shown = [](const std::string& s) {
    std::string out;
    for (const char c : s.substr(0, 600)) {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u < 0x7F && c != '\\') {
        out += c;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", u);
        out += buf;
      }
    }
    return s.size() > 600 ? out + "..." : out;
  };
  return text_.str() + "status " + std::to_string(o.status) + "\nstdout \"" + shown(o.out) +
         "\"\nstderr \"" + shown(o.err) + "\"\n";
}

std::uint16_t get16(const Bytes& b, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned { return i < b.size() ? b[i] : 0; };
  return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return upper(x) == upper(y); });
}

std::string text(const Bytes& b, std::size_t from, std::size_t n) {
  std::string out;
  for (std::size_t i = from; i < from + n && i < b.size() && b[i] != 0; ++i) {
    out += static_cast<char>(b[i]);
  }
  return out;
}

int report(const std::string& findings) {
  if (findings.empty()) return 0;
  std::fputs(findings.c_str(), stderr);
  std::abort();
}

}  // namespace wm::fuzz
