// The DOS platform's data files, by handle, and the names in the current
// directory.
#include "platform/dos/dos_platform.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dos/fresh.h"
#include "platform/dos/staging.h"
#include "platform/fresh_name.h"

namespace wm::dos {

namespace {

// DOS takes a path of at most 128 bytes, its terminating zero included.
constexpr std::size_t kPathMax = 128;

// Function 3Dh's modes: read only, or read and write, each sharing the file
// every way ("deny none"), so that under SHARE the BBS may hold its files
// open meanwhile, as it may on the other systems.
constexpr std::uint16_t kOpenRead = 0x3D40;
constexpr std::uint16_t kOpenUpdate = 0x3D42;

// Attributes: a search for these finds hidden and system files and
// directories besides the plain ones.
constexpr std::uint16_t kDirectory = 0x10;
constexpr std::uint16_t kFindAll = 0x16;

// The disk transfer area of function 4Eh and 4Fh.
namespace dta {
constexpr std::size_t kSize = 43;
constexpr std::size_t kAttribute = 21;
constexpr std::size_t kName = 30;  // 13 bytes, zero-terminated
}  // namespace dta

// A process has 20 handles, its PSP's table, unless it asks DOS for more;
// the tables of the platform's state keep an entry for each.
constexpr std::size_t kHandles = 20;

// A name as DOS takes it: the bytes and a terminating zero.
class Path {
 public:
  // False when `name` cannot be a DOS name at all: too long, empty, or with
  // a zero byte or a wildcard, which DOS would take as a pattern.
  bool set(std::string_view name) {
    if (name.empty() || name.size() >= bytes_.size()) return false;
    for (const char c : name) {
      if (c == '\0' || c == '*' || c == '?') return false;
    }
    std::memcpy(bytes_.data(), name.data(), name.size());
    bytes_[name.size()] = '\0';
    return true;
  }
  const char* get() const { return bytes_.data(); }

 private:
  std::array<char, kPathMax> bytes_{};
};

// The error for a name Path refused.
int unusable(std::string_view name) { return name.size() >= kPathMax ? ENAMETOOLONG : ENOENT; }

// Moves the handle's position; the new position, from the start.
bool move(std::uint16_t handle, std::uint8_t whence, std::uint32_t offset, std::uint32_t& at,
          int& error) {
  Registers r;
  r.ax = static_cast<std::uint16_t>(0x4200 | whence);
  r.bx = handle;
  r.cx = static_cast<std::uint16_t>(offset >> 16);
  r.dx = static_cast<std::uint16_t>(offset);
  if (!int21(r)) {
    error = errno_of(r.ax);
    return false;
  }
  at = std::uint32_t{r.dx} << 16 | r.ax;
  return true;
}

// 64 bits of FNV-1a over the canonical name: a file's identity on a system
// where a name is the only thing that tells files apart.
constexpr std::uint64_t kHashStart = 0xCBF29CE484222325u;
std::uint64_t hash_of(const char* text, std::size_t size, std::uint64_t h) {
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 0x100000001B3u;
  }
  return h;
}

// The platform's state, in .bss rather than in the platform object, whose
// vtable pointer would put it all into the program's image.
//
// Per handle: the identity of the file it was opened on (its canonical
// name's hash); the bytes between the end of the file and a position sought
// past it, which the next write fills with zeros; and where the last
// read_at() left the position, or kMoved when another call has moved it
// since, so that a scan of headers one after another costs one call to DOS
// a header, not two.
std::array<std::uint64_t, kHandles> identities;
std::array<std::uint32_t, kHandles> gaps;
std::array<std::uint32_t, kHandles> after_read_at;
constexpr std::uint32_t kMoved = 0xFFFFFFFF;  // past the end of any data file

// The position of `handle` is no longer known to be where a read_at() left it.
void moved(std::uint16_t handle) {
  if (handle < kHandles) after_read_at[handle] = kMoved;
}

std::size_t strnlen13(const char* text) {
  std::size_t n = 0;
  while (n < 13 && text[n] != '\0') ++n;
  return n;
}

void set_dta(std::uint8_t* area) {
  Registers r;
  r.ax = 0x1A00;
  r.dx = near(area);
  int21(r);
}

// Whether `path` names an entry (hidden, system and directories too),
// whose find-first record is left in `found`.
bool find_first(const Path& path, std::uint8_t* found) {
  set_dta(found);
  Registers r;
  r.ax = 0x4E00;
  r.cx = kFindAll;
  r.dx = near(path.get());
  return int21(r);
}

// The error of an open of `path` that failed with DOS's `code`. DOS
// refuses to open a directory as it refuses a read-only file; and DOSBox
// answers "file not found" for a file it lists but the host lets no one
// read: that file is there, and cannot be opened.
int open_error(const Path& path, std::uint16_t code) {
  std::uint8_t found[dta::kSize];
  if ((code != doserr::kAccessDenied && code != doserr::kFileNotFound) ||
      !find_first(path, found)) {
    return errno_of(code);
  }
  if ((found[dta::kAttribute] & kDirectory) == 0) return EACCES;
  return code == doserr::kAccessDenied ? EISDIR : errno_of(code);
}

// `name`, one component, as DOS makes it a directory entry's name:
// trailing dots dropped, name and extension cut to 8 and 3, upper case.
std::size_t dos_component(const char* name, char (&to)[13]) {
  std::size_t n = 0;
  std::size_t part = 0;
  bool extension = false;
  for (; *name != '\0'; ++name) {
    char c = *name;
    if (c == '.') {
      if (extension) break;
      extension = true;
      part = 0;
      // Only a dot with something after it starts an extension.
      const char* rest = name + 1;
      while (*rest == '.') ++rest;
      if (*rest == '\0') break;
      to[n++] = '.';
      continue;
    }
    if (part == (extension ? 3u : 8u)) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    to[n++] = c;
    ++part;
  }
  return n;
}

// The file's identity: its canonical name (function 60h: drive, full path,
// upper case), its last component as DOS itself resolves it. The canonical
// name keeps what DOSBox's open drops (OLD. for OLD), so the last
// component is the name the directory search gives the file, or for a file
// not there the name DOS would make of it. Every spelling DOS takes for
// one file is then one identity.
FileIdentity identity_of(const Path& path) {
  char canonical[kPathMax] = {};
  Registers r;
  r.ax = 0x6000;
  r.si = near(path.get());
  r.di = near(canonical);
  const char* text = int21(r) ? canonical : path.get();
  std::size_t base = std::strlen(text);
  while (base > 0 && text[base - 1] != '\\' && text[base - 1] != '/' && text[base - 1] != ':') {
    --base;
  }
  std::uint8_t found[dta::kSize];
  char last[13];
  std::size_t size = 0;
  if (find_first(path, found)) {
    const char* name = reinterpret_cast<const char*>(found + dta::kName);
    size = strnlen13(name);
    std::memcpy(last, name, size);
  } else {
    size = dos_component(text + base, last);
  }
  return {1, hash_of(last, size, hash_of(text, base, kHashStart))};
}

bool fill_gap(std::uint16_t handle, int& error) {
  // The position is the gap's end: back to its start, then zeros.
  std::uint32_t gap = gaps[handle];
  gaps[handle] = 0;
  std::uint32_t at = 0;
  if (!move(handle, 1, 0, at, error) || !move(handle, 0, at - gap, at, error)) return false;
  const std::uint8_t zeros[64] = {};
  while (gap > 0) {
    const std::uint32_t piece = gap > sizeof zeros ? sizeof zeros : gap;
    if (!write_all(handle, zeros, piece, error)) return false;
    gap -= piece;
  }
  return true;
}

}  // namespace

Platform::Handle DosPlatform::open(std::string_view name, OpenMode mode, int& error) {
  Path path;
  if (!path.set(name)) {
    error = unusable(name);
    return kNoHandle;
  }
  Registers r;
  r.ax = mode == OpenMode::kRead ? kOpenRead : kOpenUpdate;
  r.dx = near(path.get());
  bool opened = int21(r);
  if (!opened && mode == OpenMode::kCreate && r.ax == doserr::kFileNotFound) {
    // Create-new: a file made meanwhile by someone else is opened, not
    // emptied.
    Registers c;
    c.ax = 0x5B00;
    c.cx = 0;
    c.dx = near(path.get());
    opened = int21(c);
    if (!opened && c.ax == doserr::kFileExists) {
      c = Registers{};
      c.ax = kOpenUpdate;
      c.dx = near(path.get());
      opened = int21(c);
    }
    r = c;
  }
  if (!opened) {
    error = open_error(path, r.ax);
    return kNoHandle;
  }
  int unread = 0;
  unstage(r.ax, true, unread);
  if (r.ax < kHandles) {
    gaps[r.ax] = 0;
    after_read_at[r.ax] = kMoved;
    identities[r.ax] = identity_of(path).file;
  }
  return r.ax;
}

Platform::Handle DosPlatform::open_written(std::string_view name, OpenMode mode,
                                           UntrustedLink& untrusted, int& error) {
  untrusted = {};
  if (mode != OpenMode::kCreate) return open(name, mode, error);
  const Handle h = open(name, OpenMode::kUpdate, error);
  Path path;
  Path temp;
  char temp_text[kPathMax];
  const std::size_t temp_size = fresh_name(name, temp_text);
  if (h != kNoHandle || error != ENOENT || temp_size == 0 || !path.set(name) ||
      !temp.set(std::string_view(temp_text, temp_size))) {
    return h;
  }
  std::uint16_t got = 0;
  if (!open_fresh(path.get(), temp.get(), got)) {
    error = errno_of(got);
    return kNoHandle;
  }
  int unread = 0;
  unstage(got, true, unread);
  if (got < kHandles) {
    gaps[got] = 0;
    after_read_at[got] = kMoved;
    identities[got] = identity_of(temp).file;
  }
  return got;
}

bool DosPlatform::finish_new(Handle h, bool keep, int& error) {
  std::uint16_t code = 0;
  if (finish_fresh(static_cast<std::uint16_t>(h), keep, code)) return true;
  error = errno_of(code);
  return false;
}

bool DosPlatform::status(Handle h, FileStatus& st, int& error) {
  const auto handle = static_cast<std::uint16_t>(h);
  std::uint16_t info = 0;
  std::uint16_t code = 0;
  if (!device_info(handle, info, code)) {
    error = errno_of(code);
    return false;
  }
  if ((info & kIsDevice) != 0) {
    st = {FileKind::kCharDevice, 0, {}};
    return true;
  }
  // The length by a seek to the end, and back.
  std::uint32_t here = 0;
  std::uint32_t end = 0;
  if (!move(handle, 1, 0, here, error) || !move(handle, 2, 0, end, error) ||
      !move(handle, 0, here, here, error)) {
    return false;
  }
  st.kind = FileKind::kRegular;
  st.size = end;
  st.identity = {1, handle < kHandles ? identities[handle] : 0};
  return true;
}

bool DosPlatform::status(std::string_view name, FileStatus& st, int& error) {
  Path path;
  if (!path.set(name)) {
    error = unusable(name);
    return false;
  }
  Registers r;
  r.ax = kOpenRead;
  r.dx = near(path.get());
  if (int21(r)) {
    const auto h = r.ax;
    const bool ok = status(h, st, error);
    if (ok && st.kind == FileKind::kRegular) st.identity = identity_of(path);
    int unread = 0;
    close_handle(h, unread);
    return ok;
  }
  error = open_error(path, r.ax);
  if (error == EISDIR) {
    st = {FileKind::kDirectory, 0, identity_of(path)};
    return true;
  }
  return false;
}

std::int64_t DosPlatform::read(Handle h, std::span<std::uint8_t> to, int& error) {
  moved(static_cast<std::uint16_t>(h));
  return staged_read(static_cast<std::uint16_t>(h), to, error);
}

std::int64_t DosPlatform::read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                                  int& error) {
  // Straight from the file, never from what a read ahead holds: a scan of
  // headers makes one call to DOS for each.
  const auto handle = static_cast<std::uint16_t>(h);
  if (staged(handle) && !settle(handle, false, error)) return -1;
  const bool there = handle < kHandles && after_read_at[handle] == offset;
  if (!there && !seek(h, offset, error)) return -1;
  std::size_t done = 0;
  while (done < to.size()) {
    const std::size_t want = to.size() - done;
    std::uint16_t got = 0;
    if (!int21_io(0x3F, handle, to.data() + done,
                  static_cast<std::uint16_t>(want > 0xFFF0 ? 0xFFF0 : want), got)) {
      error = errno_of(got);
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  if (handle < kHandles) after_read_at[handle] = static_cast<std::uint32_t>(offset + done);
  return static_cast<std::int64_t>(done);
}

bool DosPlatform::write(Handle h, std::span<const std::uint8_t> from, int& error) {
  const auto handle = static_cast<std::uint16_t>(h);
  moved(handle);
  if (from.empty()) return true;
  if (handle < kHandles && gaps[handle] != 0 && !fill_gap(handle, error)) return false;
  return staged_write(handle, from, error);
}

bool DosPlatform::finish_writes(Handle h, int& error) {
  return settle(static_cast<std::uint16_t>(h), true, error);
}

bool DosPlatform::seek(Handle h, std::uint64_t offset, int& error) {
  const auto handle = static_cast<std::uint16_t>(h);
  moved(handle);
  if (!settle(handle, false, error)) return false;
  if (offset > 0xFFFFFFFFu) {
    error = EFBIG;
    return false;
  }
  std::uint32_t end = 0;
  std::uint32_t at = 0;
  if (!move(handle, 2, 0, end, error) ||
      !move(handle, 0, static_cast<std::uint32_t>(offset), at, error)) {
    return false;
  }
  // FAT gives a file that grows past a gap whatever the disk held there;
  // the next write fills the gap with zeros first, as other systems do.
  if (handle < kHandles) gaps[handle] = at > end ? at - end : 0;
  return true;
}

bool DosPlatform::truncate(Handle h, std::uint64_t length, int& error) {
  const auto handle = static_cast<std::uint16_t>(h);
  moved(handle);
  if (!settle(handle, false, error)) return false;
  if (length > 0xFFFFFFFFu) {
    error = EFBIG;
    return false;
  }
  std::uint32_t end = 0;
  std::uint32_t at = 0;
  if (!move(handle, 2, 0, end, error)) return false;
  if (handle < kHandles) gaps[handle] = 0;
  if (length > end) {
    if (!move(handle, 0, static_cast<std::uint32_t>(length), at, error)) return false;
    if (handle < kHandles) gaps[handle] = at - end;
    return fill_gap(handle, error);
  }
  // A write of 0 bytes sets the file's length to the position.
  Registers r;
  if (!move(handle, 0, static_cast<std::uint32_t>(length), at, error)) return false;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = 0;
  if (!int21(r)) {
    error = errno_of(r.ax);
    return false;
  }
  return true;
}

bool DosPlatform::close(Handle h, int& error) {
  const auto handle = static_cast<std::uint16_t>(h);
  moved(handle);
  // Closed even when what was written behind could not go out.
  const bool out = unstage(handle, false, error);
  int unread = 0;
  return close_handle(handle, out ? error : unread) && out;
}

bool DosPlatform::has_entry(std::string_view name) {
  Path path;
  std::uint8_t found[dta::kSize];
  return path.set(name) && find_first(path, found);
}

bool DosPlatform::list_names(NameVisitor& visitor, int& error) {
  std::uint8_t found[dta::kSize];
  set_dta(found);
  Registers r;
  r.ax = 0x4E00;
  r.cx = kFindAll;
  r.dx = near("*.*");
  bool more = int21(r);
  if (!more) {
    if (r.ax == doserr::kNoMoreFiles || r.ax == doserr::kFileNotFound) return true;
    error = errno_of(r.ax);
    return false;
  }
  while (more) {
    const auto* text = reinterpret_cast<const char*>(found + dta::kName);
    const std::string_view name(text, strnlen13(text));
    if (name != "." && name != "..") visitor.visit(name);
    r = Registers{};
    r.ax = 0x4F00;
    more = int21(r);
  }
  if (r.ax != doserr::kNoMoreFiles) {
    error = errno_of(r.ax);
    return false;
  }
  return true;
}

}  // namespace wm::dos
