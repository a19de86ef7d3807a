#include "core/area_table.h"

#include <algorithm>

namespace wm {

namespace {

// Loads the bytes [from, from + kKept) of each record into `table`.
template <std::size_t kKept>
AreaLoad load(File& file, RecordTable<kKept>& table, std::size_t from, int& error) {
  if (!table.allocate(kBoards, error)) return AreaLoad::kNoMemory;
  for (std::size_t b = 0; b < kBoards && file.is_open(); ++b) {
    const auto record = file.next(msgboard::kSize);
    if (file.failed()) return AreaLoad::kReadFailed;
    // The table is zero-filled, so a record cut short needs no more; the
    // file is spent after it, and later boards stay zero.
    if (record.size() > from)
      table.put(b, record.subspan(from, std::min(kKept, record.size() - from)));
    if (record.size() < msgboard::kSize) break;
  }
  return AreaLoad::kLoaded;
}

}  // namespace

AreaLoad load_areas(File& file, AreaTable& table, int& error) {
  return load(file, table, 0, error);
}

AreaLoad load_areas(File& file, AreaNames& table, int& error) {
  return load(file, table, msgboard::kAreaName, error);
}

bool check_areas_size(File& file, Reporter& reporter) {
  const auto size = file.length();
  if (!size) {
    reporter.report(file);
    return false;
  }
  if (*size / msgboard::kSize > kBoards) {
    reporter.report(Failure::past_table(file.name(), *size / msgboard::kSize, kBoards));
  } else {
    whole_records(reporter, file.name(), *size, msgboard::kSize, Failure::Piece::kPadded);
  }
  return true;
}

}  // namespace wm
