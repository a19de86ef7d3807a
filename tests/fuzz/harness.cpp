#include "tests/fuzz/harness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "common/heap.h"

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

// Made once per process; every input gets a fresh directory below it.
const fs::path& base_dir() {
  static const fs::path base = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/wendmark-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return fs::path(templ);
  }();
  return base;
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

std::vector<std::string> Input::words() {
  std::vector<std::string> out;
  const Bytes tail = rest();
  if (tail.empty()) return out;
  std::string word;
  for (const std::uint8_t b : tail) {
    if (b == 0) {
      out.push_back(std::move(word));
      word.clear();
    } else {
      word += static_cast<char>(b);
    }
  }
  out.push_back(std::move(word));
  return out;
}

HeapPlan read_heap_plan(Input& in) {
  HeapPlan plan;
  plan.armed = (in.byte() & 1) != 0;
  plan.allowed = in.word() % 1024;
  return plan;
}

Slot read_slot(Input& in, std::string fixed, bool written) {
  Slot s;
  s.fixed = std::move(fixed);
  const std::uint8_t kind = in.byte();
  switch (kind & 7) {
    case 0: s.kind = Kind::kAbsent; break;
    case 2: s.kind = Kind::kReadOnly; break;
    case 3: s.kind = Kind::kDirectory; break;
    case 4: s.kind = written ? Kind::kDevFull : Kind::kFile; break;
    default: s.kind = Kind::kFile; break;
  }
  s.lower = (kind & 8) != 0;
  s.twin = (kind & 16) != 0;
  s.bytes = in.take(in.word());
  return s;
}

Sandbox::Sandbox() : before_(fs::current_path()) {
  std::string templ = (base_dir() / "run-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = templ;
  fs::current_path(dir_);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  fs::current_path(before_, ec);
  fs::remove_all(dir_, ec);
}

void Sandbox::place(const Slot& slot) const {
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
  }
  if (slot.twin) write_file(dir_ / mixed_name(slot.fixed), slot.bytes);
}

Snapshot Sandbox::snapshot() const {
  Snapshot snap;
  for (const auto& e : fs::directory_iterator(dir_)) {
    Entry entry;
    const auto status = e.symlink_status();
    if (fs::is_symlink(status)) {
      entry.type = Entry::kSymlink;
      entry.target = fs::read_symlink(e.path()).string();
    } else if (fs::is_directory(status)) {
      entry.type = Entry::kDirectory;
    } else if (fs::is_regular_file(status)) {
      entry.type = Entry::kRegular;
      std::ifstream f(e.path(), std::ios::binary);
      entry.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    snap[e.path().filename().string()] = std::move(entry);
  }
  return snap;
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

bool can_read(const Snapshot& dir, const std::string& name) {
  const auto it = dir.find(name);
  if (it == dir.end() || it->second.type == Entry::kDirectory) return false;
  return ::access(name.c_str(), R_OK) == 0;
}

bool can_update(const Snapshot& dir, const std::string& name) {
  const auto it = dir.find(name);
  if (it == dir.end() || it->second.type == Entry::kDirectory) return false;
  return ::access(name.c_str(), R_OK | W_OK) == 0;
}

bool can_create(const Snapshot& dir, const std::string& name) {
  const auto it = dir.find(name);
  if (it == dir.end()) return true;
  return it->second.type != Entry::kDirectory && ::access(name.c_str(), R_OK | W_OK) == 0;
}

bool is_dev_full(const Snapshot& dir, const std::string& name) {
  const auto it = dir.find(name);
  return it != dir.end() && it->second.type == Entry::kSymlink;
}

bool untouched(const Snapshot& before, const Snapshot& after,
               const std::optional<std::string>& name) {
  if (!name) return true;
  const auto b = before.find(*name);
  const auto a = after.find(*name);
  if (b == before.end()) return a == after.end();
  return a != after.end() && a->second == b->second;
}

Outcome run(Tool tool, const std::vector<std::string>& args, const HeapPlan& heap) {
  std::ostringstream out;
  std::ostringstream err;
  if (heap.armed) heap_fail_after(heap.allowed);
  Outcome o;
  o.status = tool(args, out, err);
  heap_fail_reset();
  o.out = out.str();
  o.err = err.str();
  return o;
}

void Findings::unchanged_but(const Snapshot& before, const Snapshot& after,
                             const std::vector<std::string>& may_write,
                             const std::vector<std::string>& may_create) {
  const auto listed = [](const std::vector<std::string>& v, const std::string& n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  for (const auto& [name, entry] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      expect(false, name + " disappeared");
    } else if (!listed(may_write, name)) {
      expect(it->second == entry, name + " changed although the program only reads it");
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) == 0) expect(listed(may_create, name), name + " was created");
  }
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
