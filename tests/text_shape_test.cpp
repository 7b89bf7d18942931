/*
 * Checks the two whitespace shapers on text: append_collapsed, which turns each run of white space
 * into one space, and tidy_text, which also trims lines and limits blank ones. Tables fix the
 * expected results, random chunks compare append_collapsed with a plain version built from the
 * text helpers, and inputs of several megabytes exercise long runs.
 */
#include "page/text_shape.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "text/text.hpp"

namespace page {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

// The chunk collapsed on its own.
std::string collapsed(std::string_view chunk) {
  std::string out;
  append_collapsed(out, chunk);
  return out;
}

TEST(CollapseSpaces, Table) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\xA0b" in one piece would be read as a single escape, not as a byte and the letter b.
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
    EXPECT_EQ(collapsed(c.input), c.expected) << "input: " << c.input;
    // Once more onto a string with content: the existing "x" must stay, and a leading space of the
    // chunk must still be added after it.
    std::string appended = "x";
    append_collapsed(appended, c.input);
    EXPECT_EQ(appended, "x" + c.expected) << "input: " << c.input;
  }
}

// The definition itself: edges keep one space each, words joined by single spaces.
std::string collapsed_by_definition(std::string_view chunk) {
  if (chunk.empty()) return "";
  std::string words = text::join_words(chunk);
  // A chunk of nothing but space gives one space. Without this return, both edge checks below
  // would fire and give two.
  if (words.empty()) return " ";
  std::string out;
  // space_at and space_before return the space's length in bytes, so nonzero means that the chunk
  // starts or ends with one.
  if (text::space_at(chunk, 0) != 0) out += ' ';
  out += words;
  if (text::space_before(chunk, chunk.size()) != 0) out += ' ';
  return out;
}

TEST(CollapseSpaces, AgreesWithTheDefinitionOnMixedText) {
  // Pieces that land on every offset of the eight-byte blocks.
  const std::string pieces[] = {"a",
                                "bc",
                                " ",
                                "  ",
                                "\t",
                                "\n",
                                "!",
                                "\x1F",
                                "\xC2\xA0",
                                "\xC3\xA9",
                                "\xE3\x80\x80",
                                "\xE2\x80\x8B",
                                "!!!!!!!",
                                "         ",
                                "\n       ",
                                std::string(17, ' ')};
  // The fixed seed repeats the same chunks on every run, so a failure can be reproduced. Each
  // chunk joins 0 to 31 pieces, the empty chunk included.
  std::mt19937 random(12345);
  for (int round = 0; round < 50000; ++round) {
    std::string chunk;
    const int count = static_cast<int>(random() % 32);
    for (int i = 0; i < count; ++i)
      chunk += pieces[random() % std::size(pieces)];
    ASSERT_EQ(collapsed(chunk), collapsed_by_definition(chunk)) << "chunk: " << chunk;
  }
}

TEST(TidyText, Table) {
  // In the second row, spaces at line edges go, "a  b" becomes "a b", four newlines shrink to two
  // (one blank line), and "\r\n" counts as one newline since the "\r" is trimmed as space. A lone
  // "\r" inside a line becomes a space.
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
  // 4 << 20 is 4,194,304 bytes, enough for work that grows with the square of a run's length to
  // show as a very slow test.
  std::string input(4 << 20, ' ');
  input += "end";
  EXPECT_EQ(collapsed(input), " end");
  EXPECT_EQ(tidy_text(input), "end");
  EXPECT_EQ(tidy_text(std::string(4 << 20, '\n')), "");
}

}  // namespace
}  // namespace page
