/*
 * Runs a program once per row against a data directory in which one file has been damaged, and
 * checks the whole outcome. For each row run_rows() fills a fresh directory with the other sound
 * files, lets place() put the damaged one in, runs the program, and compares exit status, both
 * outputs and the directory before and after. The case helpers decide which name a file stands
 * under, so place() and the later checks must agree on it through placed_name(). Rows the platform
 * cannot set up are skipped before anything is written.
 */
#include "tests/sweep/sweep.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

namespace wm::sweep {

namespace fs = std::filesystem;
using test::Entry;
using test::operator+;

const char* to_string(Damage d) {
  switch (d) {
    case Damage::kMissing: return "missing";
    case Damage::kEmpty: return "empty";
    case Damage::kOneByte: return "one byte";
    case Damage::kShort: return "one byte short";
    case Damage::kOver: return "one byte over";
    case Damage::kAllFF: return "all 0xFF";
    case Damage::kLengths255: return "length bytes 255";
    case Damage::kDirectory: return "a directory";
    case Damage::kReadOnly: return "read-only";
    case Damage::kUnreadable: return "unreadable";
    case Damage::kDevFull: return "link to /dev/full";
    case Damage::kFifo: return "a FIFO";
    case Damage::kDevZero: return "link to /dev/zero";
    case Damage::kLinkToOther: return "symbolic link to another data file";
    case Damage::kHardLinkToOther: return "hard link of another data file";
    case Damage::kLowerCase: return "in lower case";
    case Damage::kMixedCase: return "in mixed case";
    case Damage::kTwoCases: return "in two cases";
    case Damage::kCaseTwin: return "with a twin in lower case";
  }
  // Reached only by a value outside the enumeration. With no default in the switch, compilers can
  // warn when a new Damage has no text.
  return "?";
}

std::string lower_case(const std::string& file) {
  std::string s = file;
  // tolower() is undefined for negative values other than EOF, so a plain char above 0x7F has to
  // pass through unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string mixed_case(const std::string& file) {
  std::string s = lower_case(file);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 0 || s[i - 1] == '.')
      s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  }
  return s;
}

// For "MSGHDR.BBS" the names are "Msghdr.Bbs" and then "msghdr.bbs", as 'M' (0x4D) sorts before
// 'm' (0x6D).
std::string two_cases(const std::string& file) {
  // Listed in byte order: the capitals first.
  return test::ambiguous(file, {mixed_case(file), lower_case(file)});
}

namespace {

// Two names that differ only in case.
bool two_names(Damage d) { return d == Damage::kTwoCases || d == Damage::kCaseTwin; }

// A name in another case than the program's.
bool of_case(Damage d) {
  return d == Damage::kLowerCase || d == Damage::kMixedCase || two_names(d);
}

// The name the file of `row` stands under.
std::string placed_name(const Row& row) {
  // The two-name damages take the default as well: kCaseTwin does keep the file under its own
  // name, while under kTwoCases no single name stands for it.
  switch (row.damage) {
    case Damage::kLowerCase: return lower_case(row.file);
    case Damage::kMixedCase: return mixed_case(row.file);
    default: return row.file;
  }
}

// Devices, FIFOs, symbolic links and files no one may read are made the
// POSIX way, and two names that differ only in case stand side by side
// only where the file system tells cases apart; a hard link Windows has too.
bool needs_posix(Damage d) {
  return d == Damage::kDevFull || d == Damage::kFifo || d == Damage::kDevZero ||
         d == Damage::kLinkToOther || d == Damage::kUnreadable || two_names(d);
}

// Sets up the file of `row` damaged as it says in `dir`.
void place(const test::DataDir& dir, const Program& program, const Row& row) {
  const std::string& file = row.file;
  const Bytes& sound = program.files.at(file);
  // Called only by the link rows, because at() throws for a file that has no entry in
  // second_name_of.
  const auto other = [&] {
    return row.other.empty() ? program.second_name_of.at(file) : row.other;
  };
  switch (row.damage) {
    case Damage::kMissing: return;
    case Damage::kEmpty: return dir.write(file, {});
    // This and the next case need a sound file of at least one byte; a one-byte file cut short
    // becomes empty.
    case Damage::kOneByte: return dir.write(file, Bytes(sound.begin(), sound.begin() + 1));
    case Damage::kShort: return dir.write(file, Bytes(sound.begin(), sound.end() - 1));
    case Damage::kOver: return dir.write(file, sound + Bytes{0x5A});
    case Damage::kAllFF: return dir.write(file, Bytes(sound.size(), 0xFF));
    case Damage::kLengths255: return dir.write(file, program.lengths255.at(file));
    case Damage::kDirectory: fs::create_directory(dir / file); return;
    // The contents go in before the mode is taken away, since afterwards the write itself could be
    // refused.
    case Damage::kReadOnly: dir.write(file, sound); return dir.make_read_only(file);
    case Damage::kUnreadable: dir.write(file, sound); return dir.make_unreadable(file);
    case Damage::kDevFull: return dir.symlink(file, "/dev/full");
    case Damage::kFifo: return dir.make_fifo(file);
    case Damage::kDevZero: return dir.symlink(file, "/dev/zero");
    case Damage::kLinkToOther: return dir.symlink(file, other());
    case Damage::kHardLinkToOther: return dir.hard_link(file, other());
    case Damage::kLowerCase:
    case Damage::kMixedCase: return dir.write(placed_name(row), sound);
    case Damage::kTwoCases:
      dir.write(lower_case(file), sound);
      return dir.write(mixed_case(file), sound);
    case Damage::kCaseTwin:
      dir.write(file, sound);
      // One byte longer than the sound file, so the twin can never equal it: beside 100 sound
      // bytes stand 101 others.
      return dir.write(lower_case(file), noise(sound.size() + 1, 7));
  }
}

}  // namespace

void run_rows(const Program& program, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const std::string what = program.name + ": " + row.file + " " + to_string(row.damage) +
                             (row.other.empty() ? "" : " " + row.other) +
                             (row.args ? " " + ::testing::PrintToString(*row.args) : "");
    SCOPED_TRACE(what);
    // With any_case false, a file in another case counts as a different file, which holds only
    // where the file system tells cases apart.
    const bool posix = needs_posix(row.damage) || (!program.any_case && of_case(row.damage));
    if (posix && test::skip_row_unless_posix(what)) continue;
    // A failed ASSERT returns from run_rows(), so the rows after a misspelt one do not run; it
    // also keeps place() from throwing at files.at().
    ASSERT_TRUE(program.files.count(row.file)) << "no such file in the fixture";
    test::Bbs bbs(program.name);
    // The others first: a hard link needs the file it names.
    for (const auto& [name, bytes] : program.files) {
      if (name != row.file) bbs.put(name, bytes);
    }
    place(bbs.dir, program, row);
    // Root passes over permission bits, so these two damages would have no effect on a run as
    // root.
    const bool nobody = row.damage == Damage::kReadOnly || row.damage == Damage::kUnreadable;
    const test::Outcome r =
        bbs.run(row.args ? *row.args : program.args, nobody ? test::As::kNobody : test::As::kSelf);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);

    std::vector<std::string> written;
    for (const auto& [fixed, bytes] : row.written) {
      // A lower-case row for "MSGHDR.BBS" is looked up as "msghdr.bbs". With any_case false the
      // name stays as the row gives it, because the program is then expected to use exactly that
      // one.
      const std::string name = fixed == row.file && program.any_case ? placed_name(row) : fixed;
      // Noted before the check for absence, so a file that is expected to be gone is also left out
      // of the final comparison.
      written.push_back(name);
      const Entry& was = r.before.at(name);
      const Entry& now = r.after.at(name);
      if (!bytes) {
        EXPECT_EQ(now.type, Entry::Type::kNone) << name << " is " << test::shown(now);
        continue;
      }
      // Written in place: a file that had other names keeps them.
      Entry want;
      want.type = want.leads = Entry::Type::kRegular;
      want.bytes = *bytes;
      // A regular file that had two names before the run must still have two; one created by the
      // run, or put in place of something else, has one.
      want.names = was.type == Entry::Type::kRegular ? was.names : 1;
      EXPECT_TRUE(now == want) << name << ": " << test::shown(now) << ", not " << test::shown(want)
                               << (now.bytes.size() == want.bytes.size() ? " (other bytes)" : "");
    }
    EXPECT_EQ(r.changed_but(written), "");
  }
}

}  // namespace wm::sweep
