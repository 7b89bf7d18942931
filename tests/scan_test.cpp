#include "text/scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/char_class.hpp"
#include "text/text.hpp"

namespace {

using text::in_class;

// A text in a buffer of exactly its size, so that the sanitizer sees a read past either end.
class Exact {
 public:
  explicit Exact(const std::string& s) : bytes_(new char[s.size() + !s.size()]), size_(s.size()) {
    s.copy(bytes_.get(), s.size());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
};

// Texts that put each kind of byte on every lane of a block and on the seams between blocks,
// and the end of the text right after them.
std::vector<std::string> inputs() {
  std::vector<std::string> out = {"", " ", "\n", "\n\n", "\n\n\n", "  ", " \n", "\n "};
  for (int b = 0; b < 256; ++b) {
    for (char filler : {'a', ' ', '\n'}) {
      std::string s(40, filler);
      s[static_cast<std::size_t>(b % 37)] = static_cast<char>(b);
      out.push_back(s);
      out.push_back(s.substr(0, static_cast<std::size_t>(b % 37) + 1));
    }
  }
  // The first and last byte of each class's ranges and the bytes on either side of them, the
  // whitespace that text shapes care about, often, and whole wide spaces and their lookalikes.
  std::vector<std::string> pieces;
  for (char c : std::string("\x00\x08\x09\x0A\x0B\x0D\x0E\x1F\x20\x21", 10) +
                    "\"\\/09:@AZ[`az{\x7F\x80\xA0\xC1\xC2\xC3\xE0\xE1\xE3\xE4\xFF&<;=>") {
    pieces.emplace_back(1, c);
  }
  for (const char* c : {" ", "\n", "w"})
    pieces.insert(pieces.end(), 12, c);
  for (const char* c :
       {"\xC2\xA0", "\xC2\x85", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x8B", "\xC2\xA9"}) {
    pieces.insert(pieces.end(), 2, c);
  }
  std::mt19937 random(20);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = random() % (round % 50 == 0 ? 300 : 72);
    std::string s;
    const bool any_byte = round % 5 == 0;
    while (s.size() < length)
      s +=
          any_byte ? std::string(1, static_cast<char>(random())) : pieces[random() % pieces.size()];
    out.push_back(s);
  }
  return out;
}

const std::vector<std::string>& all_inputs() {
  static const std::vector<std::string> texts = inputs();
  return texts;
}

// For every offset, the first position at or after it where `holds` does, or the text's size:
// what a reading one byte at a time finds.
std::vector<std::size_t> plain_answers(std::string_view s,
                                       const std::function<bool(std::size_t)>& holds) {
  std::vector<std::size_t> answer(s.size() + 1, s.size());
  for (std::size_t i = s.size(); i-- > 0;)
    answer[i] = holds(i) ? i : answer[i + 1];
  return answer;
}

// Calls scan(s, from) at every offset of every input, against the plain reading.
void expect_plain(const std::function<std::size_t(std::string_view, std::size_t)>& scan,
                  const std::function<bool(std::string_view, std::size_t)>& holds,
                  const std::string& what) {
  for (const std::string& text : all_inputs()) {
    const Exact exact(text);
    const std::string_view s = exact.view();
    const std::vector<std::size_t> answer =
        plain_answers(s, [&](std::size_t i) { return holds(s, i); });
    for (std::size_t from = 0; from <= s.size(); ++from) {
      ASSERT_EQ(scan(s, from), answer[from])
          << what << " from " << from << " in " << testing::PrintToString(text);
    }
  }
}

TEST(Scan, FindByteIsThePlainSearch) {
  for (int b : {0x00, 0x3C, 0x3E, 0x20, 0x61, 0x80, 0xC2, 0xFF}) {
    const char c = static_cast<char>(b);
    expect_plain(
        [c](std::string_view s, std::size_t from) {
          const std::size_t at = text::find_byte(s, from, c);
          return at == std::string_view::npos ? s.size() : at;
        },
        [c](std::string_view s, std::size_t i) { return s[i] == c; }, "byte " + std::to_string(b));
  }
  // Not found is npos, also from the end.
  EXPECT_EQ(text::find_byte("abc", 0, '<'), std::string_view::npos);
  EXPECT_EQ(text::find_byte("abc", 3, 'c'), std::string_view::npos);
}

TEST(Scan, FindLetterPairIsThePlainSearch) {
  // The inputs hold both cases of a and z, and the bytes that differ from them in the case bit
  // alone are not letters ('@', '`', 'Z' + 1, 'z' + 1).
  for (std::string_view pair : {"az", "za", "aa", "ww", "zw"}) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    expect_plain(
        [pair](std::string_view s, std::size_t from) {
          const std::size_t at = text::find_letter_pair(s, from, pair[0], pair[1]);
          return at == std::string_view::npos ? s.size() : at;
        },
        [&](std::string_view s, std::size_t i) {
          return i + 1 < s.size() && fold(s[i]) == pair[0] && fold(s[i + 1]) == pair[1];
        },
        "pair " + std::string(pair));
  }
}

TEST(Scan, WriteHex64IsTheDigitsInTurn) {
  std::mt19937_64 random(64);
  std::vector<std::uint64_t> values{0,
                                    1,
                                    0x0123456789abcdefULL,
                                    0xfedcba9876543210ULL,
                                    ~std::uint64_t{0},
                                    0x8000000000000000ULL,
                                    0x9a9a9a9a9a9a9a9aULL};
  for (int i = 0; i < 1000; ++i)
    values.push_back(random());
  for (std::uint64_t v : values) {
    std::string expected;
    for (int shift = 60; shift >= 0; shift -= 4)
      expected += text::hex_digit((v >> shift) & 0xF);
    char written[17] = {};
    text::write_hex64(written, v);
    ASSERT_EQ(std::string_view(written, 16), expected) << v;
    ASSERT_EQ(written[16], '\0');  // nothing past the sixteen
  }
}

// Each set of classes, in and out, against the table.
template <std::uint8_t classes>
void expect_classes_as_the_table() {
  const std::string name = "classes " + std::to_string(classes);
  expect_plain(
      [](std::string_view s, std::size_t from) { return text::find_class<classes>(s, from); },
      [](std::string_view s, std::size_t i) { return in_class(s[i], classes); }, name);
  expect_plain(
      [](std::string_view s, std::size_t from) { return text::find_not_class<classes>(s, from); },
      [](std::string_view s, std::size_t i) { return !in_class(s[i], classes); }, "not " + name);
  if constexpr (classes > 1) expect_classes_as_the_table<classes - 1>();
}

TEST(Scan, ClassesAreTheTables) {
  constexpr std::uint8_t every_class = text::ascii_space | text::wide_space_lead | text::digit |
                                       text::letter | text::json_escaped | text::markup_start;
  expect_classes_as_the_table<every_class>();
}

constexpr std::uint8_t space_starts = text::ascii_space | text::wide_space_lead;

TEST(Scan, IrregularSpaceIsItsDefinition) {
  expect_plain(
      text::find_irregular_space,
      [](std::string_view s, std::size_t i) {
        if (!in_class(s[i], space_starts)) return false;
        return s[i] != ' ' || i + 1 == s.size() || in_class(s[i + 1], space_starts);
      },
      "irregular space");
  struct Case {
    std::string text;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a b c", 5},
      {"a  b", 1},
      {"a b\tc", 3},
      {"a b ", 3},
      {"ab\xC2\xA9 c", 2},
      {"a \xE3\x80\x80", 1},
      {"a\x01 b\x7F c", 7},
      {"a\nb", 1},
      {std::string(30, 'x') + " y z  ", 34},
      {"x\r" + std::string(30, 'y'), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::find_irregular_space(c.text, 0), c.expected) << c.text;
}

TEST(Scan, UntidySpaceIsItsDefinition) {
  auto at = [](std::string_view s, std::size_t k) { return k < s.size() ? s[k] : '\0'; };
  expect_plain(
      text::find_untidy_space,
      [&](std::string_view s, std::size_t i) {
        if (!in_class(s[i], space_starts)) return false;
        const char next = at(s, i + 1);
        if (s[i] == ' ') return next == ' ' || next == '\n';
        if (s[i] == '\n') return next == ' ' || (next == '\n' && at(s, i + 2) == '\n');
        return true;
      },
      "untidy space");
  struct Case {
    std::string text;
    std::size_t expected;
  };
  const Case cases[] = {
      {"a b\nc\n\nd", 8},
      {"a \nb", 1},
      {"a\n b", 1},
      {"a\n\n\nb", 1},
      {"a b ", 4},
      {"a\n\n", 3},
      {"a\tb", 1},
      {"a\xC2\xA9", 1},
      {"a\rb\n", 1},
      {"a\n\n \n", 2},
      {std::string(40, 'x') + "\n\n\n", 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::find_untidy_space(c.text, 0), c.expected) << c.text;
}

TEST(Scan, FindSpaceStopsAtTheFirstWhiteSpace) {
  expect_plain([](std::string_view s, std::size_t from) { return text::find_space(s, from); },
               [](std::string_view s, std::size_t i) { return text::space_at(s, i) != 0; },
               "find_space");
}

}  // namespace
