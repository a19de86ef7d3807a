// The benchmark data sets, shared by the generator and the runner so that
// both agree on names, sizes and the mail the scan must find.
#ifndef WENDMARK_BENCH_DATASETS_H_
#define WENDMARK_BENCH_DATASETS_H_

#include <cstdint>

namespace wm::bench {

// One data directory per size. The largest holds the most each format
// allows: 16-bit message numbers and record counts, 200 boards. The middle
// one is large enough that every stream buffer of every program fills, so
// any memory that still grows from it to the largest follows the input.
struct DataSet {
  const char* dir;
  std::uint32_t messages;  // headers in MSGHDR.BBS
  std::uint32_t users;     // records in USERS.BBS
  std::uint32_t areas;     // records in MESSAGES.RA
};
inline constexpr DataSet kSmall{"small", 1000, 1000, 20};
inline constexpr DataSet kHalf{"half", 32768, 32768, 100};
inline constexpr DataSet kFull{"full", 65535, 65535, 200};
inline constexpr DataSet kDataSets[] = {kSmall, kHalf, kFull};

// Menu files, in the largest directory. A menu holds at most 255 records
// (its count is 8 bits), and that one is held to the time target; menuconv
// converts longer files whole, and the 1,000- and 2,000-record files show
// its memory and its instructions per record flat.
struct MenuFile {
  const char* old_name;
  const char* new_name;
  std::uint32_t records;
  bool timed;  // held to the time target
};
inline constexpr MenuFile kMenus[] = {
    {"MENU255.RA2", "MENU255.NEW", 255, true},
    {"MENU1000.RA2", "MENU1000.NEW", 1000, false},
    {"MENU2000.RA2", "MENU2000.NEW", 2000, false},
};

// The user whose mail postscan looks for. The first record of USERS.BBS, so
// the lookup costs one record and the run measures the scan.
inline constexpr char kReaderName[] = "Bench Reader";
inline constexpr char kReaderAltName[] = "B. Reader";
inline constexpr char kReaderArgs[][8] = {"Bench", "Reader"};

// A roster pattern that no name, location or phone number holds.
inline constexpr char kNoMatchPattern[] = "zzyzx";

// Message n (1-based) is addressed to the reader under one of their names
// when these say so; every third of those is already received. Spread over
// boards n % 200 + 1, that is about 46 new messages per board in the large
// base: below the 99 a board can list, so every one is counted.
inline bool to_reader(std::uint32_t n) { return n % 7 == 0; }
inline bool to_reader_alt(std::uint32_t n) { return n % 13 == 0 && !to_reader(n); }
inline bool received(std::uint32_t n) { return n % 3 == 0; }
inline std::uint8_t board_of(std::uint32_t n) { return static_cast<std::uint8_t>(n % 200 + 1); }

// The number of new messages postscan reports for the reader in a base of
// `messages` headers.
inline std::uint32_t reader_mail(std::uint32_t messages) {
  std::uint32_t count = 0;
  for (std::uint32_t n = 1; n <= messages; ++n) {
    if ((to_reader(n) || to_reader_alt(n)) && !received(n)) ++count;
  }
  return count;
}

}  // namespace wm::bench

#endif  // WENDMARK_BENCH_DATASETS_H_
