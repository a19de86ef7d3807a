// MESSAGES.RA loaded into a table of the 200 boards, and its size checked.
#ifndef WENDMARK_CORE_AREA_TABLE_H_
#define WENDMARK_CORE_AREA_TABLE_H_

#include <cstddef>

#include "core/file.h"
#include "core/reporter.h"
#include "core/table.h"
#include "formats/areas.h"

namespace wm {

// Board b's record at entry b - 1.
using AreaTable = RecordTable<msgboard::kSize>;
// Board b's areaname field (its length byte, then its 40 characters) at
// entry b - 1: all that a program that only names the areas keeps.
using AreaNames = RecordTable<1 + msgboard::kAreaNameLen>;

enum class AreaLoad {
  kLoaded,
  kNoMemory,    // the table could not be had (`error` says why); nothing is loaded
  kReadFailed,  // `file` failed a read (its failure() says why)
};

// Takes the table of 200 boards and loads the first 200 records of `file`
// into it, board 1 first. A board the file holds no record for is all
// zeros; a record cut short by the end of the file is its bytes followed by
// zeros; records past the 200th are not read. A File that is not open reads
// as an empty file.
AreaLoad load_areas(File& file, AreaTable& table, int& error);
// The same, keeping each record's areaname field alone.
AreaLoad load_areas(File& file, AreaNames& table, int& error);

// Warns when `file`, MESSAGES.RA open, holds more records than there are
// boards, or ends in a record cut short. False, and reported, when its
// size cannot be had.
bool check_areas_size(File& file, Reporter& reporter);

}  // namespace wm

#endif  // WENDMARK_CORE_AREA_TABLE_H_
