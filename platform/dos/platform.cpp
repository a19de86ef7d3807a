// The platform layer on MS-DOS (3.3 or later, FreeDOS, DOSBox), in real
// mode, through int 21h alone.
//
// Handles read and write bytes as they are: DOS has no text mode of its
// own, so nothing turns "\n" into "\r\n" or stops at byte 0x1A in a file.
// Names are 8.3 and ignore case, which DOS sees to itself. There are no
// links, so one file under two names is one canonical name (TRUENAME) under
// two spellings. A device (CON, NUL, AUX, PRN, COMn, LPTn) answers to its
// name in every directory; it opens as a device and is refused by the
// caller. Tables live in DOS memory blocks outside the program's segment.
#include "platform/platform.h"

#include <cerrno>
#include <cstring>

#include "formats/pstring.h"
#include "platform/dos/dos.h"
#include "platform/dos/fresh.h"
#include "platform/fresh_name.h"

namespace wm {

namespace {

using dos::int21;
using dos::near;
using dos::Registers;

// DOS's error codes, as int 21h returns them in AX.
namespace doserr {
constexpr std::uint16_t kInvalidFunction = 0x01;
constexpr std::uint16_t kFileNotFound = 0x02;
constexpr std::uint16_t kPathNotFound = 0x03;
constexpr std::uint16_t kTooManyOpen = 0x04;
constexpr std::uint16_t kAccessDenied = 0x05;
constexpr std::uint16_t kInvalidHandle = 0x06;
constexpr std::uint16_t kNoMemory = 0x08;
constexpr std::uint16_t kInvalidDrive = 0x0F;
constexpr std::uint16_t kWriteProtect = 0x13;
constexpr std::uint16_t kSharing = 0x20;
constexpr std::uint16_t kLock = 0x21;
constexpr std::uint16_t kDiskFull = 0x27;
constexpr std::uint16_t kFileExists = 0x50;
constexpr std::uint16_t kNoMoreFiles = 0x12;
}  // namespace doserr

// The project's error number for a DOS error code. What is not a missing
// name, a refusal, a full disk or no memory is a failure of the device:
// drive not ready, read or write fault, a critical error failed.
int errno_of(std::uint16_t code) {
  switch (code) {
    case doserr::kFileNotFound:
    case doserr::kPathNotFound:
    case doserr::kInvalidDrive:
    case doserr::kNoMoreFiles:
      return ENOENT;
    case doserr::kAccessDenied:
    case doserr::kWriteProtect:
    case doserr::kSharing:
    case doserr::kLock:
      return EACCES;
    case doserr::kTooManyOpen:
      return EMFILE;
    case doserr::kInvalidHandle:
      return EBADF;
    case doserr::kNoMemory:
      return ENOMEM;
    case doserr::kDiskFull:
      return ENOSPC;
    case doserr::kFileExists:
      return EEXIST;
    case doserr::kInvalidFunction:
      return EINVAL;
    default:
      return EIO;
  }
}

// The texts of the error numbers, worded as on the other systems so that
// a line reads the same wherever the program ran.
struct ErrorText {
  int error;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {ENOENT, "No such file or directory"},
    {EACCES, "Permission denied"},
    {EIO, "Input/output error"},
    {ENOSPC, "No space left on device"},
    {ENOMEM, "Cannot allocate memory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {EBADF, "Bad file descriptor"},
    {EMFILE, "Too many open files"},
    {EEXIST, "File exists"},
    {EPIPE, "Broken pipe"},
    {ENAMETOOLONG, "File name too long"},
    {EFBIG, "File too large"},
    {EROFS, "Read-only file system"},
};

// IOCTL 4400h's device information: bit 7 a device, bits 0 and 1 the
// console's input and output.
constexpr std::uint16_t kIsDevice = 0x80;
constexpr std::uint16_t kIsConsole = 0x03;

// Attributes: a search for these finds hidden and system files and
// directories besides the plain ones.
constexpr std::uint16_t kDirectory = 0x10;
constexpr std::uint16_t kFindAll = 0x16;

// DOS takes a path of at most 128 bytes, its terminating zero included.
constexpr std::size_t kPathMax = 128;

// Function 3Dh's modes: read only, or read and write, each sharing the file
// every way ("deny none"), so that under SHARE the BBS may hold its files
// open meanwhile, as it may on the other systems.
constexpr std::uint16_t kOpenRead = 0x3D40;
constexpr std::uint16_t kOpenUpdate = 0x3D42;

// The disk transfer area of function 4Eh and 4Fh.
namespace dta {
constexpr std::size_t kSize = 43;
constexpr std::size_t kAttribute = 21;
constexpr std::size_t kName = 30;      // 13 bytes, zero-terminated
}  // namespace dta

// A process has 20 handles, its PSP's table, unless it asks DOS for more;
// the tables of the platform's state keep an entry for each.
constexpr std::size_t kHandles = 20;

// The standard streams: DOS opens 0-4 for every program (in, out, error,
// AUX, PRN).
constexpr std::uint16_t kStandardHandles = 3;

// The command line: PSP:80h holds its length, then the text after the
// program's name, CR-terminated.
constexpr std::uint16_t kCommandTail = 0x80;
constexpr std::size_t kCommandTailMax = 127;
constexpr std::uint16_t kEnvironmentSegment = 0x2C;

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
int unusable(std::string_view name) {
  return name.size() >= kPathMax ? ENAMETOOLONG : ENOENT;
}

bool device_info(std::uint16_t handle, std::uint16_t& info, std::uint16_t& error) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  if (!int21(r)) {
    error = r.ax;
    return false;
  }
  info = r.dx;
  return true;
}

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

bool write_all(std::uint16_t handle, const std::uint8_t* p, std::size_t size, int& error) {
  while (size > 0) {
    // A write of 0 bytes would set the file's length: never one here.
    const std::size_t piece = size > 0x8000 ? 0x8000 : size;
    Registers r;
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<std::uint16_t>(piece);
    r.dx = near(p);
    if (!int21(r)) {
      error = errno_of(r.ax);
      return false;
    }
    // DOS says nothing of a full disk but the count.
    if (r.ax == 0) {
      error = ENOSPC;
      return false;
    }
    p += r.ax;
    size -= r.ax;
  }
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
// The command line's words and the text they are in.
std::array<char, kCommandTailMax> argument_text;
std::array<std::string_view, kCommandTailMax / 2 + 1> argument_words;
// The value of the variable environment() found last.
std::array<char, 128> variable_value;

// The position of `handle` is no longer known to be where a read_at() left it.
void moved(std::uint16_t handle) {
  if (handle < kHandles) after_read_at[handle] = kMoved;
}

class DosPlatform final : public Platform {
 public:
  Handle open(std::string_view name, OpenMode mode, int& error) override {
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
      // DOS refuses to open a directory as it refuses a read-only file.
      error = open_error(path, r.ax);
      return kNoHandle;
    }
    if (r.ax < kHandles) {
      gaps[r.ax] = 0;
      after_read_at[r.ax] = kMoved;
      identities[r.ax] = identity_of(path).file;
    }
    return r.ax;
  }

  // A file that is not there is made under its temporary name
  // (platform/dos/fresh.h).
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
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
    if (!dos::open_fresh(path.get(), temp.get(), got)) {
      error = errno_of(got);
      return kNoHandle;
    }
    if (got < kHandles) {
      gaps[got] = 0;
      after_read_at[got] = kMoved;
      identities[got] = identity_of(temp).file;
    }
    return got;
  }

  bool finish_new(Handle h, bool keep, int& error) override {
    std::uint16_t code = 0;
    if (dos::finish_fresh(static_cast<std::uint16_t>(h), keep, code)) return true;
    error = errno_of(code);
    return false;
  }

  bool status(Handle h, FileStatus& st, int& error) override {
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

  bool status(std::string_view name, FileStatus& st, int& error) override {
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
      Registers c;
      c.ax = 0x3E00;
      c.bx = h;
      int21(c);
      return ok;
    }
    error = open_error(path, r.ax);
    if (error == EISDIR) {
      st = {FileKind::kDirectory, 0, identity_of(path)};
      return true;
    }
    return false;
  }

  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    moved(static_cast<std::uint16_t>(h));
    Registers r;
    r.ax = 0x3F00;
    r.bx = static_cast<std::uint16_t>(h);
    r.cx = static_cast<std::uint16_t>(to.size() > 0xFFF0 ? 0xFFF0 : to.size());
    r.dx = near(to.data());
    if (!int21(r)) {
      error = errno_of(r.ax);
      return -1;
    }
    return r.ax;
  }

  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override {
    const auto handle = static_cast<std::uint16_t>(h);
    const bool there = handle < kHandles && after_read_at[handle] == offset;
    if (!there && !seek(h, offset, error)) return -1;
    std::size_t done = 0;
    while (done < to.size()) {
      const std::int64_t got = read(h, to.subspan(done), error);
      if (got < 0) return -1;
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (handle < kHandles) after_read_at[handle] = static_cast<std::uint32_t>(offset + done);
    return static_cast<std::int64_t>(done);
  }

  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override {
    const auto handle = static_cast<std::uint16_t>(h);
    moved(handle);
    if (from.empty()) return true;
    if (handle < kHandles && gaps[handle] != 0 && !fill_gap(handle, error)) return false;
    return write_all(handle, from.data(), from.size(), error);
  }

  bool seek(Handle h, std::uint64_t offset, int& error) override {
    const auto handle = static_cast<std::uint16_t>(h);
    moved(handle);
    if (offset > 0xFFFFFFFFu) {
      error = EFBIG;
      return false;
    }
    std::uint32_t end = 0;
    std::uint32_t at = 0;
    if (!move(handle, 2, 0, end, error) || !move(handle, 0, static_cast<std::uint32_t>(offset), at,
                                                 error)) {
      return false;
    }
    // FAT gives a file that grows past a gap whatever the disk held there;
    // the next write fills the gap with zeros first, as other systems do.
    if (handle < kHandles) gaps[handle] = at > end ? at - end : 0;
    return true;
  }

  bool truncate(Handle h, std::uint64_t length, int& error) override {
    const auto handle = static_cast<std::uint16_t>(h);
    moved(handle);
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

  bool close(Handle h, int& error) override {
    moved(static_cast<std::uint16_t>(h));
    Registers r;
    r.ax = 0x3E00;
    r.bx = static_cast<std::uint16_t>(h);
    if (!int21(r)) {
      error = errno_of(r.ax);
      return false;
    }
    return true;
  }

  bool has_entry(std::string_view name) override {
    Path path;
    std::uint8_t found[dta::kSize];
    return path.set(name) && find_first(path, found);
  }

  bool list_names(NameVisitor& visitor, int& error) override {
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

  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    return write_all(static_cast<std::uint16_t>(s),
                     reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), error);
  }

  bool is_terminal(Stream s) override {
    std::uint16_t info = 0;
    std::uint16_t code = 0;
    return device_info(static_cast<std::uint16_t>(s), info, code) && (info & kIsDevice) != 0 &&
           (info & kIsConsole) != 0;
  }

  std::string_view describe(int error) override {
    for (const ErrorText& e : kErrorTexts) {
      if (e.error == error) return e.text;
    }
    // "Unknown error N".
    static char unknown[24] = "Unknown error ";
    std::size_t n = 14;
    char digits[6];
    std::size_t k = 0;
    auto v = static_cast<unsigned>(error < 0 ? -error : error);
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && k < sizeof digits);
    if (error < 0) unknown[n++] = '-';
    while (k > 0) unknown[n++] = digits[--k];
    return {unknown, n};
  }

  void* allocate(std::size_t bytes, int& error) override {
    void* block = dos::heap_allocate(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
      error = ENOMEM;
      return nullptr;
    }
    std::memset(block, 0, bytes);
    return block;
  }

  void release(void* block) override { dos::heap_release(block); }

  TableBlock allocate_table(std::size_t bytes, int& error) override {
    // A table at the top of free memory, so that the heap, just above the
    // program, keeps room to grow.
    constexpr std::uint16_t kLastFit = 2;
    if (bytes > 0xFFFF0) {
      error = ENOMEM;
      return kNoTable;
    }
    Registers get;
    get.ax = 0x5800;
    const bool have_strategy = int21(get);
    if (have_strategy) {
      Registers set;
      set.ax = 0x5801;
      set.bx = kLastFit;
      int21(set);
    }
    Registers r;
    r.ax = 0x4800;
    r.bx = static_cast<std::uint16_t>((bytes + 15) >> 4);
    const bool allocated = int21(r);
    if (have_strategy) {
      Registers set;
      set.ax = 0x5801;
      set.bx = get.ax;
      int21(set);
    }
    if (!allocated) {
      error = errno_of(r.ax);
      return kNoTable;
    }
    dos::far_fill(r.ax, 0, 0, bytes);
    return r.ax;
  }

  void release_table(TableBlock table) override {
    const auto segment = static_cast<std::uint16_t>(table);
    std::uint8_t failed;
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "movb $0x49, %%ah\n\t"
        "int $0x21\n\t"
        "setc %[failed]\n\t"
        "popw %%es"
        : [failed] "=qm"(failed)
        : [segment] "r"(segment)
        : "ax", "memory", "cc");
  }

  void copy_to_table(TableBlock table, std::size_t offset,
                     std::span<const std::uint8_t> from) override {
    dos::far_write(static_cast<std::uint16_t>(table), offset, from.data(), from.size());
  }

  void copy_from_table(TableBlock table, std::size_t offset,
                       std::span<std::uint8_t> to) override {
    dos::far_read(static_cast<std::uint16_t>(table), offset, to.data(), to.size());
  }

  // Small: every buffer comes out of the program's one segment, and postscan
  // holds two of them beside its 83 KiB of tables. A file's buffer holds a
  // whole USERS.BBS record (1,016 bytes), the most a program reads at once.
  std::size_t file_buffer_size() override { return 1024; }
  std::size_t output_buffer_size() override { return 512; }

  bool prepare_process() override {
    // Run from a batch file, unattended, a program must never wait for
    // "Abort, Retry, Fail?": a critical error fails the call that met it,
    // which then reports it. DOS restores the handler when the program
    // ends.
    asm volatile(
        "movw $0x2524, %%ax\n\t"
        "movw $1f, %%dx\n\t"
        "int $0x21\n\t"
        "jmp 2f\n"
        "1:\n\t"
        "movb $3, %%al\n\t"  // fail the call
        "iret\n"
        "2:"
        :
        :
        : "ax", "dx", "memory");
    // A standard stream closed by the parent is the lowest free handle, and
    // the next file opened would take its place: NUL takes it first.
    for (std::uint16_t h = 0; h < kStandardHandles; ++h) {
      std::uint16_t info = 0;
      std::uint16_t code = 0;
      if (device_info(h, info, code) || code != doserr::kInvalidHandle) continue;
      Registers r;
      r.ax = h == 0 ? 0x3D00 : 0x3D01;
      r.dx = near("NUL");
      if (!int21(r)) return false;
      if (r.ax != h) {
        Registers dup;
        dup.ax = 0x4600;
        dup.bx = r.ax;
        dup.cx = h;
        const bool moved = int21(dup);
        Registers c;
        c.ax = 0x3E00;
        c.bx = r.ax;
        int21(c);
        if (!moved) return false;
      }
    }
    return true;
  }

  bool arguments(int, char**, std::span<const std::string_view>& words) override {
    // The words of the command tail: split at blanks and tabs, but for
    // blanks within double quotes, which are dropped. A pair of quotes
    // with nothing between them is an empty word.
    std::uint8_t length = 0;
    dos::far_read(dos::psp(), kCommandTail, &length, 1);
    if (length > kCommandTailMax) length = kCommandTailMax;
    char tail[kCommandTailMax];
    dos::far_read(dos::psp(), kCommandTail + 1, tail, length);
    std::size_t used = 0;
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < length && tail[i] != '\r') {
      if (tail[i] == ' ' || tail[i] == '\t') {
        ++i;
        continue;
      }
      const std::size_t start = used;
      bool quoted = false;
      while (i < length && tail[i] != '\r' && (quoted || (tail[i] != ' ' && tail[i] != '\t'))) {
        if (tail[i] == '"') {
          quoted = !quoted;
        } else {
          argument_text[used++] = tail[i];
        }
        ++i;
      }
      if (count < argument_words.size()) argument_words[count++] = std::string_view(argument_text.data() + start,
                                                                    used - start);
    }
    words = std::span<const std::string_view>(argument_words.data(), count);
    return true;
  }

  const char* environment(const char* name) override {
    // NAME=value strings, each zero-terminated, then an empty one.
    std::uint16_t segment = 0;
    dos::far_read(dos::psp(), kEnvironmentSegment, &segment, 2);
    if (segment == 0) return nullptr;
    const std::size_t name_size = std::strlen(name);
    constexpr std::uint32_t kEnvironmentMax = 0x8000;
    std::uint32_t at = 0;
    while (at < kEnvironmentMax) {
      std::size_t n = 0;
      char c = 0;
      for (; at + n < kEnvironmentMax; ++n) {
        dos::far_read(segment, at + n, &c, 1);
        if (c == '\0') break;
        if (n < variable_value.size()) variable_value[n] = c;
      }
      if (n == 0) return nullptr;
      if (n > name_size && n <= variable_value.size() && variable_value[name_size] == '=' &&
          std::memcmp(variable_value.data(), name, name_size) == 0) {
        std::memmove(variable_value.data(), variable_value.data() + name_size + 1, n - name_size - 1);
        variable_value[n - name_size - 1] = '\0';
        return variable_value.data();
      }
      at += static_cast<std::uint32_t>(n) + 1;
    }
    return nullptr;
  }

  // As DOS's own commands do.
  bool takes_slash_help() override { return true; }

  bool byte_texts(std::string_view /*from*/, std::string_view to, ByteTexts& texts) override {
    // See platform.h: the console shows every code page's bytes as stored.
    if (!is_console_page(to)) return false;
    for (int b = 0; b < 256; ++b) {
      texts[b] = Glyph{};
      texts[b].bytes[0] = static_cast<char>(b);
      texts[b].size = 1;
    }
    return true;
  }

  bool is_text(std::string_view, std::string_view charset) override {
    // Every byte is a character of a one-byte code page.
    return is_console_page(charset);
  }

  bool locale_charset(CharsetName& charset) override {
    page_name(charset);
    return true;
  }

 private:
  // The active code page (function 6601h, DOS 3.3), 437 where DOS cannot
  // say.
  static unsigned console_page() {
    Registers r;
    r.ax = 0x6601;
    return int21(r) && r.bx != 0 ? r.bx : 437;
  }

  // "CP437" for code page 437.
  static void page_name(CharsetName& charset) {
    char digits[6];
    std::size_t k = 0;
    unsigned v = console_page();
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    charset.bytes[0] = 'C';
    charset.bytes[1] = 'P';
    charset.size = 2;
    while (k > 0) charset.bytes[charset.size++] = digits[--k];
  }

  static bool is_console_page(std::string_view name) {
    CharsetName mine;
    page_name(mine);
    return equal_nocase(name, mine.text());
  }

  static std::size_t strnlen13(const char* text) {
    std::size_t n = 0;
    while (n < 13 && text[n] != '\0') ++n;
    return n;
  }

  static void set_dta(std::uint8_t* area) {
    Registers r;
    r.ax = 0x1A00;
    r.dx = near(area);
    int21(r);
  }

  // Whether `path` names an entry (hidden, system and directories too),
  // whose find-first record is left in `found`.
  static bool find_first(const Path& path, std::uint8_t* found) {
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
  static int open_error(const Path& path, std::uint16_t code) {
    std::uint8_t found[dta::kSize];
    if ((code != doserr::kAccessDenied && code != doserr::kFileNotFound) ||
        !find_first(path, found)) {
      return errno_of(code);
    }
    if ((found[dta::kAttribute] & kDirectory) == 0) return EACCES;
    return code == doserr::kAccessDenied ? EISDIR : errno_of(code);
  }

  // The file's identity: its canonical name (function 60h: drive, full
  // path, upper case), its last component as DOS itself resolves it. The
  // canonical name keeps what DOSBox's open drops (OLD. for OLD), so the
  // last component is the name the directory search gives the file, or for
  // a file not there the name DOS would make: trailing dots dropped, name
  // and extension cut to 8 and 3, upper case. Every spelling DOS takes for
  // one file is then one identity.
  static FileIdentity identity_of(const Path& path) {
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
    std::uint64_t h = hash_of(text, base, kHashStart);
    return {1, hash_of(last, size, h)};
  }

  // `name`, one component, as DOS makes it a directory entry's name.
  static std::size_t dos_component(const char* name, char (&to)[13]) {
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

  static bool fill_gap(std::uint16_t handle, int& error) {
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

};

}  // namespace

Platform& native_platform() {
  static DosPlatform platform;
  return platform;
}

}  // namespace wm
