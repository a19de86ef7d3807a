// The data files of one run: finding the BBS's fixed names on a file system
// that tells case, opening them safely, and saying what went wrong.
//
// The files were named for a system where MSGHDR.BBS, msghdr.bbs and
// MsgHdr.Bbs are one file; data directories copied from there often hold
// them in lower or mixed case. Every program looks its fixed names up here
// so that it takes the file whatever its case and never makes a twin of it.
#ifndef WENDMARK_CORE_DATAFILE_H_
#define WENDMARK_CORE_DATAFILE_H_

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "core/failure.h"
#include "core/file.h"
#include "core/output.h"
#include "platform/platform.h"

namespace wm {

// What a run does with a file it opens.
enum class Use {
  kRead,   // only reads it
  kWrite,  // writes it
  // Writes it if it is there; its absence is no failure, as the caller
  // then creates it.
  kWriteIfPresent,
};

class DataFiles {
 public:
  // `nothing_done` ends the line that refuses one file under two names,
  // e.g. "nothing rebuilt". Lines go to `err`, each naming `program`.
  DataFiles(Platform& platform, std::string_view program, std::string_view nothing_done,
            Output& err)
      : platform_(platform), program_(program), nothing_done_(nothing_done), err_(err) {}
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;

  Platform& platform() { return platform_; }

  // The name in the current directory that the fixed (upper-case) name
  // `fixed` stands for:
  //   - an entry named exactly `fixed` (found without listing the
  //     directory);
  //   - else the single entry whose name equals `fixed` but for the case of
  //     ASCII letters;
  //   - else `fixed` itself, which is where a program that creates the
  //     file creates it.
  // When two or more entries differ from `fixed` only in case and none has
  // it exactly, no guess is made: the line naming them is reported and the
  // result is empty; the caller acts as when the file cannot be opened.
  // Look a name up once per run and use the result for every open of it;
  // it stays valid for the life of this object, as `fixed` must.
  std::optional<std::string_view> find(std::string_view fixed);

  // Opens `name` for `use`; `name` must outlive the File. Every failure is
  // reported (but a missing file opened kWriteIfPresent): one that cannot
  // be opened, one refused for its kind or for a link of another user on
  // the way to a written file, one that failed past the open itself. A
  // written file is refused, and reported, before anything is written to
  // it, when it is a file this run has already opened (but for an earlier
  // open of that written file under the same name), looked at by its name
  // and again through the open handle; and when the handle holds another
  // file than the name led to just before the open. The result is not open
  // after any of these; its failure says which it was, for the program's
  // own outcome.
  File open(std::string_view name, OpenMode mode, Use use = Use::kRead);

  // False, and reported, when two of `names` lead to one existing file (a
  // link, hard or symbolic, or the same name twice over). Names that lead
  // nowhere are not compared.
  bool distinct(std::initializer_list<std::string_view> names);

  // Warns, and returns false, when `size` bytes of the file `name` are not a
  // whole number of `record`-byte records; `piece` says what becomes of
  // the last one.
  bool whole_records(std::string_view name, std::uint64_t size, std::uint64_t record,
                     Failure::Piece piece);

  // The one way a run says what went wrong: the line for `failure`.
  void report(const Failure& failure);
  void report(const File& f) { report(Failure::of(f)); }
  // Reports what `f` met, and gives `status` back for the run to end with.
  int failed(const File& f, int status) {
    report(f);
    return status;
  }

 private:
  // The most fixed names a run finds in another case, and the longest.
  static constexpr std::size_t kFound = 8;
  static constexpr std::size_t kNameMax = 15;
  // The most files a run opens; a program opens four at most.
  static constexpr std::size_t kOpened = 8;

  struct Opened {
    std::string_view name;
    FileIdentity identity;
    bool written = false;
  };

  void same_file(std::string_view a, std::string_view b);
  // True, and reported, when `identity` is a file this run has opened, but
  // for an earlier open of the written file `name` itself.
  bool same_as_opened(std::string_view name, const FileIdentity& identity);

  Platform& platform_;
  std::string_view program_;
  std::string_view nothing_done_;
  Output& err_;
  std::array<std::array<char, kNameMax>, kFound> found_{};
  std::size_t found_count_ = 0;
  std::array<Opened, kOpened> opened_{};
  std::size_t opened_count_ = 0;
};

}  // namespace wm

#endif  // WENDMARK_CORE_DATAFILE_H_
