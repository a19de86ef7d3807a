#include "common/datafile.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "common/pstring.h"

namespace wm {

namespace {
long listings = 0;
}  // namespace

long data_file_listings() { return listings; }

std::optional<std::filesystem::path> find_data_file(std::string_view fixed,
                                                    std::ostream& err) {
  const std::filesystem::path exact{std::string(fixed)};
  // The common case costs one lstat: a link or a directory of that name
  // counts as present too, so opening it behaves as it always did.
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;

  ++listings;
  std::vector<std::string> variants;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (equal_nocase(name, fixed)) variants.push_back(std::move(name));
  }
  if (variants.empty()) return exact;
  if (variants.size() == 1) return std::filesystem::path(variants.front());

  std::sort(variants.begin(), variants.end());
  err << fixed << ": more than one file answers to this name (";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    err << (i == 0 ? "" : ", ") << variants[i];
  }
  err << "); none is used\n";
  return std::nullopt;
}

}  // namespace wm
