// The test framework's side of the record of a run: which test made it.
#include <gtest/gtest.h>

#include "tests/support/run_recording.h"

namespace wm::test {

std::string recording_test_name() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return "?.?";
  return std::string(test->test_suite_name()) + '.' + test->name();
}

}  // namespace wm::test
