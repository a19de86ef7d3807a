// run_tool in this process, on a platform in memory: what becomes of
// standard output when its buffer cannot be had, or the stream fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/program.h"
#include "core/reporter.h"
#include "tests/support/memory_platform.h"
#include "tests/support/texts.h"

namespace wm {
namespace {

// 1000 bytes of standard output, in lines of 10, and status 3.
int lines(Platform&, Args, Output& out, Reporter&) {
  for (int i = 0; i < 100; ++i) out << "line " << right(static_cast<unsigned>(i), 3) << "\r\n";
  return 3;
}

const Program kLines{.name = "lines", .run = lines, .help = "usage\r\n", .output_lost_status = 7};

// Records the size of each write to standard output.
class Writes : public test::FaultyPlatform {
 public:
  using FaultyPlatform::FaultyPlatform;
  std::vector<std::size_t> sizes;
  bool write_standard(Stream s, std::span<const char> bytes, int& error) override {
    if (s == Stream::kOut) sizes.push_back(bytes.size());
    return FaultyPlatform::write_standard(s, bytes, error);
  }
};

int run(Platform& platform, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  return run_tool(platform, static_cast<int>(argv.size()), argv.data(), kLines);
}

std::string expected_lines() {
  std::string s;
  for (int i = 0; i < 100; ++i) {
    const std::string n = std::to_string(i);
    s += "line " + std::string(3 - n.size(), ' ') + n + "\r\n";
  }
  return s;
}

// Standard output drains in writes of the platform's buffer size; without
// memory for that buffer, it goes through a small one of the run's own:
// the same bytes, in more writes.
TEST(RunTool, OutputWithoutItsBufferIsTheSame) {
  for (const bool buffer : {true, false}) {
    test::MemoryPlatform memory;
    memory.set_buffer_sizes(0, 400);
    Writes platform(memory);
    if (!buffer) platform.allow_buffers(0);
    EXPECT_EQ(run(platform, {"lines"}), 3) << buffer;
    EXPECT_EQ(platform.out, expected_lines()) << buffer;
    EXPECT_EQ(platform.err, "") << buffer;
    if (buffer) {
      EXPECT_EQ(platform.sizes, (std::vector<std::size_t>{400, 400, 200}));
    } else {
      ASSERT_GT(platform.sizes.size(), 1u);
      for (const std::size_t size : platform.sizes) EXPECT_LE(size, 256u);
    }
  }
}

// Standard output that cannot be written is said on standard error, and a
// program that exists for what it prints ends with the status for that.
TEST(RunTool, LostOutputIsSaidAndEndsTheRun) {
  for (const bool buffer : {true, false}) {
    test::MemoryPlatform memory;
    test::FaultyPlatform platform(memory);
    platform.limit_stream(Stream::kOut, 300, ENOSPC);
    if (!buffer) platform.allow_buffers(0);
    EXPECT_EQ(run(platform, {"lines"}), 7) << buffer;
    EXPECT_EQ(platform.out, expected_lines().substr(0, 300)) << buffer;
    EXPECT_EQ(platform.err, test::cant("lines", "write", "standard output", ENOSPC)) << buffer;
  }
}

// Holds back what standard output is given, as the DOS platform does,
// until finish_standard(), which fails when the stream has a limit.
class HeldBack : public test::FaultyPlatform {
 public:
  using FaultyPlatform::FaultyPlatform;
  std::string held;
  int finishes = 0;
  bool write_standard_behind(Stream s, std::span<const char> bytes, int& error) override {
    if (s != Stream::kOut) return write_standard(s, bytes, error);
    held.append(bytes.data(), bytes.size());
    return true;
  }
  bool finish_standard(Stream s, int& error) override {
    if (s != Stream::kOut) return true;
    ++finishes;
    const std::string out = std::move(held);
    held.clear();
    return out.empty() || write_standard(s, out, error);
  }
};

// Bytes held back go out at the run's end; when they fail there, the run
// ends as it does when a write fails at once.
TEST(RunTool, HeldBackOutputFailingAtTheEndIsLost) {
  for (const bool fails : {false, true}) {
    test::MemoryPlatform memory;
    memory.set_buffer_sizes(0, 400);
    HeldBack platform(memory);
    if (fails) platform.limit_stream(Stream::kOut, 300, ENOSPC);
    EXPECT_EQ(run(platform, {"lines"}), fails ? 7 : 3) << fails;
    EXPECT_EQ(platform.finishes, 1) << fails;
    EXPECT_EQ(platform.out, fails ? expected_lines().substr(0, 300) : expected_lines()) << fails;
    EXPECT_EQ(platform.err, fails ? test::cant("lines", "write", "standard output", ENOSPC) : "")
        << fails;
  }
}

// A request for help is answered without the program's work, through the
// small buffer as well.
TEST(RunTool, HelpWithoutItsBuffer) {
  test::MemoryPlatform memory;
  test::FaultyPlatform platform(memory);
  platform.allow_buffers(0);
  EXPECT_EQ(run(platform, {"lines", "--help"}), 0);
  EXPECT_EQ(platform.out, "usage\r\n");
}

}  // namespace
}  // namespace wm
