// What the programs print, written out here as a sysop sees it rather than
// taken from the programs, so that a changed text fails a test. One
// function a text; the program's own texts sit in a namespace named for it,
// the lines about files (common to all five) below them.
//
// Nothing here needs GoogleTest: the fuzz targets use it too.
#ifndef WENDMARK_TESTS_SUPPORT_TEXTS_H_
#define WENDMARK_TESTS_SUPPORT_TEXTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wm::test {

// `s` followed by blanks up to `width` characters; a longer `s` is whole
// (printf's "%-*s").
std::string pad_right(std::string_view s, std::size_t width);
// `s` with the ASCII letters in upper case.
std::string upper_ascii(std::string_view s);

namespace basefix {
// All basefix prints on standard output, whatever follows.
std::string banner();
}  // namespace basefix

namespace postscan {
std::string usage();
// "Can't find user NAME" and its line feed.
std::string cant_find(const std::string& name);
// The start of the scan, for a base of `total` messages.
std::string checking(unsigned total);
// The progress figure: its start at 0, then `runs` of (value, how many
// redraws), then the closing 100.
std::string figure(const std::vector<std::pair<int, int>>& runs);
// One redraw's figure, as "%3d%%" prints it.
std::string figure_value(int value);
// The report of `total` messages, one line an area.
std::string report(unsigned total, const std::vector<std::string>& lines);
// One line of the report: the area's name, or "(Unknown area)" for an empty
// one, and its message numbers.
std::string area_line(const std::string& name, const std::vector<unsigned>& numbers);
std::string no_mail();
// What stands on standard output for MSGINFO.BBS or MSGHDR.BBS that cannot
// be had: "\r\nCan't open MSGHDR.BBS".
std::string cant_open(const std::string& file);
std::string no_boards();
std::string no_mailboxes();
}  // namespace postscan

namespace roster {
// On standard error, first in every run.
std::string banner();
std::string usage();
// The two lines before the listing of a search, in the normal or the
// password form.
std::string heading(bool passwords);
// A user's line in the normal form: name, city, data phone, voice phone;
// the phones cut to 12.
std::string line(const std::string& name, const std::string& location, const std::string& data,
                 const std::string& voice);
// In the password form: name, city, voice phone, password, the word.
std::string password_line(const std::string& name, const std::string& location,
                          const std::string& voice, const std::string& password,
                          std::uint16_t value);
// The closing line: the count, or "No users found" for none.
std::string closing(std::uint64_t listed);
// For a USERS.BBS that cannot be had.
std::string not_found();
}  // namespace roster

namespace menuconv {
std::string names_needed();
// The old file opened: its name and the two record sizes.
std::string loading(const std::string& oldmenu);
std::string invalid();
std::string writing(const std::string& newmenu);
std::string no_buffer();
std::string converting(std::uint64_t records);
// Record `number` converted: its number and its first text as printed.
std::string record(std::uint64_t number, const std::string& text);
}  // namespace menuconv

namespace cfgsync {
std::string updating();
std::string creating();
// An allocation failure of the area table or of the board records.
std::string no_memory_for_areas();
std::string no_memory_for_boards();
}  // namespace cfgsync

// ---- Lines about files, each naming the program ---------------------------

// "PROGRAM: can't OP FILE: REASON" for an operation ("open", "read", "write",
// "seek in", "stat", "truncate", "close") that failed with `error`.
std::string cant(const std::string& program, const std::string& op, const std::string& file,
                 int error);
std::string cant_open(const std::string& program, const std::string& file, int error);
// `kind`: "a FIFO", "a directory", "a character device".
std::string not_regular(const std::string& program, const std::string& file,
                        const std::string& kind);
std::string same_file(const std::string& program, const std::string& a, const std::string& b,
                      const std::string& outcome);
// `names`: the entries that answer to `fixed`, sorted. No program is named.
std::string ambiguous(const std::string& fixed, const std::vector<std::string>& names,
                      std::size_t more = 0);

// What becomes of the last piece of a file that is no whole record.
enum class Piece { kUnused, kPadded, kRefused };
std::string part_record(const std::string& program, const std::string& file, std::uint64_t size,
                        std::uint64_t record, Piece piece = Piece::kUnused);
// MSGINFO.BBS of another size than its one record.
std::string wrong_size(const std::string& program, const std::string& file, std::uint64_t size,
                       std::uint64_t want);
std::string short_head(const std::string& program, const std::string& file, std::uint64_t size,
                       std::uint64_t head);
std::string past_table(const std::string& program, const std::string& file, std::uint64_t records,
                       std::uint64_t limit);
std::string too_many(const std::string& program, const std::string& file, std::uint64_t count,
                     const std::string& unit, std::uint64_t limit, const std::string& outcome);
std::string ended_early(const std::string& program, const std::string& file,
                        const std::string& unit, std::uint64_t number, const std::string& outcome);

}  // namespace wm::test

#endif  // WENDMARK_TESTS_SUPPORT_TEXTS_H_
