#include "core/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/platforms.h"

namespace wm {
namespace {

// A line of roster's kind: texts in records, moved as whole blocks of
// their fields, shorter and longer than their widths, cut, longer than the
// block, and with control bytes. Whatever room the buffer has, and on a
// terminal or off it, a line is the bytes its parts give one by one.
TEST(Output, LineIsItsPartsOneByOne) {
  // Each field holds its text and then what the record holds after it.
  const std::string name = std::string("Ann Lee") + '\0' + "junk-after-the-zero-byte.....";
  const std::string place = std::string("A place longer than twenty") + "<and more bytes>";
  const std::string phone = "555-01-1234\x07rest";
  const auto line = [&](Output& out) {
    out.line("\r\n", in_record<34>(data_padded(std::string_view(name).substr(0, 7), 20)),
             in_record<34>(data_padded(std::string_view(place).substr(0, 26), 20)), '|',
             in_record<12>(data_cut(std::string_view(phone).substr(0, 12), 12)), "  ",
             in_record<4>(wm::data(place)));
  };
  const std::string off_terminal =
      "\r\nAnn Lee             A place longer than twenty|555-01-1234\x07  " + place;
  const std::string on_terminal =
      "\r\nAnn Lee             A place longer than twenty|555-01-1234?  " + place;
  for (const bool terminal : {false, true}) {
    for (std::size_t size = 1; size <= 200; ++size) {
      test::CapturePlatform platform;
      std::vector<char> buffer(size);
      Output out(platform, Stream::kOut, buffer);
      out.set_terminal(terminal);
      out << "[";
      line(out);
      line(out);
      out << "]";
      ASSERT_TRUE(out.flush());
      const std::string& want = terminal ? on_terminal : off_terminal;
      EXPECT_EQ(platform.out, "[" + want + want + "]") << size << (terminal ? " terminal" : "");
    }
  }
}

}  // namespace
}  // namespace wm
