/*
 * Builds each expected text by joining fixed wording to the names and numbers passed in; nothing
 * is read or printed, and the functions keep no state of their own. Line ends are part of the
 * text: the lines about files all close with "\n", so two expected messages can be joined with a
 * plain +. The size messages share helpers that choose singular or plural. They trust the caller
 * to have picked the right case, and work out the leftover or missing bytes by unsigned
 * subtraction or remainder.
 */
#include "tests/support/texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wm::test {

namespace {

// "1 byte" or "N bytes".
std::string size_text(std::uint64_t n) { return n == 1 ? "1 byte" : std::to_string(n) + " bytes"; }

// "byte is" or "N bytes are", to go on with a participle.
std::string bytes_are(std::uint64_t n) {
  // For 1 the numeral is dropped, since callers put "the last" or "the missing" in front: "the
  // last byte is", but "the last 186 bytes are".
  return n == 1 ? "byte is" : std::to_string(n) + " bytes are";
}

std::string of(const std::string& program) { return program + ": "; }

}  // namespace

std::string pad_right(std::string_view s, std::size_t width) {
  std::string out(s);
  // The test must come before the subtraction: both sizes are unsigned, so a longer text would
  // otherwise ask for a huge run of blanks.
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // A plain range test, free of the locale: digits, blanks and bytes above 0x7F, such as 0xE5,
    // pass through unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

namespace basefix {
// The blank after \xe5 ends the hex escape, so the text holds the single byte 0xE5 there.
std::string banner() { return "\r\n\xe5 Rebuilding Wendmark Message Index File"; }
}  // namespace basefix

namespace postscan {

std::string usage() {
  return "\r\nUsage: postscan <user name>"
         "\r\nA user name is needed, for example: postscan John Smith";
}

std::string cant_find(const std::string& name) { return "Can't find user " + name + "\n"; }

std::string checking(unsigned total) {
  return "\r\nChecking " + std::to_string(total) +
         " messages for new mail addressed to you ...\r\n";
}

std::string figure_value(int value) {
  // The longest 32-bit value, "-2147483648%", takes 12 characters and a terminator, so 16 are
  // enough.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d%%", value);
  return buf;
}

// For runs {{50, 2}} this gives a blank, "  0%", twice four backspaces with " 50%", then four
// backspaces with "100%". Empty runs leave just the 0 and the 100.
std::string figure(const std::vector<std::pair<int, int>>& runs) {
  // Four backspaces match the four characters of a figure from 0 to 999; a change to the format's
  // width must be made here too.
  const std::string back = "\b\b\b\b";
  std::string s = " " + figure_value(0);
  for (const auto& [value, times] : runs) {
    for (int i = 0; i < times; ++i) s += back + figure_value(value);
  }
  return s + back + figure_value(100);
}

std::string report(unsigned total, const std::vector<std::string>& lines) {
  std::string s = "\r\n\nYou have " + std::to_string(total) +
                  " messages waiting in the following areas:\r\n"
                  "\r\nMessage Board     Message Numbers\r\n"
                  "----------------- ------------------------------------";
  // The line break goes before each area, so the report ends right after its last line, or after
  // the dashes when there are no areas.
  for (const auto& line : lines) s += "\r\n" + line;
  return s;
}

std::string area_line(const std::string& name, const std::vector<unsigned>& numbers) {
  // "(Unknown area)" is 14 characters long, so both forms take 17 columns and the first number
  // starts under its heading. A longer name is not cut and pushes the numbers right: "General"
  // with {1, 5} gives "General", ten blanks, then " 1, 5".
  std::string s = name.empty() ? "(Unknown area)   " : pad_right(name, 14) + "   ";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    s += (i == 0 ? " " : ", ") + std::to_string(numbers[i]);
  }
  return s;
}

std::string no_mail() { return "\r\nNo new mail found addressed to you ...\r\n"; }
std::string cant_open(const std::string& file) { return "\r\nCan't open " + file; }
std::string no_boards() { return "Can't allocate memory for boards"; }
std::string no_mailboxes() { return "Can't allocate memory for mailboxes\n"; }

}  // namespace postscan

namespace roster {

std::string banner() {
  return "\r\nRoster for Wendmark 80a release\r\nFrom the Wendmark sysop utilities project\r\n";
}

std::string usage() {
  return "\r\nFormat: ROSTER [search pattern] [-p]"
         "\r\n   where search pattern is name or phone number;"
         "\r\n   '*' = list all;  -p = display passwords";
}

std::string heading(bool passwords) {
  return std::string("\r\n\r\nName                City                ") +
         (passwords ? "Home          Password      " : "Data          Home          ") +
         "\r\n=================== =================== ============= ==============";
}

std::string line(const std::string& name, const std::string& location, const std::string& data,
                 const std::string& voice) {
  // Phones are cut to 12 and then padded to 12, so their columns hold for an empty or an overlong
  // number. Name and city are only padded: one of 20 characters or more runs straight into the
  // next field.
  return "\r\n" + pad_right(name, 20) + pad_right(location, 20) +
         pad_right(data.substr(0, 12), 12) + "  " + pad_right(voice.substr(0, 12), 12) + "  ";
}

std::string password_line(const std::string& name, const std::string& location,
                          const std::string& voice, const std::string& password,
                          std::uint16_t value) {
  // The password is cut and padded to 15, so with the blank after it the number starts at a fixed
  // column whenever name and city fit theirs.
  return "\r\n" + pad_right(name, 20) + pad_right(location, 20) +
         pad_right(voice.substr(0, 12), 12) + "  " + pad_right(password.substr(0, 15), 15) + " " +
         std::to_string(value);
}

std::string closing(std::uint64_t listed) {
  return listed == 0 ? "\r\nNo users found"
                     : "\r\nFound " + std::to_string(listed) + " users in user database";
}

std::string not_found() { return "\nUSERS.BBS not found."; }

}  // namespace roster

namespace menuconv {

std::string names_needed() { return "two file names needed (oldmenu - newmenu) \r\n"; }

std::string loading(const std::string& oldmenu) {
  return "\r\nLoading menu: " + oldmenu + " ... \r\nsize of RA2MENU = 464\r\nsize of MENU = 167";
}

std::string invalid() { return "Not a valid menu file"; }
std::string writing(const std::string& newmenu) { return "\r\nWriting menu: " + newmenu + " ... "; }
std::string no_buffer() { return "calloc problem"; }

std::string converting(std::uint64_t records) {
  return "\r\nconverting " + std::to_string(records) + " records ";
}

std::string record(std::uint64_t number, const std::string& text) {
  // No separator is put between number and text; a blank there has to come with `text`.
  return " record #" + std::to_string(number) + text;
}

}  // namespace menuconv

namespace cfgsync {

std::string updating() { return "\r\nUpdating message information in CONFIG.BBS . . ."; }
std::string creating() { return "\r\nCreating QuickBBS configuration file CONFIG.BBS . . ."; }

std::string no_memory_for_areas() {
  // The reason is the C library's own wording, so this part of the text can differ between
  // platforms.
  return std::string("Can't allocate memory for msgboards: ") + std::strerror(ENOMEM) + "\n";
}

std::string no_memory_for_boards() {
  return std::string("Can't allocate memory for qboards: ") + std::strerror(ENOMEM) + "\n";
}

}  // namespace cfgsync

std::string cant(const std::string& program, const std::string& op, const std::string& file,
                 int error) {
  // The error number is a parameter, so the caller states which failure it expects and errno plays
  // no part. With "basefix", "open", "MSGHDR.BBS" and ENOENT the line starts "basefix: can't open
  // MSGHDR.BBS: " and ends with the library's reason.
  return of(program) + "can't " + op + " " + file + ": " + std::strerror(error) + "\n";
}

std::string cant_open(const std::string& program, const std::string& file, int error) {
  return cant(program, "open", file, error);
}

std::string not_regular(const std::string& program, const std::string& file,
                        const std::string& kind) {
  return of(program) + file + " is " + kind + ", not a regular file; not used\n";
}

std::string same_file(const std::string& program, const std::string& a, const std::string& b,
                      const std::string& outcome) {
  return of(program) + a + " and " + b + " are the same file; " + outcome + "\n";
}

std::string ambiguous(const std::string& fixed, const std::vector<std::string>& names,
                      std::size_t more) {
  std::string s = fixed + ": more than one file answers to this name (";
  for (std::size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : ", ") + names[i];
  // `more` counts names beyond those listed: {"A", "B"} with 3 gives "(A, B, and 3 more)".
  if (more > 0) s += ", and " + std::to_string(more) + " more";
  return s + "); none is used\n";
}

std::string part_record(const std::string& program, const std::string& file, std::uint64_t size,
                        std::uint64_t record, Piece piece) {
  std::string s = of(program) + file + " is " + size_text(size) + ", not a whole number of " +
                  std::to_string(record) + "-byte records; ";
  // With 187-byte records, a size of 373 leaves 373 % 187 = 186: unused, "the last 186 bytes are
  // not used"; padded, 187 - 186 = 1, "the last record's missing byte is taken as zero". `record`
  // must not be zero, and a whole multiple would be reported as 0 bytes left over.
  switch (piece) {
    case Piece::kUnused: return s + "the last " + bytes_are(size % record) + " not used\n";
    case Piece::kPadded:
      return s + "the last record's missing " + bytes_are(record - size % record) +
             " taken as zero\n";
    case Piece::kRefused: break;
  }
  return s + "nothing is converted\n";
}

std::string wrong_size(const std::string& program, const std::string& file, std::uint64_t size,
                       std::uint64_t want) {
  const std::string s =
      of(program) + file + " is " + size_text(size) + ", not " + std::to_string(want) + "; ";
  // Only the smaller size reaches this subtraction, so it cannot wrap. Equal sizes would fall
  // through to "the last 0 bytes are not used", so call this only when they differ.
  if (size < want) return s + "the missing " + bytes_are(want - size) + " taken as zero\n";
  return s + "the last " + bytes_are(size - want) + " not used\n";
}

std::string short_head(const std::string& program, const std::string& file, std::uint64_t size,
                       std::uint64_t head) {
  // `size` must be below `head`, or the subtraction wraps to a huge count. Size 1 against a head
  // of 1911 reports 1910 missing bytes.
  return of(program) + file + " is " + size_text(size) + ", shorter than its " +
         std::to_string(head) + "-byte head; the missing " + bytes_are(head - size) +
         " taken as zero\n";
}

std::string past_table(const std::string& program, const std::string& file, std::uint64_t records,
                       std::uint64_t limit) {
  // The "th" is fixed, which suits limits such as 200.
  return of(program) + file + " holds " + std::to_string(records) + " records; those after the " +
         std::to_string(limit) + "th are not used\n";
}

std::string too_many(const std::string& program, const std::string& file, std::uint64_t count,
                     const std::string& unit, std::uint64_t limit, const std::string& outcome) {
  return of(program) + file + " holds " + std::to_string(count) + " " + unit + ", more than the " +
         std::to_string(limit) + " that can be numbered; " + outcome + "\n";
}

std::string ended_early(const std::string& program, const std::string& file,
                        const std::string& unit, std::uint64_t number, const std::string& outcome) {
  return of(program) + file + " ended before " + unit + " " + std::to_string(number) + "; " +
         outcome + "\n";
}

}  // namespace wm::test
