// Real feeds: every one, of the fixtures and of the corpus when there is one, is read without harm,
// and a few in detail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "feed/feed.hpp"
#include "files.hpp"
#include "real_files.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace {

using feed::Item;
using feed::read_items;

// The result goes straight to read_items as the document, so name is the bare file name of a feed
// among the fixtures, such as "rsparser__bio.rdf".
std::string fixture_feed(const std::string& name) {
  return testing_support::fixture("feeds", name);
}

// Looks at the separators only and counts them from the end, so a wider year does not shift them.
// In "2024-03-01T12:00:00Z" t is 10, with dashes at 7 and 4 and colons at 13 and 16; with the year
// 10000 each moves up by one, along with t.
bool is_timestamp(const std::string& s) {
  // "YYYY-MM-DDThh:mm:ssZ", the year possibly wider or signed.
  if (s.size() < 20 || s.back() != 'Z') return false;
  // "Thh:mm:ssZ" takes the last ten characters. The size check above keeps t at 10 or more, so t -
  // 6 cannot wrap below zero and at least four characters remain for the year.
  std::size_t t = s.size() - 10;
  return s[t] == 'T' && s[t - 3] == '-' && s[t - 6] == '-' && s[t + 3] == ':' && s[t + 6] == ':';
}

// Holds the rules that read_items must keep for whatever feed it is given; both sweeps below share
// it. It returns void because the ASSERT macros need that.
void expect_well_formed_items(const std::filesystem::path& dir) {
  const auto files = testing_support::files_in(dir);
  // With no files the loop would check nothing and both counts at the end would compare zero with
  // zero, so an empty directory has to fail here.
  ASSERT_FALSE(files.empty()) << "nothing to read in " << dir;
  // The checks on single items say nothing about a feed that yields none, so these two counters
  // guard against a reader that finds too little. Of 10 files at least 3 must give items, since 2
  // * 4 is still below 10.
  std::size_t feeds_with_items = 0;
  std::size_t items_seen = 0;
  for (const auto& path : files) {
    std::string document = testing_support::read_file(path.string());
    // One invented address serves as the feed URL for all files. It gives relative links an
    // absolute base, which the checks on the link's scheme rely on.
    std::vector<Item> items = read_items(document, "https://feeds.example/dir/feed.xml");
    if (!items.empty()) ++feeds_with_items;
    items_seen += items.size();
    for (const Item& item : items) {
      SCOPED_TRACE(path.filename().string() + ": " + item.link);
      // Normalizing a second time must change nothing, which shows that the link was handed out in
      // its normal form already.
      EXPECT_EQ(url::normalize_url(item.link), item.link);
      EXPECT_TRUE(item.link.starts_with("http://") || item.link.starts_with("https://"));
      // A title is either absent or has text; an empty string is not a valid way to say that there
      // is none. It must also already have the form join_words gives.
      if (item.title) {
        EXPECT_FALSE(item.title->empty());
        EXPECT_EQ(text::join_words(*item.title), *item.title);
      }
      if (item.published) {
        EXPECT_TRUE(is_timestamp(*item.published)) << *item.published;
      }
      EXPECT_EQ(text::trim(item.text), item.text);
    }
    // HasFailure also sees the non-fatal EXPECT failures, so the sweep ends after the first bad
    // file, with all of that file's items reported, instead of flooding the log.
    if (testing::Test::HasFailure()) return;
  }
  // Most micro tests carry items without links; the real feeds nearly all have some.
  EXPECT_GE(feeds_with_items * 4, files.size());
  // Feeds that do have items must average two or more: 10 such feeds need 20 items between them.
  EXPECT_GE(items_seen, 2 * feeds_with_items);
}

TEST(CorpusFeeds, EveryFixtureGivesWellFormedItems) {
  // The path is joined by placing two literals side by side, so FIXTURE_DIR must expand to a
  // string literal.
  expect_well_formed_items(FIXTURE_DIR "/feeds");
}

TEST(CorpusFeeds, EveryFeedGivesWellFormedItems) {
  testing_support::sweep_corpus("feeds", expect_well_formed_items);
}

// An empty title or published value demands that the item has none. The text is compared by its
// beginning only, and an empty text_start accepts any text.
struct ItemCase {
  std::string link;
  std::optional<std::string> title;
  std::optional<std::string> published;
  std::string text_start;
};

// Pins the number of items and the two ends of the list, in the order read_items returns them.
// With a count of 1, first and last describe the same item.
struct FeedCase {
  const char* file;
  const char* feed_url;
  std::size_t count;
  ItemCase first;
  ItemCase last;
};

void expect_item(const Item& item, const ItemCase& expected) {
  EXPECT_EQ(item.link, expected.link);
  EXPECT_EQ(item.title, expected.title);
  EXPECT_EQ(item.published, expected.published);
  EXPECT_TRUE(item.text.starts_with(expected.text_start)) << item.text.substr(0, 200);
}

TEST(CorpusFeeds, ChosenFeedsInDetail) {
  const FeedCase cases[] = {
      // RSS 1.0: CDATA titles around line breaks, link text on its own line, dc:date.
      {"rsparser__bio.rdf",
       "https://connect.biorxiv.org/biorxiv_xml/plant-biology",
       30,
       {"http://biorxiv.org/cgi/content/short/743294v1?rss=1",
        "Wheat inositol pyrophosphate kinase (TaVIH2-3B) interacts with Fasciclin-like "
        "arabinogalactan (FLA6) protein and alters the plant cell-wall composition",
        "2019-08-27T00:00:00Z", "Inositol pyrophosphates (PPx-InsPs) are of key interest, since"},
       {"http://biorxiv.org/cgi/content/short/726125v1?rss=1",
        "Cell-surface receptors enable perception of extracellular cytokinins",
        "2019-08-14T00:00:00Z", "Cytokinins are mobile multifunctional plant hormones"}},
      // RSS 2.0 with RFC 822 dates in GMT.
      {"rss-parser__guardian.rss",
       "https://www.theguardian.com/us/rss",
       55,
       {"https://www.theguardian.com/us-news/2018/jan/31/"
        "donald-trump-state-of-the-union-address-unity-discord",
        "Trump State of the Union address promised unity but emphasized discord",
        "2018-01-31T07:26:05Z",
        "The president\xE2\x80\x99s \xE2\x80\x98new American moment\xE2\x80\x99 speech stirred"},
       {"https://www.theguardian.com/artanddesign/gallery/2018/jan/31/"
        "earths-ultimate-yogis-in-pictures-yoga",
        "Earth's ultimate yogis \xE2\x80\x93 in pictures", "2018-01-31T07:00:20Z",
        "Worried that fitness obsessives were making yoga too commercial"}},
      // Atom: rel alternate among shorturl and related links; published before updated.
      {"rsparser__DaringFireball.atom",
       "https://daringfireball.net/feeds/main",
       48,
       {"https://daringfireball.net/thetalkshow/2017/06/26/ep-195",
        "The Talk Show: \xE2\x80\x98I Do Like Throwing a Baby\xE2\x80\x99", "2017-06-27T00:54:17Z",
        "New episode of America\xE2\x80\x99s favorite 3-star podcast"},
       {"https://daringfireball.net/2017/06/update_on_the_talk_show_live_from_wwdc_2017",
        "\xE2\x98\x85 Update on The Talk Show Live From WWDC 2017", "2017-06-02T05:41:06Z",
        "On Wednesday I put the first 500 tickets on sale"}},
      // Atom with long escaped HTML content.
      {"rsparser__russcox.atom",
       "https://research.swtch.com/feed.atom",
       19,
       {"http://research.swtch.com/tlog", "Transparent Logs for Skeptical Clients",
        "2019-03-01T16:00:00Z",
        "Suppose we want to maintain and publish a public, append-only log"},
       {"http://research.swtch.com/crabs", "Crabs, the bitmap terror!", "2008-01-09T05:00:00Z",
        "Today, window systems seem as inevitable as hierarchical file systems"}},
      // Relative links, joined against the feed URL as configured.
      {"feed-rs__atom__atom_relative.xml",
       "https://Example.com/blog/feed.xml",
       1,
       {"https://example.com/blog/2003/12/13/atom03", "Atom-Powered Robots Run Amok",
        "2003-12-13T18:30:02Z", "Some text."},
       {"https://example.com/blog/2003/12/13/atom03", "Atom-Powered Robots Run Amok",
        "2003-12-13T18:30:02Z", "Some text."}},
      {"feedparser__wellformed__base__http_entry_link_base_docuri.xml",
       "http://Example.org:80/base/index.xml",
       1,
       {"http://example.org/relative/link", std::nullopt, std::nullopt, ""},
       {"http://example.org/relative/link", std::nullopt, std::nullopt, ""}},
      // HTML in CDATA sections of content:encoded, block elements as lines.
      {"rss-parser__content-encoded.rss",
       "https://medium.com/feed/invironment/tagged/food",
       7,
       {"https://medium.com/invironment/the-creative-forager-125af37d838f?source=rss----"
        "d12c403d4976--food",
        "THE CREATIVE FORAGER", "2018-04-09T18:55:38Z",
        "Using Wild Ingredients in the Kitchen\nHEY, YOU! YES, YOU WITH THE EYEBALLS!"},
       {"https://medium.com/invironment/wild-flavors-all-year-round-71769186b899?source=rss----"
        "d12c403d4976--food",
        "Wild Flavors All Year Round", "2017-12-01T18:38:32Z",
        "The Mad Forager\xE2\x80\x99s Kitchen\nHow to Infuse Oils and Vinegars"}},
  };
  for (const FeedCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<Item> items = read_items(fixture_feed(c.file), c.feed_url);
    // This must come before front() and back(), which are undefined on an empty vector. A wrong
    // count ends the whole test, so later feeds are not tried.
    ASSERT_EQ(items.size(), c.count);
    expect_item(items.front(), c.first);
    expect_item(items.back(), c.last);
  }
}

// A feed without items would pass this loop unseen, but ChosenFeedsInDetail fixes the item counts
// of the same three files.
TEST(CorpusFeeds, ContentCarriesNoMarkup) {
  // Escaped and CDATA-wrapped HTML reach the item text as plain text.
  for (const char* file : {"rsparser__russcox.atom", "rss-parser__content-encoded.rss",
                           "rsparser__DaringFireball.atom"}) {
    for (const Item& item : read_items(fixture_feed(file), "https://feeds.example/")) {
      EXPECT_EQ(item.text.find("<p>"), std::string::npos) << file << " " << item.link;
      // An entity still in the text would mean that the escaped HTML was decoded one time too few.
      EXPECT_EQ(item.text.find("&lt;"), std::string::npos) << file << " " << item.link;
      // Three line breaks in a row are two blank lines; block elements may leave one at most.
      EXPECT_EQ(item.text.find("\n\n\n"), std::string::npos) << file << " " << item.link;
    }
  }
}

}  // namespace
