#include "page/text_shape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace feed {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(CollapseSpaces, Table) {
  const Case cases[] = {
      {"", ""},
      {" a \n b ", " a b "},
      {"\n\t ", " "},
      {" ", " "},
      {"word", "word"},
      {"a  b\t\tc", "a b c"},
      {"\r\na\r\n", " a "},
      {"a\xC2\xA0"
       "b",
       "a b"},  // U+00A0
      {"a\xE2\x80\x83\xE3\x80\x80"
       "b",
       "a b"},                           // U+2003, U+3000
      {"\xC2\x85x\xE2\x80\xA8", " x "},  // U+0085, U+2028
      {"\xE1\x9A\x80"
       "a",
       " a"},                            // U+1680
      {"\xE2\x81\x9F", " "},             // U+205F
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},  // U+200B is not White_Space
      {"caf\xC3\xA9  cr\xC3\xA8me", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"\xC2\xA9 x", "\xC2\xA9 x"},  // a 0xC2 lead that is no space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapse_spaces(c.input), c.expected) << "input: " << c.input;
    std::string appended = "x";
    append_collapsed(appended, c.input);
    EXPECT_EQ(appended, "x" + c.expected) << "input: " << c.input;
  }
}

TEST(TidyText, Table) {
  const Case cases[] = {
      {"", ""},
      {"  a  b \n\n\n\n c\r\nd  ", "a b\n\nc\nd"},
      {" \n\t\n \r\n ", ""},
      {"\n\n\n", ""},
      {"a\n", "a"},
      {"a", "a"},
      {"\n\na\n\n", "a"},
      {"a\n \nb", "a\n\nb"},
      {"a\n\n\n\nb\n\n\nc", "a\n\nb\n\nc"},
      {"a\r\n\r\nb", "a\n\nb"},
      {"a\rb", "a b"},
      {"x\xC2\xA0\xC2\xA0y\xE3\x80\x80", "x y"},
      {"\xE2\x80\xA8\nz", "z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tidy_text(c.input), c.expected) << "input: " << c.input;
  }
}

TEST(TidyText, LongWhitespaceStaysCorrect) {
  std::string input(4 << 20, ' ');
  input += "end";
  EXPECT_EQ(collapse_spaces(input), " end");
  EXPECT_EQ(tidy_text(input), "end");
  EXPECT_EQ(tidy_text(std::string(4 << 20, '\n')), "");
}

}  // namespace
}  // namespace feed
