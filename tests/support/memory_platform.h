// A file system in memory under the Platform interface: a test arranges the
// names and bytes it needs, runs File, DataFiles, Output or a whole program
// on it, and reads back what was written, with no disk and no temporary
// directory. The rules a system has for names are switches, so the same
// test can be run as on POSIX, on a file system that ignores case, and on
// DOS.
//
// The data files, the directory, the standard streams (kept, as
// CapturePlatform keeps them), the command line and the environment are
// the memory platform's own, and the process is left alone; memory, error
// texts and the charset services are the native platform's, so memory
// comes from the process. A FaultyPlatform wraps it as it wraps the native
// platform, and then keeps the standard streams itself.
#ifndef WENDMARK_TESTS_SUPPORT_MEMORY_PLATFORM_H_
#define WENDMARK_TESTS_SUPPORT_MEMORY_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/platforms.h"

namespace wm::test {

class MemoryPlatform : public CapturePlatform {
 public:
  struct Rules {
    // Names that differ only in the case of ASCII letters are one name, as
    // on Windows: an entry keeps the spelling it was made with.
    bool fold_case = false;
    // DOS's names, which ignore case too: each part of a name is cut to 8
    // characters and its extension to 3, a trailing dot is dropped, and
    // names are kept in upper case. A wildcard or a second dot makes no
    // name at all. CON, PRN, AUX, NUL, CLOCK$, COMn and LPTn (any
    // extension) are devices in every directory there is, and the
    // separator may be '\' as well as '/'.
    bool dos_names = false;
  };

  MemoryPlatform() : MemoryPlatform(Rules{}) {}
  explicit MemoryPlatform(Rules rules);

  // ---- What a test arranges, and reads back ------------------------------
  //
  // Each takes a name as the programs would give it, and so follows the
  // rules: on DOS, put("users.bbs.") makes USERS.BBS.

  // Makes `name` a regular file of `bytes`, or gives the one there those bytes.
  void put(std::string_view name, std::vector<std::uint8_t> bytes);
  // The bytes of the regular file `name`; nothing when there is none.
  std::optional<std::vector<std::uint8_t>> get(std::string_view name) const;
  // Whether any entry, of whatever kind, answers to `name`.
  bool exists(std::string_view name) const;
  void make_directory(std::string_view name);
  // Something other than a regular file or a directory: a FIFO, a device,
  // a socket. It opens without blocking; reads find nothing, writes vanish.
  void make_special(std::string_view name, FileKind kind);
  // A second name, `name`, for the file `existing` (a hard link): one
  // identity, one set of bytes.
  void link(std::string_view existing, std::string_view name);
  // No open refuses to read the file, but one that would write it gets EACCES.
  void make_read_only(std::string_view name);
  void remove(std::string_view name);
  // Every later listing of the directory fails with `error`; 0 for none.
  void fail_listings(int error) { listing_error_ = error; }
  // The buffer sizes the platform gives; 0 for the native platform's.
  void set_buffer_sizes(std::size_t file, std::size_t output) {
    file_buffer_ = file;
    output_buffer_ = output;
  }
  // The environment the platform shows, which starts empty: a run on it
  // does not depend on the variables the test process was given.
  void set_environment(const std::string& name, std::optional<std::string> value);
  // How many handles are open, for a test that none is left behind.
  std::size_t open_handles() const { return handles_.size(); }

  // ---- The Platform ------------------------------------------------------

  Handle open(std::string_view name, OpenMode mode, int& error) override;
  // No symbolic links here: a written file opens as any other.
  Handle open_written(std::string_view name, OpenMode mode, UntrustedLink& untrusted,
                      int& error) override;
  bool status(Handle h, FileStatus& st, int& error) override;
  bool status(std::string_view name, FileStatus& st, int& error) override;
  std::int64_t read(Handle h, std::span<std::uint8_t> to, int& error) override;
  std::int64_t read_at(Handle h, std::span<std::uint8_t> to, std::uint64_t offset,
                       int& error) override;
  bool write(Handle h, std::span<const std::uint8_t> from, int& error) override;
  bool seek(Handle h, std::uint64_t offset, int& error) override;
  bool truncate(Handle h, std::uint64_t length, int& error) override;
  bool close(Handle h, int& error) override;
  bool has_entry(std::string_view name) override;
  bool list_names(NameVisitor& visitor, int& error) override;
  std::size_t file_buffer_size() override;
  std::size_t output_buffer_size() override;
  // The process is the test's, and is left as it is.
  bool prepare_process() override { return true; }
  // The words of argv, as a shell split them; the native platform's would
  // read the test process's own command line on Windows.
  bool arguments(int argc, char** argv, std::span<const std::string_view>& words) override;
  const char* environment(const char* name) override;

 private:
  struct Node {
    FileKind kind = FileKind::kRegular;
    std::vector<std::uint8_t> bytes;
    bool read_only = false;
  };
  struct Entry {
    std::string name;  // as stored, its parts joined by '/'
    std::uint64_t node = 0;
  };
  struct Opened {
    std::uint64_t node = 0;
    std::uint64_t position = 0;
    bool writes = false;
  };
  // What a name leads to: an entry's node, or the error of a name that
  // leads nowhere. `stored` is the name as it would be stored; `parent_ok`
  // that every directory on the way is there, so the name can be made.
  struct Lookup {
    std::uint64_t node = 0;  // 0: nothing there
    int error = 0;
    std::string stored;
    bool parent_ok = false;
  };

  // The name as the file system keeps it, or nothing for one it refuses.
  std::optional<std::string> stored_name(std::string_view name) const;
  bool same_name(std::string_view a, std::string_view b) const;
  const Entry* entry(std::string_view stored) const;
  Lookup lookup(std::string_view name) const;
  // The device a part of a name stands for on DOS; 0 for none.
  std::uint64_t device_node(std::string_view part) const;
  std::uint64_t make_node(FileKind kind);
  // Makes `name` an entry of a new node of `kind`; its node.
  std::uint64_t make_entry(std::string_view name, FileKind kind);
  Opened* opened(Handle h, int& error);

  Rules rules_;
  std::vector<Entry> entries_;  // in the order made, as the directory lists them
  std::map<std::uint64_t, Node> nodes_;
  std::map<std::string, std::uint64_t, std::less<>> devices_;  // DOS's, by name
  std::uint64_t next_node_ = 1;
  std::map<Handle, Opened> handles_;
  Handle next_handle_ = 100;
  int listing_error_ = 0;
  std::size_t file_buffer_ = 0;
  std::size_t output_buffer_ = 0;
  std::map<std::string, std::string> environment_;
  std::vector<std::string_view> words_;
};

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_MEMORY_PLATFORM_H_
