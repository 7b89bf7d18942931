/*
 * Checks how elements are found in a feed document and how their content is turned into text.
 * `find_elements` gives each match's attributes and a view of its inner markup, `element_text`
 * turns such markup into trimmed, decoded text, and `first_text` does both for the first match of
 * a name. Because the inner parts are views, each test keeps its document string alive while it
 * uses them. Tables fix the rules on small inputs, large generated inputs guard against repeated
 * rescanning, and real feeds then go through the same calls.
 */
#include "xml/elements.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "attr_pairs.hpp"
#include "fetch/policy.hpp"
#include "files.hpp"
#include "real_files.hpp"
#include "xml/attributes.hpp"

namespace xml {
namespace {

using testing_support::Attrs;
using testing_support::pairs;

// ---- find_elements ----

struct FoundElement {
  // Attribute names are compared in lower case: `isPermaLink` in a document is expected as
  // `ispermalink`.
  Attrs attrs;
  std::string inner;
  bool operator==(const FoundElement&) const = default;
};

// Runs `find_elements` and copies each result into strings of its own, so that a table row can be
// compared as plain values. The bounds are checked before the copy, while the view still points at
// the document.
std::vector<FoundElement> found(std::string_view document, std::string_view name) {
  std::vector<FoundElement> out;
  for (const Element& e : find_elements(document, name)) {
    // Every inner is a view into the document.
    EXPECT_GE(e.inner.data(), document.data());
    // The two ends may be equal: an element that is never closed runs to the end of the document.
    EXPECT_LE(e.inner.data() + e.inner.size(), document.data() + document.size());
    out.push_back({pairs(e.attrs), std::string(e.inner)});
  }
  return out;
}

// GoogleTest finds this through the argument's namespace and uses it to print an element in a
// failure message. Attributes are not printed.
void PrintTo(const FoundElement& e, std::ostream* os) {
  *os << "inner=\"" << e.inner << "\"";
}

// A bare name matches under any prefix, while `dc:date` matches only with that prefix, and case is
// ignored in both. Elements of the same name nest: in `<item><item>a</item>b</item>` the first end
// tag closes the inner start, so the one result ends at the second. An inner match is not listed
// separately. Stray end tags are passed over, and tags inside comments or CDATA sections neither
// open nor close anything.
TEST(FindElements, Table) {
  struct Case {
    std::string document;
    std::string name;
    std::vector<FoundElement> expected;
  };
  const Case cases[] = {
      {"", "item", {}},
      {"<item>a</item><item>b</item>", "item", {{{}, "a"}, {{}, "b"}}},
      {"<link href=\"a/b\"/>", "link", {{{{"href", "a/b"}}, ""}}},
      {"<link>a/b</link>", "link", {{{}, "a/b"}}},
      {"<item><item>a</item>b</item>", "item", {{{}, "<item>a</item>b"}}},
      {"<item><title>x</title>", "item", {{{}, "<title>x</title>"}}},
      {"<item>a<item>b<item>c", "item", {{{}, "a<item>b<item>c"}}},
      {"<guid isPermaLink=\"false\">g</guid>", "guid", {{{{"ispermalink", "false"}}, "g"}}},
      {"<title>a</title><media:title>b</media:title><dc:title>c</dc:title>",
       "title",
       {{{}, "a"}, {{}, "b"}, {{}, "c"}}},
      {"<dc:date>1</dc:date><date>2</date><x:date>3</x:date>", "dc:date", {{{}, "1"}}},
      {"<ITEM>a</Item>", "item", {{{}, "a"}}},
      {"<media:title>a</title>", "title", {{{}, "a"}}},  // any prefix pairs with any other
      {"<!-- <item>hidden</item> --><item>shown</item>", "item", {{{}, "shown"}}},
      {"<title><![CDATA[</title>]]></title>", "title", {{{}, "<![CDATA[</title>]]>"}}},
      {"<item>a<!-- </item> -->b</item>", "item", {{{}, "a<!-- </item> -->b"}}},
      {"<item>x<item/>y</item>", "item", {{{}, "x<item/>y"}}},
      {"</item><item>a</item>", "item", {{{}, "a"}}},
      {"<items>a</items><item>b</item>", "item", {{{}, "b"}}},
      {"<entry><link rel=\"alternate\" href=\"u\"/><link href='v'></link></entry>",
       "link",
       {{{{"rel", "alternate"}, {"href", "u"}}, ""}, {{{"href", "v"}}, ""}}},
      {"< item>x</item>", "item", {}},
      // A "<" in text opens a tag that the next ">" closes, so the end tag is lost.
      {"<item>a < b</item>", "item", {{{}, "a < b</item>"}}},
      {"<item>unclosed <", "item", {{{}, "unclosed <"}}},
      {"<item>a<!-- never closed</item>", "item", {{{}, "a<!-- never closed</item>"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(found(c.document, c.name), c.expected) << "document: " << c.document;
  }
}

// Each start tag nests in the one before and none is closed, so a search for the end that began
// again at every start would take quadratic time.
TEST(FindElements, NestedUnclosedStartsStayLinear) {
  std::string doc;
  doc.reserve(200000 * 6 + 16);
  for (int i = 0; i < 200000; ++i)
    doc += "<item>";
  std::vector<Element> elements = find_elements(doc, "item");
  ASSERT_EQ(elements.size(), 1u);
  // Only the outermost `<item>`, 6 bytes long, is outside the inner part: 1,200,000 bytes less 6
  // leaves 1,199,994.
  EXPECT_EQ(elements[0].inner.size(), doc.size() - 6);
  EXPECT_EQ(elements[0].inner.data(), doc.data() + 6);
  // The inner part holds nothing but tags. They turn into spaces, trimming removes those, and
  // empty text is reported as no text.
  EXPECT_EQ(first_text(doc, "item"), std::nullopt);
}

// The opposite shape to the nested test: many closed siblings. Searching the first and last inner
// parts for a title shows that each view covers its own item and not a neighbour's.
TEST(FindElements, ManyTinyItems) {
  std::string doc = "<rss><channel>";
  for (int i = 0; i < 40000; ++i)
    doc += "<item><title>t" + std::to_string(i) + "</title></item>";
  doc += "</channel></rss>";
  std::vector<Element> items = find_elements(doc, "item");
  ASSERT_EQ(items.size(), 40000u);
  EXPECT_EQ(first_text(items[0].inner, "title"), "t0");
  EXPECT_EQ(first_text(items[39999].inner, "title"), "t39999");
}

// Each document repeats one markup opening that is never completed, up to the size limit for a
// fetched body. Looking ahead to the end of the document again for each opening would make these
// inputs very slow.
TEST(FindElements, RunsOfMarkupStartsStayLinear) {
  for (std::string unit : {"<", "<!--", "<?", "<!", "<![CDATA[", "<a", "</", "&"}) {
    std::string doc;
    while (doc.size() < fetch::body_limit)
      doc += unit;
    SCOPED_TRACE(unit);
    EXPECT_TRUE(find_elements(doc, "item").empty());
    std::string text = element_text(doc);
    if (unit == "<" || unit == "<a" || unit == "</" || unit == "&") {
      EXPECT_EQ(text, doc);  // an unclosed "<" leaves the rest as text
    } else if (unit == "<![CDATA[") {
      // The first opening, 9 bytes long, starts a CDATA section with no end. Everything after it
      // is raw content, including the later openings.
      EXPECT_EQ(text, doc.substr(9));
    } else {
      EXPECT_EQ(text, "");  // an unterminated comment, PI or declaration hides the rest
    }
  }
}

// ---- element_text and first_text ----

TEST(ElementText, Table) {
  // Each tag becomes one space, so `a <b> c < d` has three between `a` and `c`: its own two and
  // the tag's. Comments, processing instructions and declarations leave nothing behind. CDATA
  // content is copied without decoding, and an empty section between two texts still parts them by
  // a space. Other text is decoded once, so `&amp;lt;` stops at `&lt;`. Only the two ends are
  // trimmed, no-break and ideographic spaces included; line breaks inside stay.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"  plain  ", "plain"},
      {"A &amp; B", "A & B"},
      {"<![CDATA[<p>Hi &amp; bye</p>]]>", "<p>Hi &amp; bye</p>"},
      {" One<br/>Two ", "One Two"},
      {"x<b>y</b>z", "x y z"},
      {"a<![CDATA[]]>b", "a b"},
      {"a<![CDATA[b]]>c", "abc"},
      {"a<![CDATA[ b ", "a b"},
      {"&lt;p&gt;escaped&lt;/p&gt;", "<p>escaped</p>"},
      {"line one\n\n  line two", "line one\n\n  line two"},
      {"a<!-- note -->b", "ab"},
      {"a<?pi x?>b", "ab"},
      {"a<!DOCTYPE x>b", "ab"},
      {"a <!-- never closed <b>x</b>", "a"},
      {"a < b", "a < b"},
      {"a <b> c < d", "a   c < d"},
      {"&<&lt;", "&<&lt;"},  // the text around an unclosed "<" is decoded as one
      {"&amp;lt;", "&lt;"},
      {"\xC2\xA0x\xE3\x80\x80", "x"},
      {" \n<![CDATA[ <p>x</p> ]]>\xC2\xA0", "<p>x</p>"},
      {"<![CDATA[]]>", ""},
      {"<![CDATA[a]]><![CDATA[b]]>", "ab"},
      {" x <![CDATA[y]]>", "x y"},
      {"<![CDATA[y]]> &amp;", "y &"},
  };
  for (const auto& [inner, expected] : cases) {
    EXPECT_EQ(element_text(inner), expected) << "inner: " << inner;
    // The view, where there is one, is the same text read in place.
    if (std::optional<std::string_view> view = element_text_view(inner)) {
      EXPECT_EQ(*view, expected) << "inner: " << inner;
    }
  }
}

// A view is possible only where the result is already one unbroken stretch of the input: plain
// text, or a single CDATA section with nothing but white space around it. A comment before the
// section is enough to rule it out, even though the text itself would be unbroken.
TEST(ElementTextView, OnlyWhereNothingIsDecoded) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"  plain  ", true},
      {"<![CDATA[<p>Hi &amp; bye</p>]]>", true},
      {" \n<![CDATA[ x ]]>\xC2\xA0", true},
      {"<![CDATA[ unclosed", true},
      {"A &amp; B", false},
      {" One<br/>Two ", false},
      {"a<![CDATA[b]]>c", false},
      {"<![CDATA[a]]><![CDATA[b]]>", false},
      {"<!-- note --><![CDATA[a]]>", false},
  };
  for (const auto& [inner, has_view] : cases) {
    EXPECT_EQ(element_text_view(inner).has_value(), has_view) << "inner: " << inner;
  }
}

TEST(FirstText, Table) {
  struct Case {
    std::string document;
    std::string name;
    // Empty both when no element has the name and when the first one that does has no text left
    // after trimming.
    std::optional<std::string> expected;
  };
  // In the last case the outer title contains the inner one. The two tags between `outer` and
  // `inner` give two spaces, and the spaces from the closing tags are trimmed away.
  const Case cases[] = {
      {"<title>A &amp; B</title>", "title", "A & B"},
      {"<description><![CDATA[<p>Hi &amp; bye</p>]]></description>", "description",
       "<p>Hi &amp; bye</p>"},
      {"<title> One<br/>Two </title>", "title", "One Two"},
      {"<media:title>m</media:title><title>t</title>", "title", "m"},
      // Only the first element is read: an empty one gives nothing, whatever follows it.
      {"<title> </title><title>later</title><name>n</name>", "title", std::nullopt},
      {"<title> </title><title>later</title><name>n</name>", "name", "n"},
      {"<title> </title><title>later</title>", "title", std::nullopt},
      {"<summary>s</summary><content>c</content>", "content", "c"},
      {"<summary>s</summary><content>c</content>", "summary", "s"},
      {"<summary>s</summary>", "content", std::nullopt},
      {"<summary>s</summary>", "summary", "s"},
      {"<b>first</b><a>second</a>", "a", "second"},
      {"<b>x</b><a> </a><a>y</a>", "a", std::nullopt},
      {"<b>x</b><a> </a><a>y</a>", "b", "x"},
      {"<c>c</c><dc:b>b</dc:b>", "a", std::nullopt},
      {"<c>c</c><dc:b>b</dc:b>", "b", "b"},
      {"<a><b>in</b></a><b>out</b>", "b", "in"},
      {"<i>9</i><h></h><a></a>", "i", "9"},
      {"<i>9</i><h></h><a></a>", "h", std::nullopt},
      {"", "title", std::nullopt},
      {"<title/>", "title", std::nullopt},
      {"<title><![CDATA[]]></title>", "title", std::nullopt},
      {"<item><title>outer<item><title>inner</title></item></title></item>", "title",
       "outer  inner"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_text(c.document, c.name), c.expected)
        << "document: " << c.document << " name: " << c.name;
  }
}

TEST(FirstStarts, Table) {
  // The value expected for a name that has no start tag in the document.
  constexpr std::size_t none = std::string_view::npos;
  struct Case {
    std::string document;
    std::vector<std::string_view> names;
    // One offset for each name, in the order of `names`, pointing at the `<` of its first start
    // tag.
    std::vector<std::size_t> expected;
  };
  // In the second case `<b>first</b>` takes 3 + 5 + 4 = 12 bytes, so `a` starts at 12 and `b` at
  // 0. In the last, the comment takes 12 bytes and the CDATA section 15, and the tags inside them
  // do not count, which leaves 27.
  const Case cases[] = {
      {"<a>x</a>", {}, {}},
      {"<b>first</b><a>second</a>", {"a", "b"}, {12, 0}},  // names in any order
      {"<c>c</c><dc:b>b</dc:b>", {"a", "b", "c"}, {none, 8, 0}},
      {"</a><a/><a>", {"a"}, {4}},  // end tags are passed over, empty elements count
      {"<TITLE>x</TITLE>", {"title"}, {0}},
      {"< a><a>", {"a"}, {4}},  // no name before the space
      {"<date/><DC:Date/>", {"dc:date", "date"}, {7, 0}},
      {"<i>9</i><h></h><a></a>",
       {"a", "b", "c", "d", "e", "f", "g", "h", "i"},
       {15, none, none, none, none, none, none, 8, 0}},
      {"<!-- <a> --><![CDATA[<a>]]><a>", {"a"}, {27}},
  };
  for (const Case& c : cases) {
    // The output is sized to the names before the call. It is filled with 0 and not with `none`,
    // so a missing name passes only if the call writes that value itself.
    std::vector<std::size_t> starts(c.names.size(), 0);
    first_starts(c.document, c.names, starts);
    EXPECT_EQ(starts, c.expected) << "document: " << c.document;
  }
}

TEST(FirstText, OnlyTheFirstElementIsRead) {
  // The first title is unclosed and swallows the rest: its text is all there is.
  std::string doc = "<title>a";
  for (int i = 0; i < 100000; ++i)
    doc += "<title>b</title>";
  std::optional<std::string> text = first_text(doc, "title");
  ASSERT_TRUE(text);
  // The start tag between the two letters has become a single space.
  EXPECT_TRUE(text->starts_with("a b"));
}

// ---- real feeds ----

void expect_read_without_fault(const std::filesystem::path& dir) {
  const auto files = testing_support::files_in(dir);
  // Without this an empty folder would get through the loops with nothing checked. A fatal
  // assertion returns from the enclosing function, which therefore has to return `void`.
  ASSERT_FALSE(files.empty()) << "nothing to read in " << dir;
  std::size_t items = 0, titled = 0;
  for (const auto& path : files) {
    const std::string doc = testing_support::read_file(path.string());
    for (std::string_view name : {"item", "entry"}) {
      for (const Element& item : find_elements(doc, name)) {
        ++items;
        // Fatal, unlike most checks here, because the calls below read through this view.
        ASSERT_GE(item.inner.data(), doc.data());
        ASSERT_LE(item.inner.data() + item.inner.size(), doc.data() + doc.size());
        std::string text = element_text(item.inner);
        // Decoding and replacing tags by one space never lengthen the text.
        EXPECT_LE(text.size(), item.inner.size()) << path;
        std::optional<std::string> title = first_text(item.inner, "title");
        if (title) {
          ++titled;
          // A title with no text must come back as no value, not as an empty string.
          EXPECT_FALSE(title->empty());
        }
        // The results are dropped: these calls only have to get through real markup, with and
        // without a prefix on the name.
        for (std::string_view content : {"content:encoded", "content", "description", "summary"})
          (void)first_text(item.inner, content);
        for (const Element& link : find_elements(item.inner, "link")) {
          (void)find_attr(link.attrs, "href");
          (void)element_text(link.inner);
        }
      }
    }
  }
  // These totals cover the whole folder, not each file, and show that the loops really found
  // something. With 31 items, `items / 2` is 15, so at least 16 need a title.
  EXPECT_GE(items, files.size());
  EXPECT_GT(titled, items / 2);
}

TEST(RealFeeds, EveryFixtureReadsWithoutFault) {
  // `FIXTURE_DIR` has to be a string literal, since it is joined to the next one at compile time.
  expect_read_without_fault(FIXTURE_DIR "/feeds");
}

TEST(RealFeeds, EveryFeedReadsWithoutFault) {
  testing_support::sweep_corpus("feeds", expect_read_without_fault);
}

TEST(RealFeeds, AtomEntries) {
  const std::string doc = testing_support::fixture("feeds", "rsparser__russcox.atom");
  std::vector<Element> entries = find_elements(doc, "entry");
  ASSERT_EQ(entries.size(), 19u);
  const std::string_view first = entries[0].inner;
  EXPECT_EQ(first_text(first, "title"), "Transparent Logs for Skeptical Clients");
  EXPECT_EQ(first_text(first, "id"), "tag:research.swtch.com,2012:research.swtch.com/tlog");
  std::vector<Element> links = find_elements(first, "link");
  ASSERT_EQ(links.size(), 1u);
  // `find_attr` gives a pointer, so a missing link address stops the test here before the pointer
  // is followed.
  ASSERT_NE(find_attr(links[0].attrs, "href"), nullptr);
  EXPECT_EQ(find_attr(links[0].attrs, "href")->value, "http://research.swtch.com/tlog");
  EXPECT_EQ(find_attr(links[0].attrs, "rel")->value, "alternate");
  // Escaped HTML comes out as HTML source, line breaks from &#xA; kept.
  std::optional<std::string> content = first_text(first, "content");
  ASSERT_TRUE(content);
  EXPECT_TRUE(content->starts_with("<p>\nSuppose we want to maintain and publish")) << *content;
  EXPECT_NE(content->find("<a href=\"https://www.certificate-transparency.org/\">"),
            std::string::npos);
  // The feed's own title is outside every entry.
  EXPECT_EQ(first_text(doc, "title"), "research!rsc");
}

TEST(RealFeeds, RssItemWithPrefixedElements) {
  const std::string doc = testing_support::fixture("feeds", "feed-rs__rss2__rss_2.0_bbc.xml");
  std::vector<Element> items = find_elements(doc, "item");
  ASSERT_EQ(items.size(), 1u);
  const std::string_view item = items[0].inner;
  EXPECT_EQ(first_text(item, "title"), "Marcus Aurelius");
  // The name is given in mixed case on purpose to match as feeds write it; matching ignores case.
  EXPECT_EQ(first_text(item, "pubDate"), "Thu, 25 Feb 2021 10:15:00 +0000");
  EXPECT_EQ(first_text(item, "itunes:summary"),
            "Melvyn Bragg and guests discuss the man who, according to Machiavelli...");
  std::vector<Element> enclosures = find_elements(item, "enclosure");
  ASSERT_EQ(enclosures.size(), 1u);
  EXPECT_EQ(find_attr(enclosures[0].attrs, "length")->value, "50496000");
  EXPECT_EQ(find_attr(enclosures[0].attrs, "type")->value, "audio/mpeg");
  // An enclosure carries its data in attributes, so its inner part is empty.
  EXPECT_TRUE(enclosures[0].inner.empty());
}

}  // namespace
}  // namespace xml
