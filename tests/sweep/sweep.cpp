#include "tests/sweep/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace wm::sweep {

namespace fs = std::filesystem;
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
    case Damage::kDevFull: return "link to /dev/full";
    case Damage::kFifo: return "a FIFO";
    case Damage::kDevZero: return "link to /dev/zero";
    case Damage::kLinkToOther: return "symbolic link to another data file";
    case Damage::kHardLinkToOther: return "hard link of another data file";
  }
  return "?";
}

Bytes noise(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) % 253 + 1);
  return b;
}

std::string refused(const std::string& program, const std::string& file, const std::string& kind) {
  return program + ": " + file + " is " + kind + ", not a regular file; not used\n";
}

std::string cant_open(const std::string& program, const std::string& file, int error) {
  return program + ": can't open " + file + ": " + std::strerror(error) + "\n";
}

std::string part_record(const std::string& program, const std::string& file, std::size_t size,
                        std::size_t record, bool padded) {
  const auto count = [](std::size_t n, const char* one, const std::string& many) {
    return n == 1 ? std::string(one) : std::to_string(n) + many;
  };
  std::string line = program + ": " + file + " is " + count(size, "1 byte", " bytes") +
                     ", not a whole number of " + std::to_string(record) + "-byte records; ";
  if (padded) {
    line += "the last record's missing " +
            count(record - size % record, "byte is", " bytes are") + " taken as zero";
  } else {
    line += "the last " + count(size % record, "byte is", " bytes are") + " not used";
  }
  return line + "\n";
}

namespace {

// What a file is before or after a run, as far as a row can tell.
struct State {
  enum { kAbsent, kFile, kDirectory, kLink, kFifo } kind = kAbsent;
  Bytes bytes;
  std::string target;      // a link's
  std::uintmax_t names = 1;  // a file's hard links: one that is replaced loses the others
  bool operator==(const State&) const = default;
};

State state_of(const test::DataDir& dir, const std::string& name) {
  std::error_code ec;
  const auto st = fs::symlink_status(dir / name, ec);
  State s;
  if (ec || !fs::exists(st)) return s;
  if (fs::is_symlink(st)) {
    // Never followed: a device has no end, and a FIFO would block.
    s.kind = State::kLink;
    s.target = fs::read_symlink(dir / name).string();
  } else if (fs::is_directory(st)) {
    s.kind = State::kDirectory;
  } else if (fs::is_fifo(st)) {
    s.kind = State::kFifo;
  } else {
    s.kind = State::kFile;
    s.bytes = dir.read(name);
    s.names = fs::hard_link_count(dir / name);
  }
  return s;
}

std::string shown(const State& s) {
  switch (s.kind) {
    case State::kAbsent: return "no file";
    case State::kDirectory: return "a directory";
    case State::kLink: return "a link to " + s.target;
    case State::kFifo: return "a FIFO";
    case State::kFile: break;
  }
  return std::to_string(s.bytes.size()) + " bytes under " + std::to_string(s.names) + " name(s)";
}

std::string difference(const State& got, const State& want) {
  if (got.kind != State::kFile || want.kind != State::kFile || got.bytes.size() != want.bytes.size() ||
      got.bytes == want.bytes) {
    return shown(got) + ", not " + shown(want);
  }
  const auto at = std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin()).first;
  return "byte " + std::to_string(at - got.bytes.begin()) + " differs";
}

// Devices, FIFOs and symbolic links are made the POSIX way; a hard link
// Windows has too.
bool needs_posix(Damage d) {
  return d == Damage::kDevFull || d == Damage::kFifo || d == Damage::kDevZero ||
         d == Damage::kLinkToOther;
}

// Sets up `file` of `program` damaged by `d` in `dir`.
void place(const test::DataDir& dir, const Program& program, const std::string& file, Damage d) {
  const Bytes& sound = program.files.at(file);
  switch (d) {
    case Damage::kMissing: return;
    case Damage::kEmpty: return dir.write(file, {});
    case Damage::kOneByte: return dir.write(file, Bytes(sound.begin(), sound.begin() + 1));
    case Damage::kShort: return dir.write(file, Bytes(sound.begin(), sound.end() - 1));
    case Damage::kOver: return dir.write(file, sound + Bytes{0x5A});
    case Damage::kAllFF: return dir.write(file, Bytes(sound.size(), 0xFF));
    case Damage::kLengths255: return dir.write(file, program.lengths255.at(file));
    case Damage::kDirectory: fs::create_directory(dir / file); return;
    case Damage::kReadOnly:
      dir.write(file, sound);
      return dir.make_read_only(file);
    case Damage::kDevFull: return dir.symlink(file, "/dev/full");
    case Damage::kFifo: return dir.make_fifo(file);
    case Damage::kDevZero: return dir.symlink(file, "/dev/zero");
    case Damage::kLinkToOther: return dir.symlink(file, program.second_name_of.at(file));
    case Damage::kHardLinkToOther: return dir.hard_link(file, program.second_name_of.at(file));
  }
}

}  // namespace

void run_rows(const Program& program, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(program.name + ": " + row.file + " " + to_string(row.damage));
    if (needs_posix(row.damage) &&
        test::skip_row_unless_posix(program.name + ": " + row.file + " " + to_string(row.damage))) {
      continue;
    }
    ASSERT_TRUE(program.files.count(row.file)) << "no such file in the fixture";
    test::DataDir dir;
    // The others first: a hard link needs the file it names.
    for (const auto& [name, bytes] : program.files) {
      if (name != row.file) dir.write(name, bytes);
    }
    place(dir, program, row.file, row.damage);
    std::map<std::string, State> before;
    for (const auto& entry : program.files) before[entry.first] = state_of(dir, entry.first);

    const auto r = test::run_program(program.name, program.args, dir,
                                     row.damage == Damage::kReadOnly ? test::As::kNobody
                                                                     : test::As::kSelf);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(r.err, row.err);

    std::set<std::string> names;
    for (const auto& [name, was] : before) {
      const auto w = row.written.find(name);
      State want = was;
      if (w != row.written.end()) {
        want = w->second ? State{State::kFile, *w->second, "", was.names} : State{};
      }
      const State got = state_of(dir, name);
      EXPECT_TRUE(got == want) << name << ": " << difference(got, want);
      if (got.kind != State::kAbsent) names.insert(name);
    }
    for (const auto& [name, bytes] : row.written) {
      if (bytes && !before.count(name)) names.insert(name);
    }
    const auto listed = dir.names();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names)
        << "files were made or removed";
  }
}

}  // namespace wm::sweep
