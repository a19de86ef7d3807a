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

// On a terminal, texts are looked at four bytes at a time: every byte
// value, at every place in texts of a few words and their odd ends, with
// the high controls and without, is shown as '?' exactly when it is a
// control, in a line and alone.
TEST(Output, EveryControlByteIsFoundWhereverItIs) {
  for (const bool high : {false, true}) {
    for (int b = 0; b < 256; ++b) {
      const auto c = static_cast<char>(b);
      const bool control = b < 0x20 || b == 0x7F || (high && b >= 0x80 && b < 0xA0);
      for (std::size_t size = 1; size <= 9; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
          std::string text(size, 'a');
          text[at] = c;
          std::string want = text;
          if (control) want[at] = '?';
          const std::string record = text + std::string(16, '\0');
          test::CapturePlatform platform;
          char buffer[64];
          Output out(platform, Stream::kOut, buffer);
          out.set_terminal(true);
          out.set_high_controls(high);
          out.line(in_record<16>(wm::data(std::string_view(record).substr(0, size))), '|');
          out << wm::data(text);
          ASSERT_TRUE(out.flush());
          ASSERT_EQ(platform.out, want + "|" + want) << b << " at " << at << " of " << size;
        }
      }
    }
  }
}

}  // namespace
}  // namespace wm
