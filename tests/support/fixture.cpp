/*
 * Records what stands in a data directory as a map from name to Entry, and compares two such maps
 * taken around a run. The run methods of Bbs take a snapshot, run the program and take another,
 * and hand both back in an Outcome with the run's result. The comparison passes over a name whose
 * entry is equal and, for a file, still the same file, and writes one line for each of the others.
 */
#include "tests/support/fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>

namespace wm::test {

namespace fs = std::filesystem;

namespace {

// A symlink can come only from symlink_status(), since status() follows links. Devices and sockets
// fall to the default.
Entry::Type type_of(const fs::file_status& st) {
  switch (st.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none: return Entry::Type::kNone;
    case fs::file_type::regular: return Entry::Type::kRegular;
    case fs::file_type::directory: return Entry::Type::kDirectory;
    case fs::file_type::symlink: return Entry::Type::kLink;
    case fs::file_type::fifo: return Entry::Type::kFifo;
    default: return Entry::Type::kOther;
  }
}

Entry entry_of(const fs::path& path) {
  Entry e;
  std::error_code ec;
  e.type = type_of(fs::symlink_status(path, ec));
  if (ec) return e;
  if (e.type == Entry::Type::kLink) e.target = fs::read_symlink(path, ec).string();
  // A loop of links, or one to a name not there, leads nowhere.
  const fs::file_status leads = fs::status(path, ec);
  // The type and target are set by now, so a link leading nowhere still compares by the name it
  // stores.
  if (ec) return e;
  e.leads = type_of(leads);
  // Past here there is a regular file to read. For a directory the bytes, count and identity keep
  // their defaults, so what it holds plays no part in a comparison.
  if (e.leads != Entry::Type::kRegular) return e;
  std::ifstream f(path, std::ios::binary);
  // Going on with no bytes would make an unreadable file look like an empty one.
  if (!f) throw std::runtime_error("cannot read " + path.string());
  e.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  e.names = fs::hard_link_count(path, ec);
  FileStatus st;
  int error = 0;
  if (native_platform().status(path_text(path), st, error)) e.identity = st.identity;
  return e;
}

bool leads_to_file(const Entry& e) { return e.leads == Entry::Type::kRegular; }

// `got` as `want` would have it, in a line.
std::string difference(const std::string& name, const Entry& got, const Entry& want) {
  // Where the bytes alone differ, at equal length, the line names the first that does: "abXd"
  // against "abcd" gives "byte 2 differs". The equal sizes also let std::mismatch go without an
  // end for `want`.
  if (got.leads == Entry::Type::kRegular && want.leads == Entry::Type::kRegular &&
      got.type == want.type && got.target == want.target && got.names == want.names &&
      got.bytes.size() == want.bytes.size() && got.bytes != want.bytes) {
    const auto at = std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin()).first;
    return name + ": byte " + std::to_string(at - got.bytes.begin()) + " differs\n";
  }
  // changed() has already passed over equal entries of the same file, so equality here means that
  // the identity differs.
  if (got == want) return name + ": another file under the name\n";
  return name + ": " + shown(got) + ", not " + shown(want) + "\n";
}

}  // namespace

std::string shown(const Entry& e) {
  switch (e.type) {
    case Entry::Type::kNone: return "no entry";
    case Entry::Type::kDirectory: return "a directory";
    case Entry::Type::kFifo: return "a FIFO";
    case Entry::Type::kOther: return "a special file";
    case Entry::Type::kLink: {
      const std::string to = "a link to " + e.target;
      if (e.leads == Entry::Type::kNone) return to + ", leading nowhere";
      if (!leads_to_file(e)) return to;
      return to + ", " + std::to_string(e.bytes.size()) + " bytes";
    }
    case Entry::Type::kRegular: break;
  }
  return std::to_string(e.bytes.size()) + " bytes under " + std::to_string(e.names) + " name(s)";
}

Snapshot Snapshot::of(const DataDir& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    s.entries[path_text(e.path().filename())] = entry_of(e.path());
  }
  return s;
}

const Entry& Snapshot::at(const std::string& name) const {
  static const Entry kNone;
  const auto it = entries.find(name);
  return it == entries.end() ? kNone : it->second;
}

std::vector<std::string> Snapshot::names_of(const FileIdentity& identity) const {
  std::vector<std::string> out;
  for (const auto& [name, e] : entries) {
    // Entries leading to no regular file carry a default identity and would match one another, so
    // they are ruled out first.
    if (leads_to_file(e) && e.identity == identity) out.push_back(name);
  }
  return out;
}

std::string changed(const Snapshot& before, const Snapshot& after,
                    const std::vector<std::string>& names) {
  std::string found;
  // The set drops repeats and sorts, so a name given twice makes one line.
  for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
    const Entry& was = before.at(name);
    const Entry& now = after.at(name);
    // Still the same file: one written over in place is as changed as one
    // replaced by another of the same bytes.
    if (now == was && (!leads_to_file(was) || now.identity == was.identity)) continue;
    found += difference(name, now, was);
  }
  return found;
}

std::string changed_but(const Snapshot& before, const Snapshot& after,
                        const std::vector<std::string>& written) {
  std::set<std::string> exempt(written.begin(), written.end());
  // If A is written and B is a hard link to it, B shows the new bytes too, so it is exempted
  // through A's identity. A written name that no longer leads to a file exempts itself alone.
  for (const std::string& name : written) {
    const Entry& e = after.at(name);
    if (!leads_to_file(e)) continue;
    for (const std::string& other : after.names_of(e.identity)) exempt.insert(other);
  }
  std::vector<std::string> rest;
  // Walking both finds names the run removed as well as names it made. Those in both come twice,
  // which changed() folds.
  for (const auto* s : {&before, &after}) {
    for (const auto& entry : s->entries) {
      if (!exempt.count(entry.first)) rest.push_back(entry.first);
    }
  }
  return changed(before, after, rest);
}

Bbs& Bbs::put(const std::string& name, const Bytes& bytes) {
  dir.write(name, bytes);
  return *this;
}

Bbs& Bbs::put(const std::string& name, const std::optional<Bytes>& bytes) {
  if (bytes) return put(name, *bytes);
  std::error_code ec;
  fs::remove(dir / name, ec);
  return *this;
}

Outcome Bbs::run(const std::vector<std::string>& args, const RunOptions& options) const {
  Outcome r;
  r.before = Snapshot::of(dir);
  // Assigning through the base fills the result and leaves `before` as it was taken.
  static_cast<RunResult&>(r) = run_program(program_, args, dir, options);
  r.after = Snapshot::of(dir);
  return r;
}

Outcome Bbs::run(const std::vector<std::string>& args, As who) const {
  RunOptions options;
  options.who = who;
  return run(args, options);
}

Outcome Bbs::run_in_process(const std::vector<std::string>& args, CapturePlatform& platform) const {
  if (tool_ == nullptr) throw std::logic_error(program_ + ": no tool to run in this process");
  Outcome r;
  r.before = Snapshot::of(dir);
  // The test:: is needed, as the plain name would find the members and not the free function.
  static_cast<RunResult&>(r) = test::run_in_process(program_, tool_, args, dir, platform);
  r.after = Snapshot::of(dir);
  return r;
}

Outcome Bbs::run_in_process(const std::vector<std::string>& args) const {
  CapturePlatform platform;
  return run_in_process(args, platform);
}

}  // namespace wm::test
