// Feed items: which elements give an item its link, title, date and text.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "feed/feed.hpp"
#include "files.hpp"
#include "item_rules.hpp"
#include "real_files.hpp"

namespace {

using feed::Item;
using feed::read_items;
using testing_support::items_by_the_rules;

constexpr const char* base = "https://Host.Example/feeds/rss.xml";

std::vector<std::string> links(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items)
    out.push_back(item.link);
  return out;
}

// The link of the one item a document yields, or nothing when it yields none.
std::optional<std::string> only_link(const std::string& document) {
  std::vector<Item> items = read_items(document, base);
  EXPECT_LE(items.size(), 1u) << document;
  if (items.empty()) return std::nullopt;
  return items[0].link;
}

void expect_same_items(const std::vector<Item>& got, const std::vector<Item>& want,
                       const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].link, want[i].link) << what << " item " << i;
    EXPECT_EQ(got[i].title, want[i].title) << what << " item " << i;
    EXPECT_EQ(got[i].published, want[i].published) << what << " item " << i;
    EXPECT_EQ(got[i].text, want[i].text) << what << " item " << i;
  }
}

TEST(ReadItems, SameAsThePlainReadingOnRandomDocuments) {
  const char* pieces[] = {"<item>",
                          "</item>",
                          "<entry>",
                          "</entry>",
                          "<item/>",
                          "<link>",
                          "</link>",
                          "<link/>",
                          "<link href=\"/h\"/>",
                          "<link rel=\"self\" href=\"/s\"/>",
                          "<LINK REL=alternate HREF=x>",
                          "<atom:link rel=\"Alternate\" href=\"/c\">",
                          "<link href=\"\">",
                          "<guid>",
                          "</guid>",
                          "<guid isPermaLink=\"false\">",
                          "<id>",
                          "</id>",
                          "https://h.example/x",
                          "/rel",
                          "mailto:m",
                          "<title>",
                          "</title>",
                          "<media:title>",
                          "</media:title>",
                          "<pubDate>",
                          "</pubDate>",
                          "Fri, 01 Mar 2024 12:00:00 GMT",
                          "2024-01-02",
                          "<dc:date>",
                          "</dc:date>",
                          "<updated/>",
                          "<updated>",
                          "</updated>",
                          "<description>",
                          "</description>",
                          "<content:encoded>",
                          "</content:encoded>",
                          "<content>",
                          "</content>",
                          "<media:content/>",
                          "<summary>",
                          "</summary>",
                          "<![CDATA[<p>hi</p>]]>",
                          "<![CDATA[</link>]]>",
                          "<!-- <link>/c</link> -->",
                          "<?pi <item> ?>",
                          "text",
                          " ",
                          "\n",
                          "&lt;p&gt;x&lt;/p&gt;",
                          "&amp;",
                          "<p>",
                          "</p>",
                          "<",
                          ">",
                          "<b>bold</b>",
                          "<script>",
                          "</script>"};
  std::mt19937 random(777);
  int with_items = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string document;
    for (std::size_t i = random() % 40; i > 0; --i) {
      document += pieces[random() % (sizeof pieces / sizeof pieces[0])];
    }
    std::vector<Item> want = items_by_the_rules(document, base);
    with_items += !want.empty();
    expect_same_items(read_items(document, base), want, document);
    if (HasFailure()) return;
  }
  EXPECT_GT(with_items, 2000);
}

void expect_plain_reading(const std::filesystem::path& dir) {
  const auto files = testing_support::files_in(dir);
  ASSERT_FALSE(files.empty()) << "nothing to read in " << dir;
  for (const auto& path : files) {
    std::string document = testing_support::read_file(path.string());
    expect_same_items(read_items(document, base), items_by_the_rules(document, base),
                      path.filename().string());
    if (testing::Test::HasFailure()) return;
  }
}

TEST(ReadItems, SameAsThePlainReadingOnTheFixtures) {
  expect_plain_reading(FIXTURE_DIR "/feeds");
}

TEST(ReadItems, SameAsThePlainReadingOnTheCorpus) {
  testing_support::sweep_corpus("feeds", expect_plain_reading);
}

TEST(ReadItems, LinkRules) {
  struct Case {
    const char* name;
    std::string item;
    std::optional<std::string> link;
  };
  const Case cases[] = {
      {"rss link text", "<link>https://h.example/a</link>", "https://h.example/a"},
      {"atom href", "<link href=\"https://h.example/a\"/>", "https://h.example/a"},
      {"rel alternate", "<link rel=\"alternate\" href=\"/a\"/>", "https://host.example/a"},
      {"rel self then alternate",
       "<link rel=\"self\" href=\"/self\"/><link rel=\"alternate\" href=\"/alt\"/>",
       "https://host.example/alt"},
      {"rel with a capital letter is passed over",
       "<link rel=\"Alternate\" href=\"/cap\"/><link href=\"/plain\"/>",
       "https://host.example/plain"},
      {"only self and enclosure fall through to guid",
       "<link rel=\"self\" href=\"/s\"/><link rel=\"enclosure\" href=\"/e\"/>"
       "<guid>https://h.example/guid</guid>",
       "https://h.example/guid"},
      {"only self falls through to id",
       "<link rel=\"self\" href=\"/s\"/><id>http://h.example/id</id>", "http://h.example/id"},
      {"first href and first rel count",
       "<link href=\"/one\" href=\"/two\" rel=\"alternate\" rel=\"self\"/>",
       "https://host.example/one"},
      {"href beats content", "<link href=\"/attr\">/content</link>", "https://host.example/attr"},
      {"upper-case HREF", "<LINK HREF=\"/upper\"/>", "https://host.example/upper"},
      {"prefixed link", "<atom:link href=\"/atom\"/>", "https://host.example/atom"},
      {"empty link text is passed over", "<link></link><link>/second</link>",
       "https://host.example/second"},
      {"empty href drops the item", "<link href=\"\"/><guid>https://h.example/g</guid>",
       std::nullopt},
      {"mailto link drops the item",
       "<link>mailto:a@h.example</link><guid>https://h.example/g</guid>", std::nullopt},
      {"ftp link drops the item", "<link href=\"ftp://h.example/f\"/><id>https://h.example/i</id>",
       std::nullopt},
      {"relative link text", "<link> item/1 </link>", "https://host.example/feeds/item/1"},
      {"link text with entities", "<link>https://h.example/?a=1&amp;b=2</link>",
       "https://h.example/?a=1&b=2"},
      {"link text in CDATA", "<link><![CDATA[https://h.example/c?x&y]]></link>",
       "https://h.example/c?x&y"},
      {"guid", "<guid>https://h.example/g</guid>", "https://h.example/g"},
      {"guid permalink true", "<guid isPermaLink=\"true\">http://h.example/g</guid>",
       "http://h.example/g"},
      {"guid permalink false is not used", "<guid isPermaLink=\"false\">https://h.example/g</guid>",
       std::nullopt},
      {"guid permalink false, then id",
       "<guid isPermaLink=\"false\">https://h.example/g</guid><id>https://h.example/i</id>",
       "https://h.example/i"},
      {"guid permalink FALSE is still used",
       "<guid isPermaLink=\"FALSE\">https://h.example/g</guid>", "https://h.example/g"},
      {"tag guid, then id", "<guid>tag:h.example,2024:1</guid><id>https://h.example/i</id>",
       "https://h.example/i"},
      {"urn id", "<id>urn:uuid:60a76c80</id>", std::nullopt},
      {"relative guid is not a link", "<guid>/item/1</guid>", std::nullopt},
      {"upper-case scheme in guid is not a link", "<guid>HTTPS://h.example/g</guid>", std::nullopt},
      {"only the first guid counts", "<guid>tag:x</guid><guid>https://h.example/second</guid>",
       std::nullopt},
      {"id with ispermalink false", "<id isPermaLink=\"false\">https://h.example/i</id>",
       std::nullopt},
      {"guid with whitespace", "<guid>\n  https://h.example/g#frag  \n</guid>",
       "https://h.example/g"},
      {"nothing", "<title>No link</title>", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(only_link("<rss><channel><item>" + c.item + "</item></channel></rss>"), c.link)
        << c.name;
  }
}

TEST(ReadItems, ItemsThenEntriesInDocumentOrder) {
  std::string document =
      "<feed><entry><link href=\"/e1\"/></entry>"
      "<item><link>/i1</link></item>"
      "<entry><link href=\"/e2\"/></entry>"
      "<item><link>/i2</link></item>"
      "<item><title>dropped</title></item>"
      "<item><link>/i3</link></item></feed>";
  std::vector<std::string> expected = {"https://host.example/i1", "https://host.example/i2",
                                       "https://host.example/i3", "https://host.example/e1",
                                       "https://host.example/e2"};
  EXPECT_EQ(links(read_items(document, base)), expected);
}

TEST(ReadItems, EmptyAndMissingItems) {
  EXPECT_TRUE(read_items("", base).empty());
  EXPECT_TRUE(read_items("<rss><channel><title>x</title></channel></rss>", base).empty());
  EXPECT_TRUE(read_items("<rss><item/><item></item><entry/><entry></entry></rss>", base).empty());
  EXPECT_TRUE(read_items("<!-- <item><link>/a</link></item> -->", base).empty());
}

TEST(ReadItems, DuplicatesAreKept) {
  std::string document = "<item><link>/a</link></item><item><link>/a</link></item>";
  EXPECT_EQ(read_items(document, base).size(), 2u);
}

TEST(ReadItems, NestedAndUnclosedItems) {
  // The inner item is part of the outer one; its link comes first.
  std::vector<Item> nested =
      read_items("<item><item><link>/inner</link></item><link>/outer</link></item>", base);
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(nested[0].link, "https://host.example/inner");
  std::vector<Item> unclosed = read_items("<item><title>t</title><link>/a</link>", base);
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_EQ(unclosed[0].link, "https://host.example/a");
  EXPECT_EQ(unclosed[0].title, "t");
}

TEST(ReadItems, Titles) {
  struct Case {
    std::string item;
    std::optional<std::string> title;
  };
  const Case cases[] = {
      {"<title>  Two\n   words  </title>", "Two words"},
      {"<title>One\xC2\xA0\xE2\x80\x83Two</title>", "One Two"},
      {"<title>a &lt;b&gt; c &amp; d</title>", "a <b> c & d"},
      {"<title><![CDATA[<em>kept</em> as text]]></title>", "<em>kept</em> as text"},
      {"<title>x<b>y</b>z</title>", "x y z"},
      {"", std::nullopt},
      {"<title></title>", std::nullopt},
      {"<title> \n </title>", std::nullopt},
      {"<title/>", std::nullopt},
      // Only the first title element is looked at.
      {"<title></title><title>second</title>", std::nullopt},
      {"<media:title>media</media:title><title>plain</title>", "media"},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = read_items("<item><link>/a</link>" + c.item + "</item>", base);
    ASSERT_EQ(items.size(), 1u) << c.item;
    EXPECT_EQ(items[0].title, c.title) << c.item;
  }
}

TEST(ReadItems, Dates) {
  struct Case {
    std::string item;
    std::optional<std::string> published;
  };
  const Case cases[] = {
      {"<pubDate>Fri, 01 Mar 2024 12:00:00 GMT</pubDate>", "2024-03-01T12:00:00Z"},
      {"<pubDate>not a date</pubDate><dc:date>2024-01-02</dc:date>", "2024-01-02T00:00:00Z"},
      {"<published>2024-03-01T12:00:00+01:00</published>", "2024-03-01T11:00:00Z"},
      {"<updated>2024-05-01T00:00:00Z</updated><published>2024-04-01T00:00:00Z</published>",
       "2024-04-01T00:00:00Z"},
      {"<atom:updated>2024-05-01T00:00:00Z</atom:updated>", "2024-05-01T00:00:00Z"},
      {"<dcterms:modified>2024-06-01</dcterms:modified>", "2024-06-01T00:00:00Z"},
      {"<date>2024-07-01</date>", "2024-07-01T00:00:00Z"},
      {"<pubDate></pubDate><updated>2024-05-01T00:00:00Z</updated>", "2024-05-01T00:00:00Z"},
      // Only the first element of each name is read.
      {"<pubDate>bad</pubDate><pubDate>Fri, 01 Mar 2024 12:00:00 GMT</pubDate>", std::nullopt},
      {"<pubDate>bad</pubDate>", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = read_items("<item><link>/a</link>" + c.item + "</item>", base);
    ASSERT_EQ(items.size(), 1u) << c.item;
    EXPECT_EQ(items[0].published, c.published) << c.item;
  }
}

TEST(ReadItems, TextIsTheLongestConversion) {
  struct Case {
    const char* name;
    std::string item;
    std::string text;
  };
  const Case cases[] = {
      {"longer description wins",
       "<content:encoded>ab</content:encoded><description>abcde</description>", "abcde"},
      {"equal lengths: the later candidate wins",
       "<content:encoded>first</content:encoded><description>later</description>", "later"},
      {"shorter later candidate loses",
       "<content:encoded>longer text</content:encoded><summary>short</summary>", "longer text"},
      {"escaped HTML is converted",
       "<description>&lt;p&gt;Hello &lt;b&gt;world&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Bye&lt;/p&gt;"
       "</description>",
       "Hello world\nBye"},
      {"CDATA HTML is converted",
       "<content:encoded><![CDATA[<p>Fish &amp; chips</p><script>x()</script>]]>"
       "</content:encoded>",
       "Fish & chips"},
      {"inline XHTML arrives flattened",
       "<content type=\"xhtml\"><div><p>One</p><p>Two</p></div></content>", "One Two"},
      {"media:content counts as content", "<media:content>media text</media:content>",
       "media text"},
      {"encoded is not plain content", "<encoded>not content</encoded>", ""},
      {"no content", "<title>t</title>", ""},
      {"empty candidate is skipped", "<description></description><summary>s</summary>", "s"},
  };
  for (const Case& c : cases) {
    std::vector<Item> items = read_items("<item><link>/a</link>" + c.item + "</item>", base);
    ASSERT_EQ(items.size(), 1u) << c.name;
    EXPECT_EQ(items[0].text, c.text) << c.name;
  }
}

TEST(ReadItems, WholeAtomEntry) {
  std::string document = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Feed title</title>
  <link rel="self" href="https://host.example/feeds/atom.xml"/>
  <entry>
    <title type="html">Caf&#233; &amp; more</title>
    <link rel="alternate" type="text/html" href="posts/1.html"/>
    <id>tag:host.example,2024:1</id>
    <updated>2024-03-01T12:00:00-05:00</updated>
    <summary>Short.</summary>
    <content type="html">&lt;p&gt;A longer body.&lt;/p&gt;</content>
  </entry>
</feed>)";
  std::vector<Item> items = read_items(document, base);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].link, "https://host.example/feeds/posts/1.html");
  EXPECT_EQ(items[0].title, "Caf\xC3\xA9 & more");
  EXPECT_EQ(items[0].published, "2024-03-01T17:00:00Z");
  EXPECT_EQ(items[0].text, "A longer body.");
}

// The inputs below would cost quadratic time with a careless scan; here they must stay correct.
TEST(ReadItems, ManyNestedUnclosedItems) {
  // 200,000 start tags and no end tag: one item running to the end, without a link.
  std::string nested;
  for (int i = 0; i < 200000; ++i)
    nested += "<item>";
  EXPECT_TRUE(read_items(nested, base).empty());
  nested += "<title>deep</title><link>/deep</link>";
  std::vector<Item> one = read_items(nested, base);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].link, "https://host.example/deep");
  EXPECT_EQ(one[0].title, "deep");
}

TEST(ReadItems, ManyTinyItems) {
  std::string tiny = "<rss><channel>";
  for (int i = 0; i < 40000; ++i) {
    tiny += "<item><title>t" + std::to_string(i) + "</title><link>/i/" + std::to_string(i) +
            "</link></item>";
  }
  tiny += "</channel></rss>";
  std::vector<Item> items = read_items(tiny, base);
  ASSERT_EQ(items.size(), 40000u);
  for (int i = 0; i < 40000; ++i) {
    ASSERT_EQ(items[i].link, "https://host.example/i/" + std::to_string(i));
    ASSERT_EQ(items[i].title, "t" + std::to_string(i));
    ASSERT_EQ(items[i].text, "");
    ASSERT_EQ(items[i].published, std::nullopt);
  }
}

TEST(ReadItems, OneCharacterRunsInEveryField) {
  std::string run(4 << 20, '&');
  std::string big = "<item><link>/big</link><title>" + run + "</title><description>" + run +
                    "</description><pubDate>" + run + "</pubDate></item>";
  std::vector<Item> items = read_items(big, base);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title->size(), run.size());
  EXPECT_EQ(items[0].text.size(), run.size());
  EXPECT_EQ(items[0].published, std::nullopt);
  std::string opens(4 << 20, '<');
  EXPECT_EQ(read_items("<item><link>/a</link>" + opens, base).size(), 1u);
}

}  // namespace
