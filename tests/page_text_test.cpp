/*
 * Checks how HTML becomes plain text and a title, with inputs from one-line snippets to generated
 * worst cases and pages read from disk. html_to_text reads its whole input, while page_text and
 * main_text may narrow the text to one article or main region first. escaped_main_text is held to
 * plain_reading, the slower two-step route through element_text and main_text, and must either
 * agree with it or return nothing. The tests share no state, so they can run in any order.
 */
#include "page/page_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fetch/policy.hpp"
#include "files.hpp"
#include "page/text_shape.hpp"
#include "real_files.hpp"
#include "text/text.hpp"
#include "xml/elements.hpp"

namespace page {
namespace {

// A row that leaves out the title expects none at all, not an empty one, because the default is
// nullopt.
struct Case {
  std::string html;
  std::string text;
  std::optional<std::string> title = std::nullopt;
};

// The rows fix what a tag leaves behind. Block tags and br give a line break, other tags a space
// ("H<b>ell</b>o" gives "H ell o"), and comments, CDATA and title tags nothing ("a<!-- <p>b</p>
// -->c" gives "ac"). Breaks at either end vanish and runs of them fold into one.
TEST(HtmlToText, Table) {
  // Unclosed input is where the rows differ most. An open script, style or comment swallows the
  // rest, even after a self-closing "<script/>", but a "<" with no ">" after it stays as text. The
  // title is the first closed one with text in it, so an empty title lets a later one count.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"<p>Hello <b>world</b></p><p>Bye</p>", "Hello world\nBye"},
      {"H<b>ell</b>o", "H ell o"},
      {"<td>a</td><td>b</td>", "a b"},
      {"a<script>if (x<y) {}</script>b", "a b"},
      {"<SCRIPT>x</Script>", ""},
      {"a<script>x</scripts>b", "a b"},  // only the name's own letters are compared
      {"a<script>x</ script>b", "a"},
      {"<scripts>x</scripts>", "x"},
      {"a<script>x</script b>c", "a c"},
      {"a<script>x</script", "a"},
      {"a<style>b", "a"},
      {"a<style>b</style>c", "a c"},
      {"a<!-- b", "a"},
      {"a<!-- <p>b</p> -->c", "ac"},
      {"a<![CDATA[hidden]]>b", "ab"},
      {"a<![CDATA[hidden", "a"},
      {"<!-- note -->", ""},
      {"a<script src=\"a\"/>b</script>c", "a c"},
      {"a<script src=\"a\"/>b<p>c</p>", "a"},
      {"<h1>T</h1><ul><li>one</li><li>two</li></ul>", "T\none\ntwo"},
      {"<title>My   Page</title><p>x</p>", "My Page\nx", "My Page"},
      {"x &amp; y&nbsp;z", "x & y z"},
      {"a < b", "a < b"},
      {"a <b> c < d", "a c < d"},
      {"&<&lt;", "&<<"},  // the text before an unclosed "<" is decoded on its own
      {"<nav>menu</nav><div>body</div>", "body"},
      {"<header>h</header><aside>a</aside><footer>f</footer><noscript>n</noscript>ok", "ok"},
      {"<NAV>menu</nav>x", "x"},
      {"<nav>a<nav>b</nav>c</nav>d", "c d"},  // skipped elements do not nest
      {"</nav>x", "x"},
      {"<p><p><p>", ""},
      {"<p> </p> <div> </div> <p>x</p>", "x"},
      {"<div>a</div>\n\n<div>b</div>", "a\nb"},
      {"a<br>b<br/>c<BR />d", "a\nb\nc\nd"},
      {"<section>a</section><blockquote>b</blockquote><pre>c</pre><tr>d", "a\nb\nc\nd"},
      {"<h2>a</h2><h3>b</h3><h4>c</h4><h5>d</h5><h6>e</h6>", "a\nb\nc\nd\ne"},
      {"a<p1>b", "a b"},
      {"a<!DOCTYPE html>b<?xml x?>c< p>d", "a b c d"},
      {"a<//div>b", "a\nb"},
      {"<div class=\"a>b\">c", "b\">c"},  // quotes are not honoured
      {"a&#10;b\xC2\xA0\xE3\x80\x80"
       "c",
       "a b c"},
      {"&lt;p&gt;x&lt;/p&gt;", "<p>x</p>"},
      {"<span>caf\xC3\xA9</span> <i>cr\xC3\xA8me</i>", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"<title>a &amp; b</title>", "a & b", "a & b"},
      {"<title></title>x", "x"},
      {"<title> </title>x", "x"},
      // An unclosed title keeps its text in the body only.
      {"<title>abc", "abc"},
      {"<title>a<p>b", "a\nb"},
      {"<title>a<p>b</title>", "a\nb", "a b"},
      {"<title>a <b", "a <b"},
      {"<title>T</title>x < y", "Tx < y", "T"},
      {"<title>x<b>y</b>z</title>", "x y z", "x y z"},
      {"<TITLE>Up</TITLE>", "Up", "Up"},
      {"x<title>T</title>y", "xTy", "T"},  // title tags add nothing to the text
      {"<title>Page</title><svg><title>icon</title></svg>x", "Page icon x", "Page"},
      {"<title></title><title>Later</title>", "Later", "Later"},
      {"<nav><title>n</title></nav>x", "x"},
  };
  for (const Case& c : cases) {
    PageText got = html_to_text(c.html);
    EXPECT_EQ(got.text, c.text) << "html: " << c.html;
    EXPECT_EQ(got.title, c.title) << "html: " << c.html;
  }
}

// Grows by one byte a step, so the result has exactly the size asked for. It holds no space, so it
// reads as a single word that no folding can shorten.
std::string filler(std::size_t bytes) {
  std::string s;
  while (s.size() < bytes)
    s += "w";
  return s;
}

// A region is taken only when its tag opens once and its content is over 200 bytes. The article is
// tried first, then main, then the whole page.
TEST(PageText, RegionChoice) {
  // "<p>" + words + "</p>" makes an inner of exactly the given size.
  auto inner = [](std::size_t size) { return "<p>" + filler(size - 7) + "</p>"; };
  // This text lies outside every region, so "T\noutside\n" at the start of a result shows that the
  // whole page was read.
  const std::string head = "<title>T</title><div>outside</div>";
  // The tags "<p>" and "</p>" take 7 bytes, so a content of 201 bytes yields 194 letters and one
  // of 200 yields 193. The two sizes sit on either side of the limit.
  const std::string a201 = inner(201), a200 = inner(200), m201 = inner(201);
  ASSERT_EQ(a201.size(), 201u);
  struct RegionCase {
    std::string html;
    std::string text;
  };
  // The last row passes the limit although its innermost content is only 200 bytes: the nested
  // "<article>" tag adds 9 bytes to the outer region. Nested opening tags do not count as a second
  // article here, unlike two articles side by side.
  const RegionCase cases[] = {
      {head + "<article>" + a201 + "</article>", filler(194)},
      {head + "<article>" + a200 + "</article>", "T\noutside\n" + filler(193)},
      {head + "<article>" + a200 + "</article><main>" + m201 + "</main>", filler(194)},
      {head + "<article>" + a201 + "</article><article>x</article><main>" + m201 + "</main>",
       filler(194)},
      {head + "<article>" + a201 + "</article><article>x</article>",
       "T\noutside\n" + filler(194) + "\nx"},
      {head + "<main>" + m201 + "</main>", filler(194)},
      {head + "<main>" + m201 + "</main><main>y</main>", "T\noutside\n" + filler(194) + "\ny"},
      {head + "<ARTICLE class=x>" + a201 + "</Article>", filler(194)},
      {head + "<x:article>" + a201 + "</x:article>", filler(194)},
      {head + "<article>" + a201, filler(194)},  // unclosed: runs to the end
      {head + "<article><article>" + a200 + "</article></article>", filler(193)},
  };
  for (const RegionCase& c : cases) {
    PageText got = page_text(c.html);
    EXPECT_EQ(got.text, c.text) << "html: " << c.html;
    // The title stands outside the region in every row, so it has to come from the page and not
    // from the chosen part.
    EXPECT_EQ(got.title, "T") << "html: " << c.html;
    EXPECT_EQ(main_text(c.html), c.text) << "html: " << c.html;
  }
}

TEST(PageText, TitleComesFromTheWholePageWalk) {
  // With its paragraph tags the content is 307 bytes, enough for the article to be chosen.
  const std::string article = "<article><p>" + filler(300) + "</p></article>";
  // A "title" inside a comment or a script is not seen; a later one inside the article is.
  PageText got =
      page_text("<!-- <title>no</title> --><script><title>no</title></script>" + article);
  EXPECT_EQ(got.title, std::nullopt);
  EXPECT_EQ(got.text, filler(300));
  got = page_text("<head><title>Head</title></head>" + article);
  // The text comes from the article alone, yet the title in the head is still found.
  EXPECT_EQ(got.title, "Head");
  EXPECT_EQ(page_text("").title, std::nullopt);
  EXPECT_EQ(page_text("").text, "");
}

TEST(PageText, ManyScriptsStayLinear) {
  std::string html = "<title>S</title>before";
  // "<script></script>" is 17 bytes long. The 64 extra bytes cover the text around the run.
  html.reserve(100000 * 17 + 64);
  for (int i = 0; i < 100000; ++i)
    html += "<script></script>";
  html += "after";
  PageText got = page_text(html);
  // All 100,000 scripts between the words fold into a single space.
  EXPECT_EQ(got.text, "Sbefore after");
  EXPECT_EQ(got.title, "S");
  // Scripts whose end tags are far away, and end-tag look-alikes in between.
  // Many empty titles: each end tag is judged in constant time.
  std::string titles;
  // A title holding only a space counts as empty, so the search has to pass all 200,000 before it
  // reaches "t".
  for (int i = 0; i < 200000; ++i)
    titles += "<title> </title>";
  EXPECT_EQ(page_text(titles + "<title>t</title>").title, "t");
  std::string mixed;
  for (int i = 0; i < 50000; ++i)
    mixed += "<style></stylx></s</</style>t";
  // Neither "</stylx>" nor the cut-off "</s" and "</" may end the style. Each unit then leaves one
  // "t", and 50,000 letters with 49,999 spaces between them make 99,999 bytes.
  EXPECT_EQ(page_text(mixed).text.size(), 50000u * 2 - 1);
}

TEST(PageText, DegenerateRunsStayLinear) {
  struct RunCase {
    std::string unit;
    std::string expected_start;  // the text starts with this; empty: the text is empty
  };
  const RunCase cases[] = {
      {"<", "<<<<"}, {"<!--", ""},   {"<![CDATA[", ""}, {"&", "&&&&"},
      {"<p>", ""},   {"</", "</</"}, {"<script>", ""},  {"<article>", ""},
  };
  for (const RunCase& c : cases) {
    std::string html;
    // Each input reaches fetch::body_limit, passing it by less than one unit. No time is measured:
    // a walk that rescans the rest at every unit shows up as a test that hardly ends.
    while (html.size() < fetch::body_limit)
      html += c.unit;
    PageText got = page_text(html);
    EXPECT_TRUE(got.text.starts_with(c.expected_start)) << c.unit;
    // Every string starts with the empty string, so the check above proves nothing for these units
    // and the text is compared in full.
    if (c.expected_start.empty()) {
      EXPECT_EQ(got.text, "") << c.unit;
    }
  }
  std::string nested;
  for (int i = 0; i < 200000; ++i)
    nested += "<article>";
  nested += "x";
  EXPECT_EQ(page_text(nested).text, "x");
}

// ---- escaped HTML, as an item's content holds it ----

// What the escaped walk must give: element_text's reading of the character data, then main_text.
std::optional<std::string> plain_reading(std::string_view inner) {
  // Empty HTML gives nothing, while HTML that merely holds no text gives "". So " &nbsp;" yields
  // nullopt, but "&amp;nbsp;" decodes to "&nbsp;" and yields an empty text.
  const std::string html = xml::element_text(inner);
  if (html.empty()) return std::nullopt;
  return main_text(html);
}

TEST(EscapedMainText, TheTextOfTheDecodedHtml) {
  struct EscapedCase {
    std::string inner;
    std::optional<std::string> text;  // nothing: the HTML is empty
  };
  // References are decoded twice, once as XML and once as HTML: "&amp;amp;" becomes "&amp;" and
  // then "&". Markup is looked for between the two, so "&amp;lt;b&amp;gt;" ends as the text "<b>"
  // and not as a tag.
  const EscapedCase cases[] = {
      {"&lt;p&gt;Hello, &amp;amp; world.&lt;/p&gt;", "Hello, & world."},
      {"&lt;p&gt;a&lt;/p&gt;&lt;p&gt;b&lt;/p&gt;\n", "a\nb"},
      {"&lt;a href=&quot;/x&quot;&gt;link&lt;/a&gt; after", "link after"},
      {"caf&amp;eacute; caf&eacute;&amp;nbsp;x", "caf\xC3\xA9 caf\xC3\xA9 x"},
      {"&amp;lt;b&amp;gt; is text", "<b> is text"},
      // A reference left as written hides the "&lt;" inside it.
      {"&x&lt;b&gt;y", "&x<b>y"},
      {"&lt;!-- note --&gt;x&lt;!----&gt;y", "xy"},
      {"&lt;!-- a -- b &gt; c --&gt;x", "x"},
      {"&lt;![CDATA[hidden]]&gt;x", "x"},
      {"a&lt;!-- never closed &lt;p&gt;b", "a"},
      {"a&lt;![CDATA[ never closed", "a"},
      {"a &lt;b", "a <b"},
      {"a &lt;b &amp;amp; c", "a <b & c"},
      {"&lt;title&gt;T&lt;/title&gt;body", "Tbody"},
      {"one&lt;br/&gt;two&lt;BR&gt;three", "one\ntwo\nthree"},
      {"&lt;!DOCTYPE x&gt;&lt;div&gt;d&lt;/div&gt;", "d"},
      {"&lt;&gt;x&lt;/&gt;", "x"},
      {" \xE3\x80\x80&nbsp;&lt;p&gt; x &lt;/p&gt;&nbsp; ", "x"},
      {"", std::nullopt},
      {" &nbsp;\t\xC2\xA0", std::nullopt},
      {"&amp;nbsp;", ""},
      {"&lt;p&gt;&lt;/p&gt;", ""},
  };
  for (const EscapedCase& c : cases) {
    // The expected text is first held against plain_reading, so a wrong row fails here and is not
    // blamed on the escaped walk.
    ASSERT_EQ(plain_reading(c.inner), c.text) << "inner: " << c.inner;
    std::optional<EscapedText> got = escaped_main_text(c.inner);
    // An empty optional would mean that the walk declined the input. Empty HTML is reported
    // through the blank flag instead.
    ASSERT_TRUE(got.has_value()) << "inner: " << c.inner;
    EXPECT_EQ(got->blank, !c.text.has_value()) << "inner: " << c.inner;
    if (c.text) {
      EXPECT_EQ(got->text, *c.text) << "inner: " << c.inner;
    }
  }
}

// For these inputs the walk returns nothing, and the caller has to decode first. Among them are
// raw markup, numeric references, script and style tags, article and main tags, which would call
// for a choice of region, and a reference inside a tag name.
TEST(EscapedMainText, LeftToThePlainReading) {
  const std::string_view cases[] = {
      "<p>markup</p>",
      "<![CDATA[x]]>",
      "&lt;p>a raw \">\"",
      "&lt;p&gt;&#60;b&gt;",
      "&#x26;",
      "&lt;script&gt;x&lt;/script&gt;",
      "&lt;STYLE type=x&gt;",
      "&lt;article&gt;x&lt;/article&gt;",
      "&lt;/main&gt;",
      "&lt;x:Article/&gt;",
      "&lt;?pi?&gt;",
      "&lt;art&amp;icle&gt;",
  };
  for (std::string_view inner : cases) {
    EXPECT_EQ(escaped_main_text(inner), std::nullopt) << "inner: " << inner;
  }
}

TEST(EscapedMainText, DegenerateRunsStayLinear) {
  for (const std::string unit :
       {"&lt;", "&lt;!--", "&lt;![CDATA[", "&", "&amp;", "&lt;p&gt;", "&lt;/", "--&gt;", "&x"}) {
    std::string inner;
    while (inner.size() < fetch::body_limit)
      inner += unit;
    std::optional<EscapedText> got = escaped_main_text(inner);
    ASSERT_TRUE(got.has_value()) << unit;
    // The walk may not decline any of these units, and even at full size its text must equal the
    // two-step reading.
    EXPECT_EQ(got->text, plain_reading(inner).value_or("")) << unit;
  }
}

// ---- real pages ----

void expect_shaped_text(const std::filesystem::path& dir) {
  const auto files = testing_support::files_in(dir, ".html");
  // An empty directory stops here by name, since the loop below would check nothing. The assertion
  // leaves only this helper, not the test that called it.
  ASSERT_FALSE(files.empty()) << "nothing to read in " << dir;
  std::size_t titled = 0;
  for (const auto& path : files) {
    const std::string html = testing_support::read_file(path.string());
    PageText got = page_text(html);
    SCOPED_TRACE(path.string());
    // The final shape: no empty lines, no whitespace at either end of a line, valid UTF-8.
    EXPECT_EQ(got.text.find("\n\n"), std::string::npos);
    // Trimming that removes nothing proves that both ends are already clean.
    EXPECT_EQ(text::trim(got.text).size(), got.text.size());
    EXPECT_EQ(got.text.find(" \n"), std::string::npos);
    EXPECT_EQ(got.text.find("\n "), std::string::npos);
    EXPECT_EQ(got.text.find("  "), std::string::npos);
    EXPECT_TRUE(text::valid_utf8(got.text));
    // The poll cycle hands a page's text on as it is: it must already be tidy.
    EXPECT_EQ(page::tidy_text(got.text), got.text);
    if (got.title) {
      ++titled;
      EXPECT_FALSE(got.title->empty());
      // Joining the words again must change nothing, so the title holds single spaces and none at
      // its ends.
      EXPECT_EQ(text::join_words(*got.title), *got.title);
    }
  }
  // Pages without a title are allowed, but more than half must have one: of 5 files, at least 3.
  // This catches a title search that finds nothing, which the checks in the loop would let pass.
  EXPECT_GT(titled, files.size() / 2);
}

TEST(RealPages, EveryFixtureGivesShapedText) {
  expect_shaped_text(FIXTURE_DIR "/pages");
}

TEST(RealPages, EveryPageGivesShapedText) {
  // Runs the same shape checks over the corpus by handing the helper over as a callback.
  testing_support::sweep_corpus("pages", expect_shaped_text);
}

TEST(RealPages, ArticleOfABlogPost) {
  PageText got = page_text(testing_support::fixture("pages", "readability__001.html"));
  EXPECT_EQ(got.title, "Get your Frontend JavaScript Code Covered | Code | Nicolas Perriault");
  // The article's own header and its navigation are dropped; the site header is outside it.
  EXPECT_TRUE(
      got.text.starts_with("So finally you're testing your frontend JavaScript code ? "
                           "Great! The more you write tests"))
      << got.text.substr(0, 200);
  EXPECT_NE(got.text.find("Blanket.js is an easy to install, easy to configure"),
            std::string::npos);
  EXPECT_EQ(got.text.find("Functional JavaScript for crawling the Web"), std::string::npos);
  EXPECT_EQ(got.text.find("Hi, I'm"), std::string::npos);
  EXPECT_EQ(got.text.find("I code stuff"), std::string::npos);
}

TEST(RealPages, WholePageWhenThereAreManyArticles) {
  PageText got = page_text(testing_support::fixture("pages", "readability__aclu.html"));
  EXPECT_EQ(got.title,
            "Facebook Is Tracking Me Even Though I\xE2\x80\x99m Not on Facebook | American Civil "
            "Liberties Union");
  // Only presence is checked here, as the text covers the whole page and not one article.
  EXPECT_NE(got.text.find("Facebook Is Tracking Me"), std::string::npos);
  EXPECT_EQ(got.text.find("function("), std::string::npos);  // no script code
}

TEST(RealPages, IconTitlesStayOutOfThePageTitle) {
  PageText got = page_text(testing_support::fixture("pages", "readability__engadget.html"));
  // Titles inside inline icons come after the page's own, and the first one with text is kept.
  EXPECT_EQ(got.title, "Xbox One X review: A console that keeps up with gaming PCs");
}

}  // namespace
}  // namespace page
