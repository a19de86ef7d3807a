// The data files of one run: finding the BBS's fixed names on a file system
// that tells case, opening them safely, and saying, through the run's
// Reporter, what went wrong.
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

#include "core/file.h"
#include "core/reporter.h"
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

// What an open came to. Every outcome but kOpened has had its line, but a
// missing file opened Use::kWriteIfPresent, whose absence is no failure.
// kCannotOpen stands apart from kFailed because postscan and roster take a
// file the system would not open as one they cannot find (their own words
// on standard output, roster's status), which an I/O error is not.
enum class OpenOutcome {
  kOpened,
  kMissing,  // there is no such file
  // Not used for what it is: no regular file, a link of another user on
  // the way to a written file, a file this run has open under another
  // name, one that changed while it was opened, a fixed name that several
  // files answer to.
  kRefused,
  // The system would not open it: not permitted, locked by another
  // program, no memory for its buffer.
  kCannotOpen,
  kFailed,  // it opened, and then failed (its stat): an I/O error
};

struct Opened {
  OpenOutcome outcome = OpenOutcome::kRefused;
  File file;  // open for kOpened alone
};

class DataFiles {
 public:
  // `nothing_done` ends the line that refuses one file under two names,
  // e.g. "nothing rebuilt". Lines go to `reporter`.
  DataFiles(Platform& platform, Reporter& reporter, std::string_view nothing_done)
      : platform_(platform), reporter_(reporter), nothing_done_(nothing_done) {}
  DataFiles(const DataFiles&) = delete;
  DataFiles& operator=(const DataFiles&) = delete;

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
  // result is empty, which open_found() refuses.
  // Look a name up once per run and use the result for every open of it;
  // it stays valid for the life of this object, as `fixed` must.
  std::optional<std::string_view> find(std::string_view fixed);

  // Opens `name` for `use`; `name` must outlive the File. A written file
  // is refused before anything is written to it when it is a file this run
  // has already opened (but for an earlier open of that written file under
  // the same name), looked at by its name and again through the open
  // handle; and when the handle holds another file than the name led to
  // just before the open.
  Opened open(std::string_view name, OpenMode mode, Use use = Use::kRead);
  // The same for what find() gave; nothing, a name find() could not settle
  // (and reported), is refused.
  Opened open_found(std::optional<std::string_view> found, OpenMode mode, Use use = Use::kRead) {
    if (!found) return {};
    return open(*found, mode, use);
  }

  // False, and reported, when two of `names` lead to one existing file (a
  // link, hard or symbolic, or the same name twice over). Names that lead
  // nowhere are not compared.
  bool distinct(std::initializer_list<std::string_view> names);

  // The longest fixed name.
  static constexpr std::size_t kNameMax = 15;

 private:
  // The most fixed names a run finds in another case.
  static constexpr std::size_t kFound = 8;
  // The most files a run opens; a program opens four at most.
  static constexpr std::size_t kOpened = 8;

  struct Seen {
    std::string_view name;
    FileIdentity identity;
    bool written = false;
  };

  void same_file(std::string_view a, std::string_view b);
  // True, and reported, when `identity` is a file this run has opened, but
  // for an earlier open of the written file `name` itself.
  bool same_as_opened(std::string_view name, const FileIdentity& identity);

  Platform& platform_;
  Reporter& reporter_;
  std::string_view nothing_done_;
  std::array<std::array<char, kNameMax>, kFound> found_{};
  std::size_t found_count_ = 0;
  std::array<Seen, kOpened> opened_{};
  std::size_t opened_count_ = 0;
};

}  // namespace wm

#endif  // WENDMARK_CORE_DATAFILE_H_
