// Output on standard streams that fail: the first failed write is kept, and
// nothing goes out after it, however the stream fares later.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/output.h"
#include "tests/support/memory_platform.h"

namespace wm {
namespace {

// Each failure of the stream, with the buffer draining in writes of its
// whole size and standard error unbuffered: what went out is what the
// stream took, and the error is the stream's (-1 where it gave none).
TEST(OutputStream, FirstFailureIsKeptAndEndsTheStream) {
  struct Case {
    std::size_t room;
    int error;
    bool unbuffered;
    std::size_t out;  // bytes that reached the stream
  };
  const Case kCases[] = {
      {0, EPIPE, false, 0},  {10, ENOSPC, false, 10}, {16, EIO, false, 16},
      {25, EPIPE, true, 25}, {0, 0, false, 0},        {100, EIO, false, 40},
  };
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";  // 40 bytes
  for (const Case& c : kCases) {
    test::MemoryPlatform platform;
    platform.limit_stream(Stream::kErr, c.room, c.error);
    std::vector<char> buffer(8);
    Output err(platform, Stream::kErr, buffer);
    err.set_unbuffered(c.unbuffered);
    for (std::size_t at = 0; at < text.size(); at += 5) err << text.substr(at, 5);
    const bool failed = c.room < text.size();
    // The stream takes anything now; an Output that failed still writes
    // nothing.
    platform.limit_stream(Stream::kErr, 1000, 0);
    err << "more" << 12 << '\n';
    const std::string row = std::to_string(c.room) + (c.unbuffered ? " unbuffered" : "");
    EXPECT_EQ(err.flush(), !failed) << row;
    EXPECT_EQ(err.error(), failed ? (c.error == 0 ? -1 : c.error) : 0) << row;
    EXPECT_EQ(platform.err, failed ? text.substr(0, c.out) : text + "more12\n") << row;
    EXPECT_EQ(platform.out, "") << row;
  }
}

}  // namespace
}  // namespace wm
