#include "xml/attributes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attr_pairs.hpp"

namespace xml {
namespace {

using testing_support::Attrs;
using testing_support::pairs;

// ---- parse_attrs ----

TEST(ParseAttrs, Table) {
  struct Case {
    std::string raw;
    Attrs expected;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {" novalue", {}},
      {" isPermaLink=\"false\"", {{"ispermalink", "false"}}},
      {" b c=d e = 'f g'", {{"c", "d"}, {"e", "f g"}}},
      {" title=\"x", {{"title", "x"}}},
      {" a='it\"s' b=\"x=y\"", {{"a", "it\"s"}, {"b", "x=y"}}},
      {" href=a/b", {{"href", "a/b"}}},
      {" x=1 x=2", {{"x", "1"}, {"x", "2"}}},
      {" xml:lang=en xmlns:dc=\"http://purl.org/dc/elements/1.1/\"",
       {{"xml:lang", "en"}, {"xmlns:dc", "http://purl.org/dc/elements/1.1/"}}},
      {" href=\"?a=1&amp;b=2\"", {{"href", "?a=1&b=2"}}},
      {" =x y=z", {{"y", "z"}}},
      {" a=", {{"a", ""}}},
      {" a= b=c", {{"a", "b=c"}}},
      {" a=''b=c", {{"a", ""}, {"b", "c"}}},
      {" TYPE=Text/HTML", {{"type", "Text/HTML"}}},
      {" href=http://example.com/a/long/path\xE2\x80\x83rel=x",
       {{"href", "http://example.com/a/long/path"}, {"rel", "x"}}},
      {"\n\ta\n=\n\"v\"\n", {{"a", "v"}}},
      {" a\xC2\xA0=\xC2\xA0v", {{"a", "v"}}},
      {" \xC3\x89=1", {{"\xC3\x89", "1"}}},  // only ASCII is lowercased
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairs(parse_attrs(c.raw)), c.expected) << "raw: " << c.raw;
  }
}

TEST(ParseAttrs, FindAttr) {
  std::vector<Attr> attrs = parse_attrs(" rel=alternate href=a href=b");
  ASSERT_NE(find_attr(attrs, "href"), nullptr);
  EXPECT_EQ(find_attr(attrs, "href")->value, "a");
  EXPECT_EQ(find_attr(attrs, "type"), nullptr);
}

TEST(ParseAttrs, DegenerateInputStaysLinear) {
  EXPECT_TRUE(parse_attrs(std::string(4 << 20, '=')).empty());
  std::string many;
  for (int i = 0; i < 100000; ++i)
    many += " a=b";
  EXPECT_EQ(parse_attrs(many).size(), 100000u);
  std::string words(2 << 20, 'w');
  for (int i = 0; i < 100000; ++i)
    words += " w";
  words += "=v";
  EXPECT_EQ(pairs(parse_attrs(words)), (Attrs{{"w", "v"}}));
}

}  // namespace
}  // namespace xml
