/*
 * Turns the bytes of one fuzz input into a set of files, a fault plan and command-line words, runs
 * a program on them in-process and judges what it did. The input is consumed front to back, so the
 * order in which a target reads plan, slots and words defines what each byte means. A trial lays
 * the slots out in a directory, runs the program there and keeps the snapshots before and after
 * with the list of openings. The findings then compare those records: first what each opening
 * allowed to change, then, when an I/O fault is armed, the faulted run against the one without it.
 * Targets register by program name and are looked up the same way.
 */
#include "tests/fuzz/harness.h"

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

#include "tests/support/platforms.h"
#include "tests/support/run_recording.h"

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
    // Only the character right after a dot, or the very first one, is put in upper case.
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
  // Making entries in a directory takes both write and search permission, hence the two access
  // bits. An unset or empty TMPDIR falls through to /tmp.
  BaseDir() {
    std::string root = "/dev/shm";
    if (!fs::is_directory(root) || ::access(root.c_str(), W_OK | X_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string templ = root + "/wendmark-fuzz-XXXXXX";
    // mkdtemp overwrites the X's in place, so the template has to be a writable string, and it
    // holds the real name only after the call.
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp in " + root);
    path_ = templ;
  }
  BaseDir(const BaseDir&) = delete;
  BaseDir& operator=(const BaseDir&) = delete;
  ~BaseDir() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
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

// Puts the slots in `dir`, second names last, so that what they name is
// there.
void place(const test::DataDir& dir, const std::vector<Slot>& slots) {
  // Only a second name uses `other`, and it is null when there is no other slot to name.
  const auto one = [&](const Slot& slot, const Slot* other) {
    const fs::path path = dir / slot.placed();
    switch (slot.kind) {
      case Kind::kAbsent: break;
      case Kind::kFile:
      case Kind::kReadOnly:
        write_file(path, slot.bytes);
        // The mode is changed after the bytes are in, since a file already read-only could not be
        // opened to fill it.
        if (slot.kind == Kind::kReadOnly) ::chmod(path.c_str(), 0444);
        break;
      case Kind::kDirectory: fs::create_directory(path); break;
      case Kind::kDevFull: fs::create_symlink("/dev/full", path); break;
      case Kind::kDevZero: fs::create_symlink("/dev/zero", path); break;
      case Kind::kFifo: dir.make_fifo(slot.placed()); break;
      case Kind::kSecondName:
        // With a single slot there is nothing to be a second name of, so it becomes an ordinary
        // file.
        if (other == nullptr) {
          write_file(path, slot.bytes);
        } else if (slot.hard && (other->kind == Kind::kFile || other->kind == Kind::kReadOnly)) {
          fs::create_hard_link(dir / other->placed(), path);
        } else {
          fs::create_symlink(other->placed(), path);
        }
        break;
    }
    // Written whatever the kind, so an absent slot with a twin exists under the mixed-case name
    // alone.
    if (slot.twin) write_file(dir / mixed_name(slot.fixed), slot.bytes);
  };
  for (const Slot& s : slots) {
    if (s.kind != Kind::kSecondName) one(s, nullptr);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    if (s.kind != Kind::kSecondName) continue;
    // The offset runs from 1 to size - 1, so a slot never names itself. With three slots, i = 2
    // and other = 1 give (2 + 1 + 1) % 3 = slot 1, and other = 0 gives slot 0.
    one(s,
        slots.size() > 1 ? &slots[(i + 1 + s.other % (slots.size() - 1)) % slots.size()] : nullptr);
  }
}

// Buffers as small as a 16-bit system's: the inputs are small, and with
// these their records straddle a buffer's end as a large base's do. A run
// takes five or six buffers, and 64 KiB ones cost a quarter of it in page
// faults and zeroing under the sanitizer.
class FuzzPlatform final : public test::FaultyPlatform {
 public:
  std::size_t file_buffer_size() override { return 2048; }
  std::size_t output_buffer_size() override { return 1024; }
};

// Whether `line` is a program's line for a data-file operation the I/O
// seam failed; the file it names goes to `file`, the operation to `op`.
bool fault_line(std::string_view line, std::string_view program, int write_error, std::string& file,
                std::string& op) {
  // The shape looked for is "basefix: can't write MSGIDX.BBS: reason" and a newline. It is matched
  // from both ends, so the file name between may hold spaces or colons.
  const std::string lead = std::string(program) + ": can't ";
  if (!line.starts_with(lead)) return false;
  line.remove_prefix(lead.size());
  for (const std::string_view name :
       {"open", "stat", "read", "write", "seek in", "truncate", "close"}) {
    if (!line.starts_with(std::string(name) + ' ')) continue;
    // Only a write can fail with the plan's own error; the other operations are expected to report
    // EIO.
    const std::string tail =
        std::string(": ") + std::strerror(name == "write" ? write_error : EIO) + "\n";
    // The size test demands a name of at least one character and keeps the length computed below
    // from wrapping under zero.
    if (!line.ends_with(tail) || line.size() <= name.size() + 1 + tail.size()) return false;
    file = std::string(line.substr(name.size() + 1, line.size() - name.size() - 1 - tail.size()));
    op = name;
    return true;
  }
  return false;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool listed_status(const std::vector<int>& statuses, int status) {
  return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

}  // namespace

std::string Slot::placed() const { return lower ? lower_name(fixed) : fixed; }

// Past the end every byte reads as zero, so an input of any length, even an empty one, decodes to
// something.
std::uint8_t Input::byte() { return at_ < data_.size() ? data_[at_++] : 0; }

std::uint16_t Input::word() {
  // The low byte is read in a statement of its own, which fixes the order: 0x34 then 0x12 gives
  // 0x1234.
  const std::uint8_t lo = byte();
  return static_cast<std::uint16_t>(lo | byte() << 8);
}

Bytes Input::take(std::size_t n) {
  // Clamping keeps at_ from passing the end, so the subtraction here and in rest() cannot wrap.
  n = std::min(n, data_.size() - at_);
  Bytes out(data_.begin() + static_cast<std::ptrdiff_t>(at_),
            data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
  at_ += n;
  return out;
}

Bytes Input::rest() { return take(data_.size() - at_); }

constexpr std::size_t kMaxWords = 256;

// Words are separated, not ended, by zero bytes: "A", 0, "B" gives two words, and a lone zero
// gives two empty ones. Only an empty tail gives no words at all.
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

// Takes five bytes whether or not a fault is armed, so flipping a control bit does not shift the
// slots that follow. The operation to fail ranges from 1 to 256: a word of 256 wraps to 1.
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

// One byte holds the kind in its low three bits, then three flags, then a two-bit choice of the
// other slot. 0x4F, for example, is a second name, in lower case, with no twin and no hard link,
// and other = 1. The length and bytes are consumed for every kind, an absent file's too, so
// changing the kind leaves later slots where they were.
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

// Lays the slots out anew on each call, so two trials of one input start alike, as under_fault()
// demands. The heap limit applies with or without `io`, which leaves the I/O fault as the only
// difference between the pair.
Trial trial(const std::string& program, Tool tool, const std::vector<std::string>& args,
            const std::vector<Slot>& slots, const Plan& plan, bool io) {
  const test::Bbs bbs(program, tool, base_dir());
  place(bbs.dir, slots);
  FuzzPlatform platform;
  if (plan.heap.armed) platform.allow_allocations(plan.heap.allowed);
  if (io) platform.fail_at(plan.io.at, EIO, plan.io.write_error, true);
  Trial t;
  t.run = bbs.run_in_process(args, platform);
  t.openings = platform.openings();
  t.fault_met = io && platform.fault_met();
  return t;
}

bool for_writing(const test::FaultyPlatform::Opening& o) {
  // kUpdateNeverWritten is deliberately not here: a file opened that way counts as only read.
  return o.mode == OpenMode::kUpdate || o.mode == OpenMode::kCreate;
}

std::vector<std::string> opened(const Trial& t, bool writing) {
  std::vector<std::string> names;
  for (const auto& o : t.openings) {
    if (o.opened && for_writing(o) == writing && !listed(names, o.name)) names.push_back(o.name);
  }
  return names;
}

std::optional<std::string> opened_in(const Trial& t, OpenMode mode, std::size_t n) {
  for (const auto& o : t.openings) {
    // The count drops only for openings that match, because the tests before it short-circuit.
    // Unlike opened(), a name opened twice in this mode counts twice.
    if (o.opened && o.mode == mode && n-- == 0) return o.name;
  }
  return std::nullopt;
}

std::optional<Bytes> contents(const test::Snapshot& snap, const std::string& name) {
  const test::Entry& e = snap.at(name);
  // Nothing means the name does not lead to a regular file; an empty regular file gives empty
  // bytes instead, and callers tell the two apart.
  if (e.leads != test::Entry::Type::kRegular) return std::nullopt;
  return e.bytes;
}

bool prefix_of(const std::optional<Bytes>& part, const std::optional<Bytes>& whole) {
  return part && whole && part->size() <= whole->size() &&
         std::equal(part->begin(), part->end(), whole->begin());
}

void Findings::sound(const Trial& t, const Rules& rules) {
  const test::Snapshot& before = t.run.before;
  const test::Snapshot& after = t.run.after;
  std::vector<std::string> read_names;
  std::vector<std::string> written_names;
  for (const auto& o : t.openings) {
    if (!o.opened) continue;
    (for_writing(o) ? written_names : read_names).push_back(o.name);
    if (!for_writing(o)) continue;
    bool may = false;
    // Case is ignored because a slot may be placed in lower case or have a mixed-case twin.
    for (const std::string& w : rules.writes) may = may || equal_nocase(w, o.name);
    expect(may, o.name + " was opened for writing");
    // Compares identities rather than names, so a link that makes the output the same file as an
    // input is caught.
    for (const auto& r : t.openings) {
      expect(!r.opened || for_writing(r) || !(r.identity == o.identity),
             o.name + " was opened for writing, and is " + r.name + ", which is only read");
    }
  }
  // Every name of a file only read, however it was reached.
  for (const auto& o : t.openings) {
    if (!o.opened || for_writing(o)) continue;
    // A change made through a link would show under a name the program never opened, so those
    // names are watched as well.
    for (const std::string& name : before.names_of(o.identity)) read_names.push_back(name);
  }
  const std::string read_changed = test::changed(before, after, read_names);
  expect(read_changed.empty(), "changed although only read:\n" + read_changed);
  const std::string other_changed = test::changed_but(before, after, written_names);
  expect(other_changed.empty(),
         "changed or made although not opened for writing:\n" + other_changed);
}

void Findings::under_fault(const Plan& plan, const Trial& sound, const Trial& faulted,
                           const Rules& rules) {
  if (!plan.io.armed) return;
  const test::Outcome& s = sound.run;
  const test::Outcome& o = faulted.run;
  // The comparisons below mean something only if both runs began with the same files.
  expect(faulted.run.before.entries == sound.run.before.entries,
         "under the I/O fault: not the same directory");
  this->sound(faulted, rules);
  const bool same_run = o.status == s.status && o.out == s.out && o.err == s.err &&
                        o.after.entries == s.after.entries;
  // A fault that is never reached, or that makes no difference to the outcome, is no finding.
  if (same_run) return;
  const std::string at = "operation " + std::to_string(plan.io.at) + " failing: ";
  if (!faulted.fault_met) {
    expect(false, at + "never met, yet the run differs from the one without the fault");
    return;
  }
  expect(listed_status(rules.failure_statuses, o.status),
         at + "exit status " + std::to_string(o.status));
  // Starts the search at the character before the final newline, to find the one that ends the
  // line before. In "a\nb\n" it begins at index 2 and finds index 1, so the last line starts at 2.
  // With a single line nothing is found and the start is 0.
  const auto last = o.err.rfind('\n', o.err.size() >= 2 ? o.err.size() - 2 : 0);
  const std::size_t from = last == std::string::npos || o.err.size() < 2 ? 0 : last + 1;
  std::string file;
  std::string op;
  const bool line = fault_line(std::string_view(o.err).substr(from), rules.program,
                               plan.io.write_error, file, op);
  expect(line, at + "the last line on stderr is not the failure's");
  bool named = false;
  // Openings that failed count too, since a failure to open names a file that never got opened.
  for (const auto& opening : faulted.openings) named = named || opening.name == file;
  expect(!line || named, at + "the failure's line names " + file + ", which the run never opened");
  // Up to the failure the two runs should behave alike, so what was printed before it must begin
  // the other run's stderr.
  expect(s.err.starts_with(o.err.substr(0, from)),
         at + "stderr holds what the run without the fault does not print");
  // A file that cannot be opened may have a message of the program's own.
  std::string out = o.out;
  const std::string note =
      line && op == "open" && rules.cannot_open_note ? rules.cannot_open_note(file) : "";
  if (!note.empty() && out.ends_with(note)) out.resize(out.size() - note.size());
  expect(s.out.starts_with(out), at + "stdout holds what the run without the fault does not print");
  // Without a recognised line there is no file name to hand to the program's own check.
  if (!line || !rules.leftovers) return;
  // What is left is the program's to judge, without that message.
  Trial judged = faulted;
  // The check may look at stdout: cfgsync's wants it empty when the area file failed, which the
  // note would spoil.
  judged.run.out = out;
  rules.leftovers(*this, judged, sound, file);
}

std::string Findings::str(const test::Outcome& o) const {
  if (text_.str().empty()) return "";
  // The output as C escapes, cut short: enough to see what went wrong.
  const auto shown = [](const std::string& s) {
    std::string out;
    // The cut counts source bytes, before escaping, so the text shown can be up to four times as
    // long.
    for (const char c : s.substr(0, 600)) {
      // A negative char would be sign-extended and print as eight digits, more than the buffer
      // holds.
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
  // Bytes past the end read as zero, so a record cut short still gives a value.
  const auto byte = [&](std::size_t i) -> unsigned { return i < b.size() ? b[i] : 0; };
  return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8);
}

std::string upper(std::string_view s) {
  std::string out(s);
  // The lambda picks the char overload; the bare name is ambiguous to the template here, unlike in
  // lower_name().
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return upper(c); });
  return out;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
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
  // Aborting is what makes a fuzzing engine treat the input as a crash and keep it.
  std::abort();
}

namespace {

std::map<std::string, Target, std::less<>>& targets() {
  // Built on first use, so a target registered during static initialisation finds the map ready.
  // The transparent comparison lets target_of() search by string_view without making a string.
  static std::map<std::string, Target, std::less<>> kept;
  return kept;
}

}  // namespace

bool add_target(std::string_view program, Target target) {
  // emplace keeps the first target if a name is added twice. The result is true either way, so it
  // tells the caller nothing about that.
  targets().emplace(program, target);
  return true;
}

Target target_of(std::string_view program) {
  const auto found = targets().find(program);
  return found == targets().end() ? nullptr : found->second;
}

}  // namespace wm::fuzz

namespace wm::test {

// The fuzz targets run the programs in-process and record nothing; the
// support that records runs of built programs is linked in all the same.
std::string recording_test_name() { return "fuzz"; }

}  // namespace wm::test
