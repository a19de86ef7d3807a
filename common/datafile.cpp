#include "common/datafile.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/pstring.h"

namespace wm {

namespace {

long listings = 0;

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kRegular: return "a regular file";
    case FileKind::kDirectory: return "a directory";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kCharDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kSocket: return "a socket";
    case FileKind::kOther: break;
  }
  return "a special file";
}

const char* op_name(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kStat: return "stat";
    case FileOp::kRead: return "read";
    case FileOp::kWrite: return "write";
    case FileOp::kSeek: return "seek in";
    case FileOp::kTruncate: return "truncate";
    case FileOp::kClose: return "close";
  }
  return "use";
}

}  // namespace

long data_file_listings() { return listings; }

std::optional<std::filesystem::path> find_data_file(std::string_view fixed,
                                                    std::ostream& err) {
  const std::filesystem::path exact{std::string(fixed)};
  // The common case costs one look at the name: a link or a directory of
  // that name counts as present too, so opening it behaves as it always
  // did. A file system that ignores case finds every variant here.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;

  ++listings;
  // The entry's own path is kept, not one made back from its text: on
  // Windows that text is in the console's code page, which may lack some of
  // the name's characters.
  std::vector<std::pair<std::string, std::filesystem::path>> variants;
  for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::filesystem::path name = it->path().filename();
    std::string text = sys::path_text(name);
    if (equal_nocase(text, fixed)) variants.emplace_back(std::move(text), std::move(name));
  }
  if (variants.empty()) return exact;
  if (variants.size() == 1) return variants.front().second;

  std::sort(variants.begin(), variants.end());
  err << fixed << ": more than one file answers to this name (";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    err << (i == 0 ? "" : ", ") << variants[i].first;
  }
  err << "); none is used\n";
  return std::nullopt;
}

DataFiles::DataFiles(std::string_view program, std::string_view nothing_done, std::ostream& err)
    : program_(program), nothing_done_(nothing_done), err_(err) {}

std::optional<std::filesystem::path> DataFiles::find(std::string_view fixed) {
  return find_data_file(fixed, err_);
}

File DataFiles::open(const std::filesystem::path& path, OpenMode mode, bool written) {
  if (written) {
    // Looked at before the open, which may truncate: a link made to point
    // at a file this run has opened since the run began is caught here.
    FileStatus st;
    int error = 0;
    if (sys::status(path, st, error)) {
      for (const Opened& o : opened_) {
        if (o.identity == st.identity && !(o.written && o.path == path)) {
          same_file(o.path, path);
          return File();
        }
      }
    }
  }
  File f = File::open(path, mode);
  if (!f.is_open()) {
    if (!f.failure().cannot_open()) report(f);
    return f;
  }
  opened_.push_back({path, f.identity(), written});
  return f;
}

bool DataFiles::distinct(std::initializer_list<std::filesystem::path> paths) {
  std::vector<std::pair<std::filesystem::path, FileIdentity>> seen;
  for (const auto& path : paths) {
    FileStatus st;
    int error = 0;
    if (!sys::status(path, st, error)) continue;
    for (const auto& [name, identity] : seen) {
      if (identity == st.identity) {
        same_file(name, path);
        return false;
      }
    }
    seen.emplace_back(path, st.identity);
  }
  return true;
}

void DataFiles::report(const File& f) {
  const FileFailure& why = f.failure();
  err_ << program_ << ": ";
  if (why.kind != FileKind::kRegular) {
    err_ << sys::path_text(f.path()) << " is " << kind_name(why.kind)
         << ", not a regular file; not used\n";
  } else {
    err_ << "can't " << op_name(why.op) << ' ' << sys::path_text(f.path()) << ": "
         << sys::describe(why.error) << '\n';
  }
}

void DataFiles::same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  err_ << program_ << ": " << sys::path_text(a) << " and " << sys::path_text(b)
       << " are the same file; " << nothing_done_ << '\n';
}

}  // namespace wm
