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

TEST(Pstrterm, CutsAtLengthAndAtLastSlot) {
  struct Case {
    std::uint8_t length;
    std::string stored;  // the character bytes as the file holds them
    std::string expect;
  };
  const Case kCases[] = {
      {4, "John Smith", "John"},  // zero put at slot `length`
      {0, "Anything", ""},
      {5, "abcdefghij", "abcde"},
      {9, "abcdefghij", "abcdefghi"},  // length N - 1: slot N - 1 cut anyway
      {10, "abcdefghij", "abcdefghi"},  // length N: at most N - 1 remain
      {200, "abcdefghij", "abcdefghi"},
  };
  for (const auto& c : kCases) {
    test::Record<12> r;  // a string[10] and one byte past it
    r.set8(0, c.length).set_bytes(1, c.stored.substr(0, 10)).set8(11, 'Z');
    auto field = r.bytes();
    pstrterm(field, 10);
    EXPECT_EQ(text_run(std::span(field).subspan(1, 10)), c.expect)
        << "length " << int(c.length);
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
  for (const char c : std::string_view("john-smith 42 \xe9")) {
    const char want = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    EXPECT_EQ(upper_ascii(c), want) << c;
  }
  EXPECT_TRUE(equal_nocase("JOHN smith", "john SMITH"));
  EXPECT_FALSE(equal_nocase("john", "johnny"));
  EXPECT_FALSE(equal_nocase("\xe9", "\xc9"));  // Latin-1 letters compare as they are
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
      {"Harbour 0002", "BOUR 0", true},  {"harbour", "HARBOUR", true},
      {"Harbour", "HARBOURS", false},    {"anything", "", true},
      {"xAbAbc", "ABC", true},           // a first letter that leads nowhere, then the match
      {"aXbc", "ABC", false},            {"Ab", "B", true},
      {"M\x81ller", "M\x81LLER", true},  {"\xe9t\xe9", "\xc9T\xc9", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(contains_nocase(c.text, c.upper), c.found) << c.text << " / " << c.upper;
  }
}

}  // namespace
}  // namespace wm
