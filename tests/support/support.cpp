// The test support that is the same on every system.
#include "tests/support/support.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace wm::test {

namespace fs = std::filesystem;

namespace {

// For calls that report through an error code instead of throwing: the message joins what was
// attempted with the system's text for `ec`.
[[noreturn]] void fail(const std::string& what, const std::error_code& ec) {
  throw std::runtime_error(what + ": " + ec.message());
}

}  // namespace

bool skip_row_unless_posix(const std::string& row) {
  if (posix()) return false;
  std::cout << "(left out here, it needs POSIX: " << row << ")\n";
  return true;
}

DataDir::~DataDir() {
  std::error_code ec;
  // A test may have left the directory unreadable, or a file read-only,
  // which Windows will not remove; give them back first.
  fs::permissions(data_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Only the top level is visited, so entries inside a subdirectory keep their modes. Stepping
  // with increment(ec) instead of ++ keeps an error from throwing out of the destructor.
  for (fs::directory_iterator it(data_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // Changing permissions follows a link, so without this test the mode of a link's target,
    // perhaps outside the directory, would change.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
  }
  // Removing root_ takes both data_ and scratch_ with it; a failure is dropped, since a destructor
  // must not throw.
  fs::remove_all(root_, ec);
}

fs::path DataDir::operator/(const std::string& name) const { return data_ / typed_path(name); }

void DataDir::write(const std::string& name, const Bytes& bytes) const {
  std::ofstream f(*this / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("write " + name);
}

Bytes DataDir::read(const std::string& name) const {
  std::ifstream f(*this / name, std::ios::binary);
  if (!f) throw std::runtime_error("read " + name);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool DataDir::exists(const std::string& name) const {
  std::error_code ec;
  // The link itself is looked at, so a dangling symbolic link counts as existing. A status that
  // cannot be read gives false.
  return fs::exists(fs::symlink_status(*this / name, ec));
}

void DataDir::make_read_only(const std::string& name) const {
  // On Windows the C runtime makes this the read-only attribute.
  fs::permissions(*this / name,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void DataDir::symlink(const std::string& name, const std::string& target) const {
  // The target is stored as given, so a relative one is resolved from the link's own directory and
  // need not exist; hard_link() looks its target up in the data directory.
  fs::create_symlink(target, *this / name);
}

void DataDir::hard_link(const std::string& name, const std::string& target) const {
  fs::create_hard_link(*this / target, *this / name);
}

void DataDir::write_sparse(const std::string& name, std::uint64_t size) const {
  // Resizing needs an existing file, so an empty one comes first; growing it to 5, say, makes it
  // read as five zero bytes.
  write(name, {});
  std::error_code ec;
  fs::resize_file(*this / name, size, ec);
  if (ec) fail("resize " + name, ec);
}

std::vector<std::string> DataDir::names() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(data_)) out.push_back(path_text(e.path().filename()));
  // Directory iteration has no set order. Sorting goes by byte value: "b", "a", "B" become "B",
  // "a", "b".
  std::sort(out.begin(), out.end());
  return out;
}

InDir::InDir(const DataDir& dir) : before_(fs::current_path()) { fs::current_path(dir.path()); }

InDir::~InDir() {
  std::error_code ec;
  fs::current_path(before_, ec);
}

fs::path program(const std::string& name) {
  return fs::path(WENDMARK_BIN_DIR) / (name + WENDMARK_EXE_SUFFIX);
}

RunResult run_program(const std::string& name, const std::vector<std::string>& args,
                      const DataDir& dir, As who) {
  RunOptions options;
  options.who = who;
  return run_program(name, args, dir, options);
}

RunResult run_in_process(std::string_view name, Tool tool, const std::vector<std::string>& args,
                         const DataDir& dir) {
  CapturePlatform platform;
  return run_in_process(name, tool, args, dir, platform);
}

RunResult run_in_process(std::string_view name, Tool tool, const std::vector<std::string>& args,
                         const DataDir& dir, CapturePlatform& platform) {
  // The current directory belongs to the whole process. Declared first, this is destroyed last, so
  // the old directory returns after the streams are gone, even when the tool throws.
  const InDir here(dir);
  const std::vector<std::string_view> words(args.begin(), args.end());
  std::vector<char> out_buffer(platform.output_buffer_size());
  char err_buffer[256];
  Output out(platform, wm::Stream::kOut, out_buffer);
  Output err(platform, wm::Stream::kErr, err_buffer);
  err.set_unbuffered(true);
  Reporter reporter(platform, name, err);
  // A caller may pass the same platform to several runs; clearing it keeps earlier output out of
  // this result.
  platform.out.clear();
  platform.err.clear();
  RunResult r;
  r.status = tool(platform, words, out, reporter);
  // Both streams are flushed before the copies below, or text still buffered would be missing from
  // the result.
  out.flush();
  err.flush();
  r.out = platform.out;
  r.err = platform.err;
  return r;
}

}  // namespace wm::test
