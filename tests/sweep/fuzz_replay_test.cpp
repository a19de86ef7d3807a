// Every seed and regression input of the fuzz targets, through the checks
// the fuzzers make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/harness.h"

namespace wm::fuzz {
namespace {

namespace fs = std::filesystem;

// The function passed in returns an empty string for an input that holds, and otherwise a text
// that the failure shows.
void replay(const std::string& target, std::string (*one)(std::span<const std::uint8_t>)) {
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(WENDMARK_FUZZ_INPUTS) / kind / target;
    // A target may lack one of the two folders; the count at the end fails the test if neither
    // gave an input.
    if (!fs::exists(dir)) continue;
    std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
    // Directory order is unspecified, so sorting keeps runs alike.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream f(file, std::ios::binary);
      // Stream buffer iterators take every byte, blanks and line feeds included.
      const Bytes data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      EXPECT_EQ(one(data), "") << file;
      ++inputs;
    }
  }
  EXPECT_GT(inputs, 0) << "no seeds for " << target;
}

TEST(FuzzReplay, Basefix) { replay("basefix", basefix_one); }
TEST(FuzzReplay, Postscan) { replay("postscan", postscan_one); }
TEST(FuzzReplay, Roster) { replay("roster", roster_one); }
TEST(FuzzReplay, Menuconv) { replay("menuconv", menuconv_one); }
TEST(FuzzReplay, Cfgsync) { replay("cfgsync", cfgsync_one); }

}  // namespace
}  // namespace wm::fuzz
