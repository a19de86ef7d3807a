// Finding the BBS's fixed data-file names on a file system that tells case.
//
// The files were named for a system where MSGHDR.BBS, msghdr.bbs and
// MsgHdr.Bbs are one file; data directories copied from there often hold
// them in lower or mixed case. Every program looks its fixed names up here
// so that it takes the file whatever its case and never makes a twin of it.
#ifndef WENDMARK_COMMON_DATAFILE_H_
#define WENDMARK_COMMON_DATAFILE_H_

#include <filesystem>
#include <optional>
#include <ostream>
#include <string_view>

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

}  // namespace wm

#endif  // WENDMARK_COMMON_DATAFILE_H_
