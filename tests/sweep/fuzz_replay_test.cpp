// Every seed and regression input of the fuzz targets, through the checks
// the fuzzers make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/harness.h"
#include "tests/support/programs.h"

namespace wm::fuzz {
namespace {

namespace fs = std::filesystem;

// Runs once for each program in test::kPrograms, feeding the files of its corpus and regressions
// directories to its fuzz target, which returns an empty string when an input passes.
class FuzzReplay : public ::testing::TestWithParam<test::ProgramUnderTest> {};

TEST_P(FuzzReplay, SeedsAndRegressions) {
  const std::string target(GetParam().name);
  const Target one = target_of(target);
  // Stops here on a null target, which the loop below would otherwise call.
  ASSERT_NE(one, nullptr) << "no fuzz target for " << target << ": tests/fuzz/" << target
                          << "_fuzz.cpp";
  int inputs = 0;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(WENDMARK_FUZZ_INPUTS) / kind / target;
    if (!fs::exists(dir)) continue;
    std::vector<fs::path> files(fs::directory_iterator(dir), fs::directory_iterator{});
    // Directory iteration has no set order; sorting makes failures come out in the same order on
    // each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream f(file, std::ios::binary);
      const Bytes data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
      EXPECT_EQ(one(data), "") << file;
      ++inputs;
    }
  }
  // Absent directories are skipped without failing, so this count catches a program with no
  // inputs.
  EXPECT_GT(inputs, 0) << "no seeds for " << target;
}

INSTANTIATE_TEST_SUITE_P(Programs, FuzzReplay, ::testing::ValuesIn(test::kPrograms),
                         test::ProgramName());

}  // namespace
}  // namespace wm::fuzz
