/*
 * Holds the text functions to tables of inputs and, where the input space is large, to slower
 * definitions written out here: a listed set of white space and a validity walk that reads one
 * sequence at a time. Code points become bytes through utf8(), so the white space checks lean on
 * text::append_utf8 being right. The tests share only constants, so they can run in any order. The
 * longest loops use ASSERT and stop at the first mismatch, while the tables mostly use EXPECT so
 * that one run shows all the failing rows.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "text/char_class.hpp"

namespace {

using text::find_space;
using text::join_words;
using text::lossy_utf8;
using text::space_at;
using text::space_before;
using text::trim;
using text::trim_end;
using text::trim_start;
using text::valid_utf8;

// Starts from an empty string, so the result's size is the length of the sequence: utf8(0xA0) is
// "\xC2\xA0", two bytes. Callers keep surrogates out, as these have no UTF-8 form.
std::string utf8(char32_t c) {
  std::string out;
  text::append_utf8(out, c);
  return out;
}

// The Unicode White_Space property, listed in full.
const std::vector<char32_t> white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// A plain search of the list, kept apart from the library's own tables so that a mistake there
// cannot hide here.
bool is_white_space(char32_t c) {
  return std::find(white_space.begin(), white_space.end(), c) != white_space.end();
}

TEST(WhiteSpace, EveryCharacterOfTheSetIsSpaceAndNoOther) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are no characters and cannot be encoded, so there is no expected answer for them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s = utf8(c);
    // Both functions answer with the length of the space in bytes, or 0 for none: 1 for U+0020, 2
    // for U+0085, 3 for U+3000.
    std::size_t expected = is_white_space(c) ? s.size() : 0;
    ASSERT_EQ(space_at(s, 0), expected) << std::hex << "U+" << static_cast<unsigned>(c);
    // space_before takes the offset just past the character, here the end of the string.
    ASSERT_EQ(space_before(s, s.size()), expected) << std::hex << "U+" << static_cast<unsigned>(c);
    // Inside other text too.
    std::string framed = "a" + s + "b";
    // With "a" in front the character begins at offset 1 and ends at 1 + s.size(), so an answer
    // that depends on touching the start or end of the text fails here.
    ASSERT_EQ(space_at(framed, 1), expected);
    ASSERT_EQ(space_before(framed, 1 + s.size()), expected);
  }
}

TEST(WhiteSpace, LookalikesAreNotSpace) {
  struct Case {
    char32_t c;
    const char* name;
  };
  // Several of these differ from a real space only in the last byte: U+200B is E2 80 8B beside
  // U+200A, E2 80 8A, and U+0084 is C2 84 beside U+0085, C2 85.
  const Case cases[] = {
      {0x200B, "zero width space"},
      {0xFEFF, "byte order mark"},
      {0x180E, "mongolian vowel separator"},
      {0x2060, "word joiner"},
      {0x001C, "file separator"},
      {0x001F, "unit separator"},
      {0x0000, "NUL"},
      {0x0084, "C1 before NEL"},
      {0x00AD, "soft hyphen"},
      {0x200C, "zero width non-joiner"},
  };
  for (const Case& c : cases) {
    std::string s = utf8(c.c);
    EXPECT_EQ(space_at(s, 0), 0u) << c.name;
    EXPECT_EQ(trim(s), s) << c.name;
  }
}

TEST(WhiteSpace, TruncatedSequencesAreNotSpace) {
  // A lead byte of a space character at the very end of the text.
  for (std::string s : {"a\xC2", "a\xE2\x80", "a\xE3", "a\xE1\x9A"}) {
    // Offset 1 is the cut lead byte. E1 9A, for instance, begins U+1680 but lacks its 80, so the
    // length left must be checked before the rest of a sequence is compared.
    EXPECT_EQ(space_at(s, 1), 0u);
    EXPECT_EQ(trim(s), s);
  }
  // Continuation bytes of a space without their lead byte.
  EXPECT_EQ(space_before("\xA0", 1), 0u);
  // These are the last two bytes of U+2000 (E2 80 80). Reading backwards must neither accept them
  // alone nor step before the start of the text.
  EXPECT_EQ(space_before("\x80\x80", 2), 0u);
}

TEST(Trim, RemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string nbsp = utf8(0xA0), ideographic = utf8(0x3000), nel = utf8(0x85);
  const std::string zwsp = utf8(0x200B), line_sep = utf8(0x2028);
  // The rows with \xC3\xA0 guard the backward trim: its last byte equals that of NBSP (C2 A0), so
  // the lead byte has to be looked at too. Space between words stays, as in "a b".
  const Case cases[] = {
      {"", ""},
      {" ", ""},
      {" \t\r\n\v\f", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\ta b\n", "a b"},
      {nbsp + "x" + nbsp, "x"},
      {ideographic + nel + "x y" + line_sep + nbsp, "x y"},
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp},
      {"x" + nbsp + "y", "x" + nbsp + "y"},
      {" " + zwsp + " ", zwsp},
      {nbsp + nbsp + nbsp, ""},
      {"\xC3\xA0", "\xC3\xA0"},  // à ends in 0xA0, as NBSP does
      {" \xC3\xA0 ", "\xC3\xA0"},
      {"\xE2\x80\x8B", "\xE2\x80\x8B"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(trim(c.input), c.expected) << c.input;
}

TEST(Trim, EachEndOnItsOwn) {
  struct Case {
    std::string input;
    std::string start_trimmed, end_trimmed;
  };
  const std::string nbsp = utf8(0xA0), zwsp = utf8(0x200B);
  // In the last row the space at the start goes, but the two bytes at the end are a cut sequence
  // and no space, so trim_end leaves the text whole.
  const Case cases[] = {
      {"", "", ""},
      {" \t\n", "", ""},
      {" a b ", "a b ", " a b"},
      {nbsp + "x" + utf8(0x3000), "x" + utf8(0x3000), nbsp + "x"},
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp, zwsp + "x" + zwsp},
      {"\xC3\xA0 ", "\xC3\xA0 ", "\xC3\xA0"},
      {" \xE2\x80", "\xE2\x80", " \xE2\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trim_start(c.input), c.start_trimmed) << c.input;
    EXPECT_EQ(trim_end(c.input), c.end_trimmed) << c.input;
  }
}

TEST(FindSpace, FirstWhiteSpaceFromAnOffset) {
  struct Case {
    std::string text;
    std::size_t from;
    std::size_t expected;
  };
  // Forty bytes without a space, so that a search going several bytes at a time has passed whole
  // blocks before it meets the interesting part.
  const std::string long_word(40, 'w');
  // With no space found the answer is the size of the text, also when the search starts there: "a
  // b" from 3 gives 3. The row expecting 47 has none either, 40 + 3 + 2 + 2 bytes. In the last row
  // the C2 at 40 is no space without its second byte, and the search must still find the plain
  // space at 41.
  const Case cases[] = {
      {"", 0, 0},
      {"name", 0, 4},
      {"name attr", 0, 4},
      {"a\tb c", 2, 3},
      {"a b", 3, 3},
      {long_word + "\n", 0, 40},
      {long_word + "\x7F" + long_word, 0, 81},
      {"x" + utf8(0x3000) + "y", 0, 1},
      {long_word + utf8(0x2029), 0, 40},
      {long_word + utf8(0x200B) + "\xC3\xA0" + "\xE2\x80", 0, 47},
      {long_word + "\xC2" + " ", 0, 41},
  };
  for (const Case& c : cases)
    EXPECT_EQ(find_space(c.text, c.from), c.expected) << c.text;
}

TEST(CharClass, EveryByteIsInTheClassesItsDefinitionNames) {
  // Gathers the first byte of each space outside ASCII: C2, E1, E2 and E3. Repeats do no harm,
  // since the string is only searched.
  std::string wide_leads;
  for (char32_t c : white_space) {
    if (c >= 0x80) wide_leads += utf8(c)[0];
  }
  for (int b = 0; b < 256; ++b) {
    // The loop counts in an int because a char could not reach 256 and end it. Where char is
    // signed, bytes from 0x80 arrive as negative values, which the class lookups must take.
    const char c = static_cast<char>(b);
    const bool space = b == ' ' || (b >= 0x09 && b <= 0x0D);
    const bool digit = b >= '0' && b <= '9';
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    SCOPED_TRACE(b);
    EXPECT_EQ(text::is_ascii_space(c), space);
    EXPECT_EQ(text::is_digit(c), digit);
    EXPECT_EQ(text::is_ascii_alnum(c), digit || letter);
    EXPECT_EQ(text::in_class(c, text::wide_space_lead), wide_leads.find(c) != std::string::npos);
    // DEL (0x7F) is not in this class: of the control characters only those below 0x20 are.
    EXPECT_EQ(text::in_class(c, text::json_escaped), b < 0x20 || b == '"' || b == '\\');
  }
}

TEST(Trim, GivesAViewIntoItsInput) {
  std::string s = "  word  ";
  std::string_view t = trim(s);
  // The view begins two bytes into s, past the two spaces, which shows that nothing was copied. A
  // caller must therefore keep the input alive as long as the view.
  EXPECT_EQ(t.data(), s.data() + 2);
}

TEST(Trim, StaysLinearOnLongRunsOfSpace) {
  // Four MiB of spaces. No time is asserted; a trim that rescanned the run for each space would
  // need about 2^43 steps or more, and the test would seem to hang.
  std::string spaces(4 << 20, ' ');
  EXPECT_EQ(trim(spaces), "");
  std::string nbsps;
  for (int i = 0; i < (1 << 20); ++i)
    nbsps += "\xC2\xA0";
  // The same for two-byte spaces, two MiB on each side of the x, which a shortcut for ASCII alone
  // would not cover.
  EXPECT_EQ(trim(nbsps + "x" + nbsps), "x");
  EXPECT_EQ(join_words(spaces + "a" + spaces), "a");
}

TEST(Words, JoinWithSingleSpaces) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // In the last row NBSP stands between two letters that contain the byte A0 themselves; only the
  // whole pair C2 A0 may split the words.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {" a  b\t\nc ", "a b c"},
      {"a" + utf8(0x2003) + utf8(0x3000) + "b", "a b"},
      {"a" + utf8(0x200B) + "b", "a" + utf8(0x200B) + "b"},
      {"\xC3\xA0\xC2\xA0\xC3\xA0", "\xC3\xA0 \xC3\xA0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(join_words(c.input), c.expected) << c.input;

  std::vector<std::string> words;
  // This callback returns nothing, and the walk then goes on to the end. The words arrive as views
  // and are copied into strings to be kept.
  text::for_each_word(" one  two\u3000three ", [&](std::string_view w) { words.emplace_back(w); });
  EXPECT_EQ(words, (std::vector<std::string>{"one", "two", "three"}));

  // A walk that gives false stops after that word.
  words.clear();
  // After "one" the size is 1, so the callback gives true; after "two" it is 2, so it gives false
  // and "three" is not visited.
  text::for_each_word(" one  two\u3000three ", [&](std::string_view w) {
    words.emplace_back(w);
    return words.size() < 2;
  });
  EXPECT_EQ(words, (std::vector<std::string>{"one", "two"}));
}

// The definition, read one sequence at a time.
bool valid_by_sequence(std::string_view s) {
  // For "\xC3\xA9\x80" the first step reads 2 bytes, then utf8_length gives 0 for the stray 80 and
  // the text is invalid. Empty text never enters the loop and is valid.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = text::utf8_length(s, i);
    // A length of 0 must leave the loop here, as adding it would keep i in place forever.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

TEST(Utf8, Validity) {
  struct Case {
    std::string input;
    bool valid;
  };
  // Some literals are split before "a" because a hex escape takes in all the hex digits that
  // follow, and \xC3a would be one escape too large for a char.
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\x7F", true},
      {"\xC2\x80", true},  // U+0080
      {"\xC3\xA9", true},
      {"\xDF\xBF", true},      // U+07FF
      {"\xE0\xA0\x80", true},  // U+0800
      {"\xE2\x82\xAC", true},
      {"\xEF\xBF\xBF", true},      // U+FFFF
      {"\xF0\x90\x80\x80", true},  // U+10000
      {"\xF0\x9F\x98\x80", true},
      {"\xF3\xBF\xBF\xBF", true},
      {"\xF4\x80\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xED\x9F\xBF", true},      // U+D7FF
      {"\xEE\x80\x80", true},      // U+E000
      {"\x80", false},             // lone continuation
      {"\xBF", false},
      {"a\x80", false},
      {"\xC3\xA9\x80", false},  // a continuation too many
      {"\xE2\x82\xAC\x80", false},
      {"\xF0\x9F\x98\x80\x80", false},
      {"\xC0\x80", false},      // overlong NUL
      {"\xC1\xBF", false},      // overlong
      {"\xE0\x80\xAF", false},  // overlong
      {"\xE0\x9F\xBF", false},
      {"\xF0\x80\x80\xAF", false},  // overlong
      {"\xF0\x8F\xBF\xBF", false},
      {"\xED\xA0\x80", false},  // surrogate
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF4\xBF\xBF\xBF", false},
      {"\xF5\x80\x80\x80", false},
      {"\xF7\xBF\xBF\xBF", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
      {"\xC3", false},  // truncated
      {"\xE2\x82", false},
      {"\xE2", false},
      {"\xE0\xA0", false},
      {"\xE0", false},
      {"\xC2", false},
      {"\xF0\x90\x80", false},
      {"\xF0\x90", false},
      {"\xF4\x8F\xBF", false},
      {"\xF0\x9F\x98", false},
      {"\xF0\x9F", false},
      {"\xF0", false},
      {"\xC3"
       "a",
       false},  // cut short by what follows
      {"\xE2\x82"
       "a",
       false},
      {"\xF0\x9F\x98"
       "a",
       false},
      {"\xE2\xC3\xA9", false},
      {"\xF0\x9F\xC3\xA9", false},
      {"abcdefgh\xE2\x82", false},  // after a fast ASCII block
      {"abcdefghijklmno\xFF", false},
      {"abcdefg\xC3\xA9"
       "abcdefgh",
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valid_utf8(c.input), c.valid) << c.input;

  // At every offset up to 70 bytes in, across the seams of blocks of 16, 32 and 64 bytes, after
  // ASCII or after three-byte characters, and with ASCII or more characters after it.
  const std::string after[] = {"", "z", "\xC3\xA9", "\xF0\x9F\x98\x80"};
  for (std::size_t lead = 0; lead < 70; ++lead) {
    std::string ascii(lead, 'a');
    std::string wide;
    for (std::size_t k = 0; k < lead / 3; ++k)
      wide += "\xE2\x82\xAC";
    // Fills up to the same length as the ASCII lead, so the case starts at the same offset in
    // both: for a lead of 8, two three-byte characters and two letters.
    wide += ascii.substr(0, lead % 3);
    // A row keeps its verdict in any of these surroundings: the leads are whole characters, and no
    // tail begins with a continuation byte that could complete a cut sequence.
    for (const Case& c : cases) {
      for (const std::string& tail : after) {
        ASSERT_EQ(valid_utf8(ascii + c.input + tail), c.valid) << lead << " " << c.input;
        ASSERT_EQ(valid_utf8(wide + c.input + tail), c.valid) << lead << " " << c.input;
      }
    }
  }
}

TEST(Utf8, ValidityAgreesWithTheReadingOfOneSequenceAtATime) {
  // Pieces that are sequences, or nearly: the boundaries of each range, and bytes cut off.
  const std::string pieces[] = {
      "a",
      "\n",
      "\x7F",
      "\x80",
      "\xBF",
      "\xC0\x80",
      "\xC1\xBF",
      "\xC2\x80",
      "\xDF\xBF",
      "\xC3",
      "\xE0\x9F\xBF",
      "\xE0\xA0\x80",
      "\xEC\xBF\xBF",
      "\xED\x9F\xBF",
      "\xED\xA0\x80",
      "\xEE\x80\x80",
      "\xEF\xBF\xBF",
      "\xE2\x82",
      "\xF0\x8F\xBF\xBF",
      "\xF0\x90\x80\x80",
      "\xF3\xBF\xBF\xBF",
      "\xF4\x8F\xBF\xBF",
      "\xF4\x90\x80\x80",
      "\xF5\x80\x80\x80",
      "\xF0\x9F\x98",
      "\xFF",
  };
  constexpr std::size_t piece_count = std::size(pieces);
  // A fixed seed, so that a failure comes back on the next run.
  std::mt19937 random(14);
  // Counts the valid texts, so that a change to the generator that made nearly all of them valid,
  // or nearly none, is noticed; the comparison would then prove little.
  std::size_t valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    // One round in a hundred may reach 4999 bytes, the others 159. A length of 0 gives the empty
    // text, and the last piece may run up to 3 bytes over.
    const std::size_t length = random() % (round % 100 == 0 ? 5000 : 160);
    // Mostly ASCII and whole characters, now and then a piece that breaks the text.
    const unsigned odds = 1 + random() % 400;
    while (s.size() < length) {
      if (random() % 1000 < odds) {
        // Neighbouring pieces can join, as "\xC3" and then "\x80" make a valid character, so the
        // verdict cannot be known from the pieces and is worked out afterwards.
        s += pieces[random() % piece_count];
      } else if (random() % 2 == 0) {
        // From 0x20 to 0x7E, the printable ASCII characters.
        s += static_cast<char>(0x20 + random() % 0x5F);
      } else {
        // Of one to four bytes; with bit 11 clear, never a surrogate.
        const char32_t limits[] = {0x80, 0x800, 0x10000, 0x110000};
        // Picking the limit first keeps short sequences common; drawn evenly from the whole range,
        // over nine in ten would be four bytes long. Clearing the bit turns 0xD912 into 0xD112.
        s += utf8(static_cast<char32_t>(random() % limits[random() % 4]) & ~0x800u);
      }
    }
    // Flips one bit in about one text in eight: a lead C3 becomes 83, a continuation 80 becomes
    // C0, while ASCII stays ASCII and valid. The check for empty comes first because a remainder
    // by zero is undefined.
    if (!s.empty() && random() % 8 == 0) s[random() % s.size()] ^= 0x40;
    const bool expected = valid_by_sequence(s);
    valid += expected;
    ASSERT_EQ(valid_utf8(s), expected) << testing::PrintToString(s);
  }
  // Both answers, many times each.
  EXPECT_GT(valid, 2000u);
  EXPECT_LT(valid, 18000u);
}

TEST(Utf8, LossyReplacesEachMaximalInvalidSubpartOnce) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    std::string input;
    std::string expected;
  };
  // Bytes that could still begin a character are replaced together, so E2 82 gives one mark. ED A0
  // 80 gives three: A0 may not follow ED, so ED stands alone, and neither byte after it can start
  // a sequence.
  const Case cases[] = {
      {"", ""},
      {"ok \xC3\xA9", "ok \xC3\xA9"},
      {"\xFF", R},
      {"\xFF\xFE", R + R},
      {"a\xC3", "a" + R},
      {"\xE2\x82", R},  // one truncated sequence, one replacement
      {"\xE2\x82z", R + "z"},
      {"\xF0\x9F\x98", R},
      {"\xC0\xAF", R + R},          // C0 never starts a sequence
      {"\xE0\x80\xAF", R + R + R},  // 80 is not allowed after E0
      {"\xED\xA0\x80", R + R + R},  // surrogates are three subparts
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"\x80\x80", R + R},
      // The example of the Unicode standard (table 3-8).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + R + R + R + "b" + R + "c" + R + R + "d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lossy_utf8(c.input), c.expected) << c.input;
}

TEST(Utf8, PrefixEndsAtACharacterBoundary) {
  struct Case {
    std::string input;
    std::size_t bytes;
    std::string expected;
  };
  // A limit inside a character moves back to its start: the three-byte one after "a" is dropped at
  // 2 and 3 and kept at 4. The result may be empty, and a limit beyond the text gives all of it.
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\xC3\xA9", 2, "a"},
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"a\xE2\x80\xA6"
       "b",
       2, "a"},
      {"a\xE2\x80\xA6"
       "b",
       3, "a"},
      {"a\xE2\x80\xA6"
       "b",
       4, "a\xE2\x80\xA6"},
      {"a\xF0\x9F\x98\x80", 4, "a"},
      {"\xF0\x9F\x98\x80", 3, ""},
      // Not UTF-8: cut where asked.
      {"a\x80\x80\x80\x80\x80", 4, "a\x80\x80\x80"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::utf8_prefix(c.input, c.bytes), c.expected) << c.input << " " << c.bytes;
}

TEST(Utf8, LossyOfValidTextIsTheSameText) {
  std::string all;
  // A step of 7 keeps the text to about 159,000 characters yet still meets all 64 values of the
  // last continuation byte, since 7 and 64 share no factor.
  for (char32_t c = 0; c <= 0x10FFFF; c += 7) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    all += utf8(c);
  }
  EXPECT_TRUE(valid_utf8(all));
  EXPECT_EQ(lossy_utf8(all), all);
}

}  // namespace

TEST(Hex, EveryByteHasTheValueOfItsDigitOrNone) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // Stays -1 for a byte that is no hex digit; the three ranges do not overlap, so at most one
    // line below changes it.
    int expected = -1;
    if (b >= '0' && b <= '9') expected = b - '0';
    if (b >= 'a' && b <= 'f') expected = b - 'a' + 10;
    if (b >= 'A' && b <= 'F') expected = b - 'A' + 10;
    EXPECT_EQ(text::hex_value(c), expected) << b;
  }
  for (unsigned n = 0; n < 16; ++n) {
    EXPECT_EQ(text::hex_value(text::hex_digit(n)), static_cast<int>(n));
    // The second argument asks for capitals. hex_value reads both cases, so the round trip holds
    // for either.
    EXPECT_EQ(text::hex_value(text::hex_digit(n, true)), static_cast<int>(n));
  }
}

TEST(Hex, ControlEscapes) {
  // Starts with a character in place, to show that the escapes are added after what is there. The
  // last one, 0x9b, is above ASCII and must still give just two digits after the 00.
  std::string out = "x";
  text::append_u00(out, 0x1f);
  text::append_u00(out, 0x7f, true);
  text::append_u00(out, 0x9b);
  EXPECT_EQ(out, "x\\u001f\\u007F\\u009b");
}
