/*
 * Checks the decoding of character references, both into a new string and onto the end of an
 * existing one. The input is decoded in one pass, so the result of one reference is never read as
 * part of another. Anything that is not a known, complete reference is copied through unchanged.
 * After the table, long inputs test the limit on how far an `&` looks for its `;`.
 */
#include "xml/entities.hpp"

#include <gtest/gtest.h>

#include <string>

namespace xml {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(DecodeEntities, Table) {
  // Names are case-sensitive, so `&AMP;` stays. A number may have one plus sign, and surrogates or
  // values above 0x10FFFF are left as written. In `&&amp;` the first `&` takes everything up to
  // the `;` as its name, `&amp`, which is unknown, so the whole is copied and the second `&` is
  // not tried.
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"Fish &amp; chips", "Fish & chips"},
      {"&lt;p&gt;", "<p>"},
      {"&quot;a&apos;", "\"a'"},
      {"a&nbsp;b", "a b"},
      {"&#65;&#x42;&#X43;&#+68;", "ABCD"},
      {"&#x+41;", "A"},
      {"&#xe9;&#XE9;&#233;", "\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#127;&#128;", "\x7F\xC2\x80"},
      {"&#-65;", "&#-65;"},
      {"&#x;", "&#x;"},
      {"&#;", "&#;"},
      {"&#+;", "&#+;"},
      {"&#++65;", "&#++65;"},
      {"&#6 5;", "&#6 5;"},
      {"&#x4G;", "&#x4G;"},
      {"&#xD800;", "&#xD800;"},
      {"&#xDFFF;", "&#xDFFF;"},
      {"&#x110000;", "&#x110000;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#4294967295;", "&#4294967295;"},  // fits in 32 bits but is no scalar value
      {"&#xFFFFFFFFF;", "&#xFFFFFFFFF;"},
      {"&#0000000065;", "A"},
      {"&#00000000065;", "&#00000000065;"},
      {"AT&T", "AT&T"},
      {"AT&T;", "AT&T;"},
      {"&copy;", "&copy;"},
      {"&AMP;", "&AMP;"},
      {"&;", "&;"},
      {"&", "&"},
      {"&&", "&&"},
      {"&&amp;", "&&amp;"},
      {"&amp;amp;", "&amp;"},
      {"&amp;lt;", "&lt;"},
      {"&amp", "&amp"},
      {"a & b; c", "a & b; c"},
      {"x&abcdefghijklmnop;y", "x&abcdefghijklmnop;y"},
      {"&amp;&amp;", "&&"},
      {"caf\xC3\xA9 &amp; cr\xC3\xA8me", "caf\xC3\xA9 & cr\xC3\xA8me"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_entities(c.input), c.expected) << "input: " << c.input;
    std::string appended = "prefix:";
    // Existing content shows that appending leaves it in place.
    append_decoded(appended, c.input);
    EXPECT_EQ(appended, "prefix:" + c.expected) << "input: " << c.input;
  }
}

TEST(DecodeEntities, ZeroGivesNul) {
  // The length is given because the string would otherwise end at the NUL.
  EXPECT_EQ(decode_entities("a&#0;b"), std::string("a\0b", 3));
}

TEST(DecodeEntities, SemicolonAtTheLimit) {
  // "&" + 11 name bytes + ";" is the longest reference looked at.
  EXPECT_EQ(decode_entities("&#x0000000041;"), "&#x0000000041;");  // 12-byte name
  EXPECT_EQ(decode_entities("&#x000000041;"), "A");                // 11-byte name
}

TEST(DecodeEntities, AmpersandsWithoutSemicolonStayLinearAndUnchanged) {
  // About three million `&` and no `;`: without a limit, each one would search to the end of the
  // input.
  const std::string input(3 << 20, '&');
  EXPECT_EQ(decode_entities(input), input);
  std::string mixed;
  for (int i = 0; i < 200000; ++i)
    mixed += "&ab&#1";
  EXPECT_EQ(decode_entities(mixed), mixed);
}

TEST(DecodeEntities, ReferencesAfterLongRunsOfAmpersands) {
  const std::string run(3 << 20, '&');
  // Far enough from the run, a reference is decoded.
  EXPECT_EQ(decode_entities(run + "0123456789abcdef&lt;"), run + "0123456789abcdef<");
  // Within 12 bytes of the ";" the run's last "&"s start a failed reference, copied through.
  EXPECT_EQ(decode_entities(run + "amp;"), run + "amp;");
  // The failed reference ends at the first `;`, so the `&amp;` after it is decoded as usual.
  EXPECT_EQ(decode_entities(run + ";&amp;"), run + ";&");
  EXPECT_EQ(decode_entities("&&&&&&&&&&&&&&&&&&&&&&&&x;&gt;"), "&&&&&&&&&&&&&&&&&&&&&&&&x;>");
}

TEST(DecodeEntities, ManyReferences) {
  std::string input, expected;
  for (int i = 0; i < 100000; ++i) {
    // Each round mixes a named reference, a numeric one and an unknown one that has to survive.
    input += "&lt;x&#x41;&foo;";
    expected += "<xA&foo;";
  }
  EXPECT_EQ(decode_entities(input), expected);
}

}  // namespace
}  // namespace xml
