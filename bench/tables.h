// The benchmark's tables in Markdown, and each row's verdict on its target.
#ifndef WENDMARK_BENCH_TABLES_H_
#define WENDMARK_BENCH_TABLES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "bench/measure.h"

namespace wm::bench {

struct Tables {
  std::string text;
  bool all_met = true;
};

Tables tabulate(const std::vector<Case>& cases);

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n);

// The program's name and its arguments, as the tables show them.
std::string command_line(const Subject& s);

}  // namespace wm::bench

#endif  // WENDMARK_BENCH_TABLES_H_
