// The "<" scanner and the tags it gives.
#include "xml/markup.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace xml {
namespace {

// ---- next_markup ----

TEST(NextMarkup, KindsInBothDialects) {
  // A row may stop early, since the members from kind on have defaults, but the defaults are still
  // checked. The "<b" row therefore expects an empty body for an unclosed tag, although a letter
  // follows the "<".
  struct Case {
    std::string document;
    Dialect dialect;
    bool found;
    MarkupKind kind = MarkupKind::tag;
    std::size_t start = 0;
    // One past the last character of the markup: in "a<b c>d" the "<" is at 1 and the ">" at 5, so
    // end is 6. Markup that never closes ends at the size of the document.
    std::size_t end = 0;
    std::string body = {};
  };
  const Dialect x = Dialect::xml, h = Dialect::html;
  // An unfinished construct gives different kinds. A tag without ">" is unclosed, a comment
  // without "-->" hides the rest, and open CDATA is still cdata, its body running to the end of
  // the document. "<?pi" and "<!" hide the rest in xml but are merely unclosed in html.
  const Case cases[] = {
      {"", x, false},
      {"text", x, false},
      {"a<b c>d", x, true, MarkupKind::tag, 1, 6, "b c"},
      {"a<", x, true, MarkupKind::unclosed, 1, 2},
      {"<b", x, true, MarkupKind::unclosed, 0, 2},
      {"<![CDATA[x]]>y", x, true, MarkupKind::cdata, 0, 13, "x"},
      {"<![CDATA[x", x, true, MarkupKind::cdata, 0, 10, "x"},
      {"<!-- c -->", x, true, MarkupKind::passed_over, 0, 10},
      {"<!-- c", x, true, MarkupKind::hides_rest, 0, 6},
      {"<?pi?>", x, true, MarkupKind::passed_over, 0, 6},
      {"<?pi", x, true, MarkupKind::hides_rest, 0, 4},
      {"<!DOCTYPE x>", x, true, MarkupKind::passed_over, 0, 12},
      {"<!", x, true, MarkupKind::hides_rest, 0, 2},
      // A page reads instructions and declarations as plain tags; comments and CDATA as a feed
      // does.
      {"<?pi?>", h, true, MarkupKind::tag, 0, 6, "?pi?"},
      {"<?pi", h, true, MarkupKind::unclosed, 0, 4},
      {"<!DOCTYPE html>", h, true, MarkupKind::tag, 0, 15, "!DOCTYPE html"},
      {"<!", h, true, MarkupKind::unclosed, 0, 2},
      {"<!-- c -->", h, true, MarkupKind::passed_over, 0, 10},
      {"<!-- c", h, true, MarkupKind::hides_rest, 0, 6},
      {"<![CDATA[x]]>", h, true, MarkupKind::cdata, 0, 13, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("document: " + c.document);
    std::optional<Markup> m = next_markup(c.document, 0, c.dialect);
    ASSERT_EQ(m.has_value(), c.found);
    // Rows that expect nothing end here, before m is dereferenced.
    if (!m) continue;
    EXPECT_EQ(m->kind, c.kind);
    EXPECT_EQ(m->start, c.start);
    EXPECT_EQ(m->end, c.end);
    EXPECT_EQ(m->body, c.body);
  }
}

TEST(NextMarkup, StartsAtFrom) {
  const std::string doc = "<a><b>";
  // The search skips the "<" at 0, and the offset it gives counts from the start of the document,
  // not from the 1 passed in.
  EXPECT_EQ(next_markup(doc, 1)->start, 3u);
  // A "<" exactly at from is included.
  EXPECT_EQ(next_markup(doc, 3)->body, "b");
  // Starting at the size of the document, or past it as in the next check, finds nothing and is no
  // error.
  EXPECT_FALSE(next_markup(doc, 6));
  EXPECT_FALSE(next_markup(doc, 7));
}

// ---- next_tag ----

struct TagCase {
  std::string document;
  std::size_t from = 0;
  bool found = false;
  std::string name = {};
  // Everything after the name, with its leading whitespace but without the trailing slashes: "<br
  // />" leaves a single space.
  std::string attrs = {};
  // Filled only for a CDATA section, which comes back as a tag with an empty name and self_closing
  // set. The text is raw, so "&amp;" stays undecoded.
  std::string cdata = {};
  std::size_t start = 0;
  std::size_t end = 0;
  // Independent of self_closing: "</>" and "<//x//>" set both, and the slashes at either end are
  // stripped from the name and attributes.
  bool closing = false;
  bool self_closing = false;
};

TEST(NextTag, Table) {
  // The name ends at whitespace, a no-break space included, while a zero-width space stays part of
  // it. Quotes do not protect a ">", so the title="x>y" row ends at 12, right after the x.
  // Unclosed markup gives no tag at all.
  const TagCase cases[] = {
      {"", 0, false},
      {"no markup", 0, false},
      {"<a>", 3, false},
      {"x<b>y", 0, true, "b", "", "", 1, 4, false, false},
      {"<Dc:Title lang='en'>", 0, true, "Dc:Title", " lang='en'", "", 0, 20, false, false},
      {"</item>", 0, true, "item", "", "", 0, 7, true, false},
      {"<br/>", 0, true, "br", "", "", 0, 5, false, true},
      {"<br />", 0, true, "br", " ", "", 0, 6, false, true},
      {"<link href=\"a\"/>", 0, true, "link", " href=\"a\"", "", 0, 16, false, true},
      {"<a href=a/b/>", 0, true, "a", " href=a/b", "", 0, 13, false, true},
      {"<>", 0, true, "", "", "", 0, 2, false, false},
      {"</>", 0, true, "", "", "", 0, 3, true, true},
      {"<//x//>", 0, true, "x", "", "", 0, 7, true, true},
      {"< b>", 0, true, "", " b", "", 0, 4, false, false},
      {"<=x>", 0, true, "=x", "", "", 0, 4, false, false},
      {"<a\tb=1>", 0, true, "a", "\tb=1", "", 0, 7, false, false},
      {"<a\xC2\xA0"
       "b>",
       0, true, "a",
       "\xC2\xA0"
       "b",
       "", 0, 6, false, false},
      {"<averyverylongname\xC2\xA0x>", 0, true, "averyverylongname", "\xC2\xA0x", "", 0, 22},
      {"<averyverylongname\xC3\xA9\x01\xE2\x80\x8B\nx>", 0, true,
       "averyverylongname\xC3\xA9\x01\xE2\x80\x8B", "\nx", "", 0, 27},
      {"<a title=\"x>y\">", 0, true, "a", " title=\"x", "", 0, 12, false, false},
      {"a < b", 0, false},
      {"<x", 0, false},
      {"<![CDATA[<p>&amp;</p>]]>", 0, true, "", "", "<p>&amp;</p>", 0, 24, false, true},
      {"<![CDATA[]]>", 0, true, "", "", "", 0, 12, false, true},
      {"<![CDATA[open", 0, true, "", "", "open", 0, 13, false, true},
      {"<!-- <item> --><b>", 0, true, "b", "", "", 15, 18, false, false},
      {"<!-- <item> ", 0, false},
      {"<!--><b>", 0, false},  // the comment's "-->" is searched after "<!--"
      {"<?xml version=\"1.0\"?><rss>", 0, true, "rss", "", "", 21, 26, false, false},
      {"<?xml <b>", 0, false},
      {"<!DOCTYPE rss><rss>", 0, true, "rss", "", "", 14, 19, false, false},
      {"<!DOCTYPE x [<!ENTITY a 'b'>]><r>", 0, true, "", "", "", 0, 0, false, false},
      {"<!x", 0, false},
      {"<a><b>", 1, true, "b", "", "", 3, 6, false, false},
      {"<a><b>", 3, true, "b", "", "", 3, 6, false, false},
      {"<a><b>", 6, false},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE("document: " + c.document);
    // No dialect is passed, and the rows expect instructions and declarations to be skipped: the
    // rss tag after the "?>" row starts at 21.
    std::optional<Tag> tag = next_tag(c.document, c.from);
    ASSERT_EQ(tag.has_value(), c.found);
    if (!tag) continue;
    // This row sets only found, so its offsets and name are checked here instead of against its
    // zeros.
    if (c.document.starts_with("<!DOCTYPE x [")) {
      // The declaration ends at the first ">" inside its subset; "]>" is then text.
      EXPECT_EQ(tag->name, "r");
      EXPECT_EQ(tag->start, 30u);
      continue;
    }
    EXPECT_EQ(tag->name, c.name);
    EXPECT_EQ(tag->attrs, c.attrs);
    EXPECT_EQ(tag->cdata, c.cdata);
    EXPECT_EQ(tag->start, c.start);
    EXPECT_EQ(tag->end, c.end);
    EXPECT_EQ(tag->closing, c.closing);
    EXPECT_EQ(tag->self_closing, c.self_closing);
  }
}

TEST(NextTag, ViewsPointIntoTheDocument) {
  const std::string doc = "<x><![CDATA[abc]]>";
  std::optional<Tag> tag = next_tag(doc, 3);
  ASSERT_TRUE(tag);
  // The addresses are compared because a copy of "abc" would have equal text. The section starts
  // at 3 and its opening takes 9 characters, hence 12. The document must therefore outlive the
  // tag.
  EXPECT_EQ(tag->cdata.data(), doc.data() + 12);
}

// ---- name_matches ----

TEST(NameMatches, Table) {
  struct Case {
    std::string tag_name;
    std::string wanted;
    bool matches;
  };
  // A wanted name without a colon is compared with what follows the last colon of the tag name, so
  // "a:b:title" matches "title" but "title:" leaves nothing to match. A wanted name with a colon
  // must equal the whole tag name, which is why "x:content:encoded" fails. An empty wanted name
  // matches nothing.
  const Case cases[] = {
      {"title", "title", true},
      {"TITLE", "title", true},
      {"dc:title", "title", true},
      {"media:title", "title", true},
      {"a:b:title", "title", true},
      {"dc:TITLE", "title", true},
      {"Content:Encoded", "content:encoded", true},
      {"encoded", "content:encoded", false},
      {"x:content:encoded", "content:encoded", false},
      {"dc:date", "dc:date", true},
      {"date", "dc:date", false},
      {"titles", "title", false},
      {"subtitle", "title", false},
      {"title:", "title", false},
      {":title", "title", true},
      {"", "title", false},
      {"", "", false},
      {"a:", "", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},  // only ASCII folds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(name_matches(c.tag_name, c.wanted), c.matches) << c.tag_name << " / " << c.wanted;
  }
}

// ---- may_hold_tag ----

TEST(MayHoldTag, Table) {
  struct Case {
    std::string document;
    std::string name;
    bool may;
  };
  // Only a false answer is conclusive: "<items>" gives true for "item" without holding such a tag.
  // The letters must be adjacent, case is ignored on both sides, and an empty name gives false.
  const Case cases[] = {
      {"<item>", "item", true},     {"<ITEM>", "item", true},   {"<iTeM>", "ITEM", true},
      {"<dc:Item/>", "item", true}, {"item", "item", true},  // at the very start of the document
      {"<items>", "item", true},                             // the letters together are enough
      {"ite", "item", false},       {"<entry>", "item", false}, {"i t e m", "item", false},
      {"", "item", false},          {"<item>", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(may_hold_tag(c.document, c.name), c.may) << c.document << " / " << c.name;
  }
}

}  // namespace
}  // namespace xml
