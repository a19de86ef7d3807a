// The operating system as the programs use it, as one object: data files by
// handle, the names in the current directory, the standard streams, memory
// for the programs' tables, the command line and the charset services.
//
// Each system implements all of it in a folder of its own, which the build
// chooses: posix/, windows/, and dos/ (with the start-up code and C runtime
// a DOS program needs); hosted.h holds what the first two share.
// native_platform() is the chosen one's instance; nothing in core/ or the
// programs includes a system header or knows which system it runs on.
//
// The programs take the Platform they are given, so a test can hand them
// one that fails, records or redirects: derive from PlatformWrapper and
// override what the test needs.
//
// Every implementation reports a failure the same way: false (or a
// negative count, or no handle) and an errno value (ENOENT, EIO, ENOSPC,
// ...) in `error`, which describe() turns into a text. The values are the
// project's error numbers on every system, whatever the system's own.
//
// Nothing here allocates behind the caller's back or throws: the code above
// this interface is the same freestanding C++ on every system.
#ifndef WENDMARK_PLATFORM_PLATFORM_H_
#define WENDMARK_PLATFORM_PLATFORM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace wm {

enum class OpenMode {
  kRead,  // read only; the file must exist
  // Read and write access, though the program only reads: a file the user
  // may not write is refused, as the BBS's own tools refuse it. Neither
  // created nor truncated, and never written.
  kUpdateNeverWritten,
  kUpdate,  // read and write; the file must exist and is neither created nor truncated
  kCreate,  // read and write; created when missing. The open never truncates
};

// What stands under a name, as far as the programs care.
enum class FileKind {
  kRegular,
  kDirectory,
  kFifo,
  kCharDevice,
  kBlockDevice,
  kSocket,
  kOther,
};

// Tells one file from another whatever names it goes by: the device (or
// volume) and the file's number on it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
  FileKind kind = FileKind::kOther;
  std::uint64_t size = 0;
  FileIdentity identity;
};

enum class Stream { kOut = 1, kErr = 2 };

// The terminal text of one stored byte: no charset a locale can have takes
// more bytes for a character. Empty where there is none.
struct Glyph {
  std::uint8_t size = 0;
  std::array<char, 7> bytes{};
  std::string_view text() const { return {bytes.data(), size}; }
};
using ByteTexts = std::array<Glyph, 256>;

// A charset's name as the system's converter knows it ("CP437", "UTF-8").
struct CharsetName {
  std::array<char, 40> bytes{};
  std::size_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

// Receives the names of a directory's entries, one call each, in the
// system's order. A name is valid only during its call.
class NameVisitor {
 public:
  virtual void visit(std::string_view name) = 0;

 protected:
  ~NameVisitor() = default;
};

// A name that open_written() would not write through: why, and whose.
struct UntrustedLink {
  enum class Why : std::uint8_t {
    kLinkOwner,        // a symbolic link of another user; `owner` is the link's
    kLinkInDirectory,  // a symbolic link in a directory another account controls
    kHardLinks,        // a file of more than one hard link in such a directory
  };
  bool found = false;
  std::uint64_t owner = 0;  // the link's user id, or the directory's owner
  Why why = Why::kLinkOwner;
  // The directory is the user's or root's, but writable by group or others
  // without the sticky bit.
  bool others_write = false;
};

// A block of memory for a table, reached through copy_to_table() and
// copy_from_table() rather than a pointer: on a 16-bit system it lies
// outside the program's own 64 KiB of data.
using TableBlock = std::uintptr_t;
inline constexpr TableBlock kNoTable = 0;

class Platform {
 public:
  // A data file's handle: a descriptor or a system handle, never one of the
  // standard streams.
  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;
  // Offsets, and offsets plus counts, are below 2^63: File checks that.
  static constexpr std::uint64_t kMaxOffset = (std::uint64_t{1} << 63) - 1;

  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // ---- Data files, by name relative to the current directory ----------

  // Opens `name` in `mode`, never a directory, FIFO, device or socket: what
  // the name leads to is looked at before the open and refused, unopened,
  // when it is no regular file (EISDIR for a directory, ENXIO for the
  // rest). Where the system cannot tell before the open (a DOS device
  // name), it is opened without blocking and refused after. No handle goes
  // to child processes. kCreate creates a
  // missing file but truncates nothing: File cuts a file it rewrites where
  // its writes ended, with truncate(). A name is given as typed on the command
  // line (in the command line's charset) or as a fixed name. Returns the
  // handle, or kNoHandle with `error` set; a directory gives EISDIR.
  virtual Handle open(std::string_view name, OpenMode mode, int& error) = 0;

  // Opens `name` as open() does, for a file the program is to write: a
  // symbolic link on the way to it (the name itself, or a directory in it)
  // is followed only when it belongs to the effective user or to the
  // superuser. Anyone who may add entries to a directory may plant a link
  // there, and the link would make the program write wherever the user may
  // write. Any other link gives kNoHandle, error ELOOP and its owner in
  // `untrusted`, before anything is created or opened.
  //
  // In a directory that someone other than the effective user and the
  // superuser may change (owned by another user, or writable by group or
  // others without the sticky bit), no symbolic link of any owner is
  // followed, and a file of more than one hard link is refused: that
  // account can rename a link to any file into the written name.
  //
  // kCreate makes a file that is not there under a temporary name of its
  // own (see finish_new()), never under its name.
  //
  // The default, open(), is for a system without symbolic links (DOS), or
  // where making one takes a privilege that only administrators hold
  // (Windows, as it is installed).
  virtual Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                              int& error) {
    untrusted = {};
    return open(name, mode, error);
  }

  // To be called right after close(h), for a handle open_written() gave in
  // kCreate. A file that was not there at that open was made, with
  // exclusive creation, under a temporary name of its own in the directory
  // its name leads to (platform/fresh_name.h); `keep` (every write went
  // out) gives it its name, else the temporary is removed. A run killed
  // before leaves no file under the name, only the temporary, which the
  // next such open takes over. True, doing nothing, for any other handle,
  // and where open_written() made the file under its name.
  virtual bool finish_new(Handle /*h*/, bool /*keep*/, int& /*error*/) { return true; }

  // The status of an open file, or of the file `name` leads to (links
  // followed). False with `error` set when it cannot be had.
  virtual bool status(Handle h, FileStatus& st, int& error) = 0;
  virtual bool status(std::string_view name, FileStatus& st, int& error) = 0;

  // One read of up to to.size() bytes at the current position: the count,
  // 0 at the end of the file, or -1 with `error` set.
  virtual std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) = 0;

  // Reads to.size() bytes at byte `offset` straight from the file, one
  // positioned read: the count (short only at the end of the file), or -1
  // with `error` set. The current position is undefined afterwards: seek
  // before the next read() or write().
  virtual std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                               int& error) = 0;

  // Writes all of `from` at the current position; false with `error` set.
  virtual bool write(Handle h, std::span<const std::uint8_t> from, int& error) = 0;

  // Puts out what write() took but holds back still (a system that writes
  // behind, out of the caller's sight); false with `error` set as a failed
  // write() would be. Every other call on the handle does so too, but with
  // its own failure.
  virtual bool finish_writes(Handle, int&) { return true; }

  // Positions at byte `offset` from the start.
  virtual bool seek(Handle h, std::uint64_t offset, int& error) = 0;

  // Cuts the file to `length` bytes (or extends it with zeros), leaving the
  // position undefined: seek before the next read() or write().
  virtual bool truncate(Handle h, std::uint64_t length, int& error) = 0;

  // Closes the handle; it is released whatever the result.
  virtual bool close(Handle h, int& error) = 0;

  // ---- The current directory ---------------------------------------------

  // Whether the current directory has an entry called `name` itself, of any
  // kind, a link leading nowhere included. A system whose names ignore case
  // finds it in any case.
  virtual bool has_entry(std::string_view name) = 0;

  // Hands every name in the current directory to `visitor`. False with
  // `error` set when the directory cannot be listed.
  virtual bool list_names(NameVisitor& visitor, int& error) = 0;

  // ---- Standard streams ----------------------------------------------------

  // Writes all of `bytes` to standard output or error, unchanged (no
  // line-end translation), waiting for a stream that cannot take them yet
  // (a non-blocking pipe that is full); false with `error` set.
  virtual bool write_standard(Stream s, std::span<const char> bytes, int& error) = 0;

  // As write_standard(), but the platform may hold the bytes back, to go
  // out with later ones in fewer, larger writes. A failure of bytes held
  // back is that of the next call on the stream: write_standard_behind()
  // or finish_standard(). What is held back goes out before anything is
  // written to either stream, so their order on a console stays.
  virtual bool write_standard_behind(Stream s, std::span<const char> bytes, int& error) {
    return write_standard(s, bytes, error);
  }
  // Puts out what write_standard_behind() holds back of the stream; false
  // with `error` set as a failed write_standard() would be.
  virtual bool finish_standard(Stream, int&) { return true; }

  // Whether the stream is a terminal (a console), which would act on
  // control bytes rather than keep them.
  virtual bool is_terminal(Stream s) = 0;

  // ---- Failures ------------------------------------------------------------

  // The text for an error number.
  virtual std::string_view describe(int error) = 0;

  // ---- Memory --------------------------------------------------------------

  // A zero-filled block of `bytes` in the program's own memory, or null
  // with `error` set (ENOMEM when there is none). Released by release() or
  // by the end of the process.
  virtual void* allocate(std::size_t bytes, int& error) = 0;
  virtual void release(void* block) = 0;

  // A block of `bytes` for a buffer, its bytes unset, or null with `error`
  // set; released by release(). Unlike allocate() it touches none of its
  // memory, so a buffer costs only the pages a run fills. By default it is
  // allocate(): a system that gives memory as it is touched overrides it.
  virtual void* allocate_buffer(std::size_t bytes, int& error) { return allocate(bytes, error); }

  // A zero-filled table of `bytes`, or kNoTable with `error` set.
  virtual TableBlock allocate_table(std::size_t bytes, int& error) = 0;
  virtual void release_table(TableBlock table) = 0;
  // Copies between the table's bytes from `offset` on and a buffer; the
  // caller keeps within the table.
  virtual void copy_to_table(TableBlock table, std::size_t offset,
                             std::span<const std::uint8_t> from) = 0;
  virtual void copy_from_table(TableBlock table, std::size_t offset,
                               std::span<std::uint8_t> to) = 0;

  // The size of buffer that suits this system for a data file's reads and
  // writes, and for a standard stream: large where memory is plenty, small
  // in a 16-bit program.
  virtual std::size_t file_buffer_size() = 0;
  virtual std::size_t output_buffer_size() = 0;

  // ---- The process ---------------------------------------------------------

  // Readies the process before any file is opened: every standard stream is
  // open (on the null device where it was closed), so no data file can take
  // its place, and writing to a closed pipe, or past the file-size limit,
  // fails instead of ending the process. False when that cannot be done.
  virtual bool prepare_process() = 0;

  // The command-line words after the program name, as the data files hold
  // their text (on Windows, in the console's code page), split at blanks
  // but for a word typed within double quotes. The words stay valid for the
  // life of the process. False when they cannot be had (no memory).
  virtual bool arguments(int argc, char** argv, std::span<const std::string_view>& words) = 0;

  // The value of the environment variable `name`, or null when it is unset.
  virtual const char* environment(const char* name) = 0;

  // Whether the system's own programs give their usage text for "/?" (DOS
  // and Windows do), as well as for "--help".
  virtual bool takes_slash_help() = 0;

  // ---- Charset services ----------------------------------------------------
  //
  // The system's character-set converter, for showing the data files' code
  // page on a terminal of another charset (core/charset.h). Charset names
  // are the system's own ("CP437", "IBM850", "UTF-8", "ANSI_X3.4-1968").
  // Where the console shows the code page itself (Windows, DOS) there is
  // nothing to convert: locale_charset() names the console's code page and
  // the table of byte_texts() to it is the identity, so WENDMARK_CHARSET
  // changes nothing and says nothing.

  // Entry b: the text, in charset `to`, of byte b taken alone as a
  // character of charset `from`; empty where `from` gives b no character or
  // `to` lacks it. False when the system cannot convert from `from` to
  // `to`, or when some byte alone is only the start of a character of
  // `from`: that is no one-byte charset (UTF-8, UTF-16, Shift-JIS).
  virtual bool byte_texts(std::string_view from, std::string_view to, ByteTexts& texts) = 0;

  // Whether `text` is whole, valid text in `charset`, a charset the system
  // knows.
  virtual bool is_text(std::string_view text, std::string_view charset) = 0;

  // The charset of the character type (LC_CTYPE) that the environment
  // selects through LC_ALL, LC_CTYPE and LANG, as setlocale(LC_CTYPE, "")
  // would take it, but leaving the process's own locale untouched. False
  // when the locale those name is not installed.
  virtual bool locale_charset(CharsetName& charset) = 0;

 protected:
  // Not virtual: a Platform is never destroyed through this interface, and
  // a virtual destructor would make every program carry the C++ runtime's
  // operator delete for a deleting destructor nothing calls.
  ~Platform() = default;
};

// The system this program runs on.
Platform& native_platform();

// A Platform that hands every call to another one, for a test to override
// what it needs.
class PlatformWrapper : public Platform {
 public:
  explicit PlatformWrapper(Platform& target) : target_(target) {}
  Platform& target() { return target_; }

  Handle open(std::string_view name, OpenMode mode, int& error) override {
    return target_.open(name, mode, error);
  }
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override {
    return target_.open_written(name, mode, untrusted, error);
  }
  bool finish_new(Handle h, bool keep, int& error) override {
    return target_.finish_new(h, keep, error);
  }
  bool status(Handle h, FileStatus& st, int& error) override {
    return target_.status(h, st, error);
  }
  bool status(std::string_view name, FileStatus& st, int& error) override {
    return target_.status(name, st, error);
  }
  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override {
    return target_.read(h, to, error);
  }
  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override {
    return target_.read_at(h, to, offset, error);
  }
  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override {
    return target_.write(h, from, error);
  }
  bool finish_writes(Handle h, int& error) override { return target_.finish_writes(h, error); }
  bool seek(Handle h, std::uint64_t offset, int& error) override {
    return target_.seek(h, offset, error);
  }
  bool truncate(Handle h, std::uint64_t length, int& error) override {
    return target_.truncate(h, length, error);
  }
  bool close(Handle h, int& error) override { return target_.close(h, error); }
  bool has_entry(std::string_view name) override { return target_.has_entry(name); }
  bool list_names(NameVisitor& visitor, int& error) override {
    return target_.list_names(visitor, error);
  }
  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    return target_.write_standard(s, bytes, error);
  }
  // write_standard_behind() and finish_standard() are the Platform's own,
  // so that whatever reaches a standard stream goes through the
  // write_standard() a test overrides.
  bool is_terminal(Stream s) override { return target_.is_terminal(s); }
  std::string_view describe(int error) override { return target_.describe(error); }
  void* allocate(std::size_t bytes, int& error) override { return target_.allocate(bytes, error); }
  void release(void* block) override { target_.release(block); }
  void* allocate_buffer(std::size_t bytes, int& error) override {
    return target_.allocate_buffer(bytes, error);
  }
  TableBlock allocate_table(std::size_t bytes, int& error) override {
    return target_.allocate_table(bytes, error);
  }
  void release_table(TableBlock table) override { target_.release_table(table); }
  void copy_to_table(TableBlock table, std::size_t offset,
                     std::span<const std::uint8_t> from) override {
    target_.copy_to_table(table, offset, from);
  }
  void copy_from_table(TableBlock table, std::size_t offset, std::span<std::uint8_t> to) override {
    target_.copy_from_table(table, offset, to);
  }
  std::size_t file_buffer_size() override { return target_.file_buffer_size(); }
  std::size_t output_buffer_size() override { return target_.output_buffer_size(); }
  bool prepare_process() override { return target_.prepare_process(); }
  bool arguments(int argc, char** argv, std::span<const std::string_view>& words) override {
    return target_.arguments(argc, argv, words);
  }
  const char* environment(const char* name) override { return target_.environment(name); }
  bool takes_slash_help() override { return target_.takes_slash_help(); }
  bool byte_texts(std::string_view from, std::string_view to, ByteTexts& texts) override {
    return target_.byte_texts(from, to, texts);
  }
  bool is_text(std::string_view text, std::string_view charset) override {
    return target_.is_text(text, charset);
  }
  bool locale_charset(CharsetName& charset) override { return target_.locale_charset(charset); }

 private:
  Platform& target_;
};

}  // namespace wm

#endif  // WENDMARK_PLATFORM_PLATFORM_H_
