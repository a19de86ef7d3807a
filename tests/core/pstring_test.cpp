#include "formats/pstring.h"

#include <gtest/gtest.h>

#include "formats/bytes.h"
#include "tests/support/support.h"

namespace wm {
namespace {

TEST(Bytes, WordsAreLittleEndian) {
  std::uint8_t b[2] = {0x34, 0x12};
  EXPECT_EQ(get16(b), 0x1234);
  put16(b, 0xBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[1], 0xBE);
  put16(b, 40000);
  EXPECT_EQ(get16(b), 40000);
}

TEST(Pstrterm, CutsAtLengthAndAtLastSlotWrittenOrReadInPlace) {
  struct Case {
    std::uint8_t length;
    std::string stored;  // the character bytes as the file holds them
    std::string expect;
  };
  const Case kCases[] = {
      {4, "John Smith", "John"},  // zero put at slot `length`
      {0, "Anything", ""},
      {5, "abcdefghij", "abcde"},
      {9, "abcdefghij", "abcdefghi"},   // length N - 1: slot N - 1 cut anyway
      {10, "abcdefghij", "abcdefghi"},  // length N: at most N - 1 remain
      {200, "abcdefghij", "abcdefghi"},
      {8, std::string("ab\0cdefghi", 10), "ab"},  // a zero before the length
  };
  for (const auto& c : kCases) {
    test::Record<12> r;  // a string[10] and one byte past it
    r.set8(0, c.length).set_bytes(1, c.stored.substr(0, 10)).set8(11, 'Z');
    auto field = r.bytes();
    EXPECT_EQ(pstrterm_text(field, 10), c.expect) << "read in place, length " << int(c.length);
    pstrterm(field, 10);
    EXPECT_EQ(text_run(std::span(field).subspan(1, 10)), c.expect) << "length " << int(c.length);
    EXPECT_EQ(field[0], c.length) << "the length byte keeps its value";
    EXPECT_EQ(field[11], 'Z') << "nothing past the field is touched";
  }
}

TEST(TextRun, EndsAtZeroOrAtTheSpan) {
  const std::uint8_t b[] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(text_run(std::span(b, 4)), "ab");
  EXPECT_EQ(text_run(std::span(b, 1)), "a");
  EXPECT_EQ(text_run(std::span(b + 2, 2)), "");
  const std::uint8_t full[] = {'x', 'y', 'z'};
  EXPECT_EQ(text_run(full), "xyz");
}

TEST(Case, OnlyAsciiLettersFold) {
  struct Case {
    std::string_view text;
    std::string_view upper;
  };
  const Case kCases[] = {
      {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"@[`{", "@[`{"},  // the neighbours of both ranges
      {"john-smith 42", "JOHN-SMITH 42"},
      {"\xe0\xe9\xff\x80\x7f", "\xe0\xe9\xff\x80\x7f"},  // Latin-1 letters, DEL
  };
  for (const auto& c : kCases) {
    std::string got;
    for (const char ch : c.text) got += upper_ascii(ch);
    EXPECT_EQ(got, c.upper);
  }
  // Every byte but the 26 lower-case letters is itself.
  const std::string_view lower = kCases[0].text;
  for (int b = 0; b < 256; ++b) {
    const char ch = static_cast<char>(b);
    if (lower.find(ch) == std::string_view::npos) {
      EXPECT_EQ(upper_ascii(ch), ch) << b;
    }
  }
  EXPECT_TRUE(equal_nocase("JOHN smith", "john SMITH"));
  EXPECT_TRUE(equal_nocase("Zz", "zZ"));
  EXPECT_FALSE(equal_nocase("john", "johnny"));
  EXPECT_FALSE(equal_nocase("\xe9", "\xc9"));  // Latin-1 letters compare as they are
  EXPECT_FALSE(equal_nocase("@[`{", "`{@["));
  EXPECT_TRUE(equal_nocase("", ""));
}

// A search in upper case finds what a search of an upper-case copy finds.
TEST(Case, SearchIgnoresTheTextsCase) {
  struct Case {
    std::string_view text;
    std::string_view upper;
    bool found;
  };
  const Case kCases[] = {
      {"Harbour 0002", "BOUR 0", true}, {"harbour", "HARBOUR", true},
      {"Harbour", "HARBOURS", false},   {"anything", "", true},
      {"xAbAbc", "ABC", true},  // a first letter that leads nowhere, then the match
      {"aXbc", "ABC", false},           {"Ab", "B", true},
      {"M\x81ller", "M\x81LLER", true}, {"\xe9t\xe9", "\xc9T\xc9", false},
      {"Fizz buzz", "ZZ B", true},      {"`{", "@[", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(contains_nocase(c.text, c.upper), c.found) << c.text << " / " << c.upper;
  }
}

}  // namespace
}  // namespace wm
