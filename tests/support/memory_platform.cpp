/*
 * Keeps a file system in memory and answers the platform's calls from it, under DOS naming rules
 * when asked. Names and files are held apart: an entry ties a stored name to a node number, the
 * node holds the kind, bytes and read-only mark, and a handle holds a node and a position. Calls
 * that take a file's name mostly go through lookup(), which gives a node number, 0 for none. The
 * methods that arrange files abort on an impossible arrangement, while the platform calls report
 * an errno value.
 */
#include "tests/support/memory_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/pstring.h"

namespace wm::test {

namespace {

// What identities carry for their device: no real one has this number.
constexpr std::uint64_t kVolume = 0x4D454D46;

bool separator(char c, bool dos) { return c == '/' || (dos && c == '\\'); }

// The parts of `name` between separators.
std::vector<std::string_view> parts_of(std::string_view name, bool dos) {
  // The loop runs one step past the last character so that the final part is pushed too. "A//B"
  // gives "A", "" and "B", and an empty name gives one empty part. The parts are views into `name`
  // and last no longer than it does.
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || separator(name[i], dos)) {
      parts.push_back(name.substr(from, i - from));
      from = i + 1;
    }
  }
  return parts;
}

std::string upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = upper_ascii(c);
  return s;
}

// One part of a name as DOS keeps it; nothing where DOS has no such name.
std::optional<std::string> dos_part(std::string_view part) {
  // These go first, as dropping the trailing dot below would leave them with an empty base, which
  // is refused.
  if (part == "." || part == "..") return std::string(part);
  if (part.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  if (part.ends_with('.')) part.remove_suffix(1);
  const std::size_t dot = part.find('.');
  std::string_view base = part.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : part.substr(dot + 1);
  // ".profile" has no base and "a.b.c" has a second dot, so neither is a name.
  if (base.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  // Long parts are cut, not refused: "longfilename.text" is kept as "LONGFILE.TEX", so long names
  // that begin alike can meet in one entry.
  base = base.substr(0, 8);
  extension = extension.substr(0, 3);
  std::string kept = upper(base);
  if (!extension.empty()) kept += "." + upper(extension);
  return kept;
}

// A test that arranges what cannot be has a fault of its own: it ends here,
// rather than run on a file system other than the one it meant.
[[noreturn]] void unarranged(const char* why, std::string_view name) {
  // A string_view need not end in a zero byte, so the length is passed as the precision, which
  // printf takes as an int.
  std::fprintf(stderr, "MemoryPlatform: %.*s %s\n", static_cast<int>(name.size()), name.data(),
               why);
  std::abort();
}

}  // namespace

MemoryPlatform::MemoryPlatform(Rules rules) : rules_(rules) {
  if (rules_.dos_names) {
    rules_.fold_case = true;
    std::vector<std::string> devices = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (char n = '1'; n <= '9'; ++n) {
      devices.push_back(std::string("COM") + n);
      devices.push_back(std::string("LPT") + n);
    }
    // Devices get nodes but no entries, so lookup() finds them while list_names() does not show
    // them. Without DOS names the map stays empty.
    for (const std::string& d : devices) devices_[d] = make_node(FileKind::kCharDevice);
  }
}

// Under DOS names each part goes through dos_part() and the parts are joined by '/', whichever
// separator was given: "sub/long.text" becomes "SUB/LONG.TEX". One refused part refuses the whole
// name, and so does a leading or doubled separator, which makes an empty part.
std::optional<std::string> MemoryPlatform::stored_name(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  if (!rules_.dos_names) return std::string(name);
  std::string stored;
  for (const std::string_view part : parts_of(name, true)) {
    const std::optional<std::string> kept = dos_part(part);
    if (!kept) return std::nullopt;
    if (!stored.empty()) stored += '/';
    stored += *kept;
  }
  return stored;
}

bool MemoryPlatform::same_name(std::string_view a, std::string_view b) const {
  return rules_.fold_case ? equal_nocase(a, b) : a == b;
}

// The pointer is into entries_ and holds only until an entry is added or removed.
const MemoryPlatform::Entry* MemoryPlatform::entry(std::string_view stored) const {
  for (const Entry& e : entries_) {
    if (same_name(e.name, stored)) return &e;
  }
  return nullptr;
}

std::uint64_t MemoryPlatform::device_node(std::string_view part) const {
  // The extension does not count, so "nul.txt" is the device NUL.
  const std::string base = upper(part.substr(0, part.find('.')));
  const auto it = devices_.find(base);
  return it == devices_.end() ? 0 : it->second;
}

// A failure with parent_ok set means that the name is free and its directory is there, which is
// what open() needs to make a file. Without parent_ok nothing can be made under the name.
MemoryPlatform::Lookup MemoryPlatform::lookup(std::string_view name) const {
  Lookup found;
  const std::optional<std::string> stored = stored_name(name);
  if (!stored) {
    found.error = ENOENT;
    return found;
  }
  found.stored = *stored;
  // Every directory on the way must be there, and be one.
  const std::vector<std::string_view> parts = parts_of(found.stored, false);
  std::string path;
  // The last part is left out: for "A/B/C" this checks "A" and then "A/B".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!path.empty()) path += '/';
    path += parts[i];
    const Entry* e = entry(path);
    if (e == nullptr) {
      found.error = ENOENT;
      return found;
    }
    if (nodes_.at(e->node).kind != FileKind::kDirectory) {
      found.error = ENOTDIR;
      return found;
    }
  }
  found.parent_ok = true;
  // Devices are tried before entries, so a device name leads to the device in any directory that
  // exists.
  if (const std::uint64_t device = device_node(parts.back())) {
    found.node = device;
  } else if (const Entry* e = entry(found.stored)) {
    found.node = e->node;
  } else {
    found.error = ENOENT;
  }
  return found;
}

std::uint64_t MemoryPlatform::make_node(FileKind kind) {
  // The number is not given out again after a file is removed, so a new file does not take over
  // the identity of an old one.
  const std::uint64_t id = next_node_++;
  nodes_[id].kind = kind;
  return id;
}

std::uint64_t MemoryPlatform::make_entry(std::string_view name, FileKind kind) {
  const Lookup found = lookup(name);
  if (!found.parent_ok) unarranged("is no name, or has no directory to stand in", name);
  if (found.node != 0) {
    // The test is by node number, since make_special() can give an ordinary entry a device's kind.
    if (std::ranges::any_of(devices_, [&](const auto& d) { return d.second == found.node; })) {
      unarranged("is a device", name);
    }
    // The node is reused, so the other names linked to it and the handles open on it see the
    // change as well.
    nodes_.at(found.node).kind = kind;
    return found.node;
  }
  const std::uint64_t id = make_node(kind);
  entries_.push_back({found.stored, id});
  return id;
}

void MemoryPlatform::put(std::string_view name, std::vector<std::uint8_t> bytes) {
  nodes_.at(make_entry(name, FileKind::kRegular)).bytes = std::move(bytes);
}

std::optional<std::vector<std::uint8_t>> MemoryPlatform::get(std::string_view name) const {
  const Lookup found = lookup(name);
  if (found.node == 0) return std::nullopt;
  const Node& node = nodes_.at(found.node);
  if (node.kind != FileKind::kRegular) return std::nullopt;
  return node.bytes;
}

bool MemoryPlatform::exists(std::string_view name) const { return lookup(name).node != 0; }

void MemoryPlatform::make_directory(std::string_view name) {
  make_entry(name, FileKind::kDirectory);
}

void MemoryPlatform::make_special(std::string_view name, FileKind kind) { make_entry(name, kind); }

void MemoryPlatform::link(std::string_view existing, std::string_view name) {
  const Lookup from = lookup(existing);
  const Lookup to = lookup(name);
  if (from.node == 0 || !to.parent_ok || to.node != 0) unarranged("cannot be made a link", name);
  // Both names now share one node: a write through either shows under both, and status() gives
  // them the same identity.
  entries_.push_back({to.stored, from.node});
}

void MemoryPlatform::make_read_only(std::string_view name) {
  const Lookup found = lookup(name);
  // The mark is on the node, so it holds under all its names. open() is what looks at it, so a
  // handle already open for writing goes on writing.
  if (found.node != 0) nodes_.at(found.node).read_only = true;
}

void MemoryPlatform::remove(std::string_view name) {
  const std::optional<std::string> stored = stored_name(name);
  if (!stored) return;
  // The node stays, as a file stays for the handles still open on it.
  std::erase_if(entries_, [&](const Entry& e) { return same_name(e.name, *stored); });
}

// No value unsets the variable, which environment() then reports as null. An empty string leaves
// it set, to "".
void MemoryPlatform::set_environment(const std::string& name, std::optional<std::string> value) {
  if (value) {
    environment_[name] = *value;
  } else {
    environment_.erase(name);
  }
}

Platform::Handle MemoryPlatform::open(std::string_view name, OpenMode mode, int& error) {
  const Lookup found = lookup(name);
  std::uint64_t node = found.node;
  if (node == 0) {
    // kCreate alone makes a missing file. One that exists keeps its bytes in each mode, so a
    // caller that wants it shorter calls truncate().
    if (mode != OpenMode::kCreate || !found.parent_ok) {
      error = found.error;
      return kNoHandle;
    }
    node = make_node(FileKind::kRegular);
    entries_.push_back({found.stored, node});
  }
  const Node& n = nodes_.at(node);
  if (n.kind == FileKind::kDirectory) {
    error = EISDIR;
    return kNoHandle;
  }
  const bool writes = mode != OpenMode::kRead;
  if (writes && n.read_only) {
    error = EACCES;
    return kNoHandle;
  }
  const Handle h = next_handle_++;
  handles_[h] = {node, 0, writes};
  return h;
}

Platform::Handle MemoryPlatform::open_written(std::string_view name, OpenMode mode,
                                              UntrustedLink& untrusted, int& error) {
  // There are no symbolic links here to report, so the result is emptied and the rest is left to
  // open().
  untrusted = {};
  return open(name, mode, error);
}

MemoryPlatform::Opened* MemoryPlatform::opened(Handle h, int& error) {
  const auto it = handles_.find(h);
  if (it == handles_.end()) {
    error = EBADF;
    return nullptr;
  }
  return &it->second;
}

bool MemoryPlatform::status(Handle h, FileStatus& st, int& error) {
  const Opened* o = opened(h, error);
  if (o == nullptr) return false;
  const Node& n = nodes_.at(o->node);
  st = {n.kind, n.kind == FileKind::kRegular ? n.bytes.size() : 0, {kVolume, o->node}};
  return true;
}

bool MemoryPlatform::status(std::string_view name, FileStatus& st, int& error) {
  const Lookup found = lookup(name);
  if (found.node == 0) {
    error = found.error;
    return false;
  }
  const Node& n = nodes_.at(found.node);
  st = {n.kind, n.kind == FileKind::kRegular ? n.bytes.size() : 0, {kVolume, found.node}};
  return true;
}

std::int64_t MemoryPlatform::read(Handle h, std::span<std::uint8_t> to, int& error) {
  Opened* o = opened(h, error);
  if (o == nullptr) return -1;
  const Node& n = nodes_.at(o->node);
  // Anything but a regular file reads as ended at once. The position is checked before the
  // subtraction below, which is unsigned and would wrap after a seek past the end.
  if (n.kind != FileKind::kRegular || o->position >= n.bytes.size()) return 0;
  // With 10 bytes, the position at 8 and room for 5, this reads 2.
  const std::size_t count = std::min<std::uint64_t>(to.size(), n.bytes.size() - o->position);
  std::memcpy(to.data(), n.bytes.data() + o->position, count);
  o->position += count;
  return static_cast<std::int64_t>(count);
}

std::int64_t MemoryPlatform::read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                                     int& error) {
  Opened* o = opened(h, error);
  if (o == nullptr) return -1;
  // The position ends where the read did, as Windows leaves it: a caller
  // that took it to be unchanged reads or writes in the wrong place.
  o->position = offset;
  std::size_t done = 0;
  // Reads on until `to` is full or the file ends, so a short count means the end was reached.
  while (done < to.size()) {
    const std::int64_t got = read(h, to.subspan(done), error);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool MemoryPlatform::write(Handle h, std::span<const std::uint8_t> from, int& error) {
  Opened* o = opened(h, error);
  if (o == nullptr) return false;
  // A handle opened for reading gives EBADF here and EINVAL in truncate(), as POSIX has it for
  // write() and ftruncate().
  if (!o->writes) {
    error = EBADF;
    return false;
  }
  Node& n = nodes_.at(o->node);
  // Bytes for a device or FIFO are accepted and dropped. An empty write has to leave here too: at
  // position 10 of a 4-byte file, the resize below would lengthen the file to 10.
  if (n.kind != FileKind::kRegular || from.empty()) return true;
  // A position past the end leaves a gap of zeros.
  if (n.bytes.size() < o->position + from.size()) n.bytes.resize(o->position + from.size());
  // With 4 bytes, the position at 6 and 3 to write, the file is now 9 long: bytes 4 and 5 are zero
  // and the new ones go to 6 through 8.
  std::memcpy(n.bytes.data() + o->position, from.data(), from.size());
  o->position += from.size();
  return true;
}

bool MemoryPlatform::seek(Handle h, std::uint64_t offset, int& error) {
  Opened* o = opened(h, error);
  if (o == nullptr) return false;
  // Any offset is taken, and the file does not grow until something is written there.
  o->position = offset;
  return true;
}

bool MemoryPlatform::truncate(Handle h, std::uint64_t length, int& error) {
  Opened* o = opened(h, error);
  if (o == nullptr) return false;
  if (!o->writes) {
    error = EINVAL;
    return false;
  }
  Node& n = nodes_.at(o->node);
  // This lengthens with zeros as well as cuts. The position stays put, so after a cut to 0 a write
  // at position 100 leaves 100 zeros before it, unless the caller seeks first.
  if (n.kind == FileKind::kRegular) n.bytes.resize(length);
  return true;
}

bool MemoryPlatform::close(Handle h, int& error) {
  if (handles_.erase(h) == 0) {
    error = EBADF;
    return false;
  }
  return true;
}

bool MemoryPlatform::has_entry(std::string_view name) {
  // A device answers a search for its name on DOS as an entry does.
  return exists(name);
}

bool MemoryPlatform::list_names(NameVisitor& visitor, int& error) {
  if (listing_error_ != 0) {
    error = listing_error_;
    return false;
  }
  // A copy: the visitor may open, and so make, a file.
  const std::vector<Entry> entries = entries_;
  for (const Entry& e : entries) {
    // A stored name with a '/' lies in a subdirectory, and the listing is of the top level.
    if (e.name.find('/') == std::string::npos) visitor.visit(e.name);
  }
  return true;
}

std::size_t MemoryPlatform::file_buffer_size() {
  return file_buffer_ != 0 ? file_buffer_ : CapturePlatform::file_buffer_size();
}

std::size_t MemoryPlatform::output_buffer_size() {
  return output_buffer_ != 0 ? output_buffer_ : CapturePlatform::output_buffer_size();
}

bool MemoryPlatform::arguments(int argc, char** argv, std::span<const std::string_view>& words) {
  words_.clear();
  for (int i = 1; i < argc; ++i) words_.emplace_back(argv[i]);
  // The span points into words_, so it is taken once the vector is filled and holds until the next
  // call. The words themselves are views of argv, without the program's name.
  words = words_;
  return true;
}

const char* MemoryPlatform::environment(const char* name) {
  const auto it = environment_.find(name);
  // The pointer is into the stored string and holds until that variable is set again or unset.
  return it == environment_.end() ? nullptr : it->second.c_str();
}

}  // namespace wm::test
