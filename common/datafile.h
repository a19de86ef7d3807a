// The data files of one run: finding the BBS's fixed names on a file system
// that tells case, opening them safely, and saying what went wrong.
//
// The files were named for a system where MSGHDR.BBS, msghdr.bbs and
// MsgHdr.Bbs are one file; data directories copied from there often hold
// them in lower or mixed case. Every program looks its fixed names up here
// so that it takes the file whatever its case and never makes a twin of it.
#ifndef WENDMARK_COMMON_DATAFILE_H_
#define WENDMARK_COMMON_DATAFILE_H_

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.h"

namespace wm {

// The path in the current directory that the fixed (upper-case) name `fixed`
// stands for:
//   - an entry named exactly `fixed` (found without listing the directory);
//   - else the single entry whose name equals `fixed` but for the case of
//     ASCII letters;
//   - else `fixed` itself, which is where a program that creates the file
//     creates it.
// When two or more entries differ from `fixed` only in case and none has it
// exactly, no guess is made: one line naming them is written to `err` and
// the result is empty; the caller acts as when the file cannot be opened.
// Look a name up once per run and use the result for every open of it.
std::optional<std::filesystem::path> find_data_file(std::string_view fixed,
                                                    std::ostream& err);

// How many times this process has listed a directory for find_data_file();
// lets tests see that an exact name costs no listing.
long data_file_listings();

// The data files one run of a program opens, and its lines about them on
// standard error, each naming the program.
class DataFiles {
 public:
  // `nothing_done` ends the line that refuses one file under two names,
  // e.g. "nothing rebuilt".
  DataFiles(std::string_view program, std::string_view nothing_done, std::ostream& err);

  // find_data_file() with its line going to this run's `err`.
  std::optional<std::filesystem::path> find(std::string_view fixed);

  // Opens a file the run only reads, or one it writes (`written`). A file
  // refused for its kind, or that failed past the open itself, gets its
  // line; one that merely cannot be opened gets none, as each program has
  // its own outcome for that. A written file that is a file this run has
  // already opened (but for an earlier open of that written file under the
  // same name) is refused, with its line, before it is truncated. The
  // result is not open after any of these.
  File open(const std::filesystem::path& path, OpenMode mode, bool written = false);

  // False, with a line naming the two, when two of `paths` lead to one
  // existing file (a link, hard or symbolic, or the same name twice over).
  // Names that lead nowhere are not compared.
  bool distinct(std::initializer_list<std::filesystem::path> paths);

  // The line for the failure `f` met.
  void report(const File& f);

 private:
  void same_file(const std::filesystem::path& a, const std::filesystem::path& b);

  std::string program_;
  std::string nothing_done_;
  std::ostream& err_;
  struct Opened {
    std::filesystem::path path;
    FileIdentity identity;
    bool written;
  };
  std::vector<Opened> opened_;
};

}  // namespace wm

#endif  // WENDMARK_COMMON_DATAFILE_H_
