// The poll cycle on a clock of the test's own: which text an item's record carries, what a pass
// writes, and the pause between passes, against loopback servers and without waiting.
#include "driver/poll.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_records.hpp"
#include "fake_clock.hpp"
#include "feed_documents.hpp"
#include "good_feed.hpp"
#include "loopback_server.hpp"
#include "memory_stream.hpp"
#include "raw_server.hpp"

namespace testing_support {
namespace {

using namespace std::chrono_literals;
using driver::TextSource;

fetch::Fetcher make_fetcher(FakeClock& clock) {
  return fetch::Fetcher::create(test_user_agent, clock.clock()).value();
}

// The two streams a pass writes to.
struct Written {
  MemoryStream records;
  MemoryStream messages;
  driver::Output output() const { return {records.file(), messages.file()}; }
};

// One pass over the feeds from a first start: no cursor, nothing shown before.
std::expected<std::size_t, std::string> first_pass(std::vector<std::string> urls,
                                                   const Written& written) {
  FakeClock clock;
  driver::CorpusSettings settings{std::move(urls), 30, make_fetcher(clock)};
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  driver::ShownItems shown;
  return driver::run_pass(settings, seen, shown, written.output());
}

std::string with_link(std::string text, const std::string& link) {
  for (std::size_t at; (at = text.find("{link}")) != std::string::npos;) {
    text.replace(at, 6, link);
  }
  return text;
}

struct ChoiceCase {
  const char* name;
  std::string item_text;
  std::optional<std::string> page;  // the linked page's body; none answers 404
  std::string page_type;
  bool page_fetched;
  std::optional<TextSource> source;  // none: the item is skipped
  std::string expected;              // the text, or the reason to skip; "{link}" is replaced
  std::string messages;              // "{link}" is replaced
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string short_item = "Short text of the item.";
const std::string e_acute = "\xc3\xa9";
constexpr std::size_t threshold = driver::text_threshold;

const ChoiceCase choice_cases[] = {
    {"ItemAtTheThresholdKeepsItsText", text_of_bytes(threshold),
     html_page(text_of_bytes(threshold + 1800, "omega ")), "text/html", false, TextSource::feed,
     text_of_bytes(threshold), ""},
    {"ItemOneByteShortLooksAtThePage", text_of_bytes(threshold - 1),
     html_page(text_of_bytes(threshold + 1800, "omega ")), "text/html", true, TextSource::page,
     text_of_bytes(threshold + 1800, "omega "), ""},
    {"TwoByteCharactersCountTwice", repeated(e_acute, (threshold + 1) / 2),
     html_page(text_of_bytes(threshold + 1800, "omega ")), "text/html", false, TextSource::feed,
     repeated(e_acute, (threshold + 1) / 2), ""},
    {"PageOfEqualLengthKeepsTheItemText", text_of_bytes(threshold - 1, "alpha "),
     html_page(text_of_bytes(threshold - 1, "omega ")), "text/html", true, TextSource::feed,
     text_of_bytes(threshold - 1, "alpha "), ""},
    {"LongerPageWins", text_of_bytes(threshold - 1, "alpha "),
     html_page(text_of_bytes(threshold, "omega ")), "text/html", true, TextSource::page,
     text_of_bytes(threshold, "omega "), ""},
    {"LengthsAreCountedInBytes", text_of_bytes(threshold - 1, "alpha "),
     html_page(repeated(e_acute, (threshold + 1) / 2)), "text/html", true, TextSource::page,
     repeated(e_acute, (threshold + 1) / 2), ""},
    {"EmptyItemWithMissingPageIsSkipped", "", std::nullopt, "", true, std::nullopt, "{link}: 404",
     ""},
    {"ItemTextWithMissingPageKeepsItsText", short_item, std::nullopt, "", true, TextSource::feed,
     short_item, "adapter-feed: {link}: 404\n"},
    {"PageOfTheWrongTypeKeepsTheItemText", short_item, "<doc>Some other text</doc>",
     "application/xml", true, TextSource::feed, short_item,
     "adapter-feed: {link}: application/xml is not what was asked for\n"},
    {"EmptyItemAndEmptyPageAreSkipped", "", "<html><body> <p> </p> </body></html>", "text/html",
     true, std::nullopt, "no text in the item or at its link", ""},
    {"EmptyItemAndBlankPageAreSkipped", "", "  \n \t ", "text/plain", true, std::nullopt,
     "no text in the item or at its link", ""},
    {"EmptyItemTakesThePage", "", html_page("Only the page has words"), "text/html", true,
     TextSource::page, "Only the page has words", ""},
    {"PageTextKeepsItsLines", "Short.",
     "<html><head><title>Page title</title></head><body><nav>menu</nav>"
     "<p>First line</p><p>Second   line</p></body></html>",
     "text/html", true, TextSource::page, "Page title\nFirst line\nSecond line", ""},
};

class ChooseText : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseText, OneItem) {
  const ChoiceCase& c = GetParam();
  LoopbackServer server;
  if (c.page) server.serve("/item", *c.page, c.page_type);
  server.start();
  const std::string link = server.url("/item");
  FakeClock clock;
  fetch::Fetcher fetcher = make_fetcher(clock);
  Written written;

  auto allowed = fetcher.may(link);
  ASSERT_TRUE(allowed.has_value()) << allowed.error();
  feed::Item item{link, c.item_text, "Item", std::nullopt};
  auto chosen = driver::choose_text(fetcher, item, *allowed, written.output());

  if (c.source) {
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(chosen->text, with_link(c.expected, link));
    EXPECT_EQ(chosen->source, *c.source);
  } else {
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error(), with_link(c.expected, link));
  }
  EXPECT_EQ(written.messages.text(), with_link(c.messages, link));
  EXPECT_EQ(written.records.text(), "");
  // `may` has learned the host's robots.txt before the text is chosen.
  std::vector<std::string> expected_paths{"/robots.txt"};
  if (c.page_fetched) expected_paths.push_back("/item");
  EXPECT_EQ(server.paths(), expected_paths);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseText, testing::ValuesIn(choice_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The threshold as documented; every other test names it.
TEST(ChooseText, ThresholdIsTheDocumentedOne) {
  EXPECT_EQ(driver::text_threshold, 1200u);
}

TEST(DocRecord, NamesWhereItsTextCameFrom) {
  const feed::Item item{"http://a.example/1", "own text", "Title", "2024-05-01T00:00:00Z"};
  for (TextSource source : {TextSource::feed, TextSource::page}) {
    MemoryStream stream;
    ASSERT_TRUE(adapter::emit_to(stream.file(), driver::doc_record(item, {"chosen", source})));
    const char* from = source == TextSource::page ? "page" : "feed";
    EXPECT_EQ(stream.text(), doc_line({.url = item.link,
                                       .text = "chosen",
                                       .title = "Title",
                                       .published = "2024-05-01T00:00:00Z",
                                       .from = from}) +
                                 "\n");
  }
}

// The fake time at which each request reached the server.
class RequestTimes {
 public:
  explicit RequestTimes(FakeClock& clock) : clock_(clock) {}
  void serve(LoopbackServer& server, const std::string& path, std::string body,
             std::string type = "text/xml", int status = 200) {
    server.handle(path, [this, path, body, type, status](const httplib::Request&,
                                                         httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        seen_.emplace_back(path, clock_.now());
      }
      response.status = status;
      response.set_content(body, type);
    });
  }
  // The fake time from one request of the path to the next one.
  std::vector<std::chrono::nanoseconds> between(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::nanoseconds> out;
    std::optional<FakeClock::time_point> last;
    for (const auto& [p, at] : seen_) {
      if (p != path) continue;
      if (last) out.push_back(at - *last);
      last = at;
    }
    return out;
  }

 private:
  FakeClock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, FakeClock::time_point>> seen_;
};

// A pass, the sleep of the poll interval, and a second pass: the number of feeds each read.
std::vector<std::size_t> two_passes(driver::CorpusSettings& settings, FakeClock& clock,
                                    const Written& written) {
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  driver::ShownItems shown;
  std::vector<std::size_t> read;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass > 0) {
      EXPECT_TRUE(driver::sleep_between_passes(*settings.poll, clock.clock()));
    }
    auto feeds = driver::run_pass(settings, seen, shown, written.output());
    EXPECT_TRUE(feeds.has_value()) << feeds.error();
    read.push_back(feeds.value_or(0));
  }
  return read;
}

TEST(PollCycle, SecondPassOverAnUnchangedFeedWritesOnlyItsMark) {
  LoopbackServer server;
  FakeClock clock;
  RequestTimes times(clock);
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(driver::text_threshold);
  times.serve(server, "/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  driver::CorpusSettings settings{{server.url("/feed.xml")}, 30, make_fetcher(clock)};
  Written written;

  EXPECT_EQ(two_passes(settings, clock, written), (std::vector<std::size_t>{1, 1}));

  const std::string mark = mark_line(cursor_of({{a, "", "A"}}));
  EXPECT_EQ(written.records.text(),
            joined({doc_line({.url = a, .text = text, .title = "A"}), mark, mark}));
  // The feed still counts as read: no diagnostic.
  EXPECT_EQ(written.messages.text(), "");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml", "/feed.xml"}));
  std::vector<std::chrono::nanoseconds> between = times.between("/feed.xml");
  ASSERT_EQ(between.size(), 1u);
  EXPECT_GE(between[0], 30s);
}

// The items first to last (not included) of a feed, newest first, as the set lists them.
void add_newest_first(std::vector<ItemId>& ids, const std::vector<std::string>& links,
                      std::size_t first, std::size_t last) {
  for (std::size_t i = last; i-- > first;)
    ids.push_back({links[i], "", ""});
}

// The doc records of the items first to last (not included) of a feed.
void add_docs(std::vector<std::string>& lines, const std::vector<std::string>& links,
              std::size_t first, std::size_t last, const std::string& text) {
  for (std::size_t i = first; i < last; ++i)
    lines.push_back(doc_line({.url = links[i], .text = text}));
}

// Three feeds of 800 items show more than the set holds. A pass sends again only the items whose
// hashes fell out, not those that adding them pushes out in turn.
TEST(PollCycle, SendsAgainOnlyTheItemsThatFellOut) {
  // `over` items of a fall out in each pass, and in the third `b_out` of b.
  constexpr std::size_t per_feed = 800, over = 3 * per_feed - driver::SeenItems::capacity,
                        b_out = 2 * per_feed + 2 * over - driver::SeenItems::capacity;
  LoopbackServer server;
  FakeClock clock;
  const std::string text = text_of_bytes(driver::text_threshold);  // no page is asked for
  std::vector<std::string> urls;
  std::vector<std::vector<std::string>> links(3);
  for (std::size_t f = 0; f < links.size(); ++f) {
    const std::string name(1, static_cast<char>('a' + f));
    std::vector<FeedItem> items;
    for (std::size_t i = 0; i < per_feed; ++i) {
      links[f].push_back(server.url("/" + name + "/" + std::to_string(i)));
      items.push_back({links[f].back(), std::nullopt, std::nullopt, text});
    }
    server.serve("/" + name + ".xml", rss_feed(items));
    urls.push_back(server.url("/" + name + ".xml"));
  }
  server.start();
  const std::vector<std::string>&a = links[0], &b = links[1], &c = links[2];
  driver::CorpusSettings settings{urls, 30, make_fetcher(clock)};
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  driver::ShownItems shown;

  Written first;
  ASSERT_EQ(driver::run_pass(settings, seen, shown, first.output()), 3u);
  const std::string first_records = first.records.text();
  EXPECT_EQ(std::count(first_records.begin(), first_records.end(), '\n'), 3 * per_feed + 3);
  // The last items of c pushed out the first `over` of a.
  std::vector<ItemId> held;
  add_newest_first(held, c, 0, per_feed);
  add_newest_first(held, b, 0, per_feed);
  add_newest_first(held, a, over, per_feed);
  EXPECT_TRUE(first_records.ends_with(mark_line(cursor_of(held)) + "\n"));

  // Those come back and push out the next `over` of a, which are not sent again.
  Written second;
  ASSERT_EQ(driver::run_pass(settings, seen, shown, second.output()), 3u);
  held.clear();
  add_newest_first(held, a, 0, over);
  add_newest_first(held, c, 0, per_feed);
  add_newest_first(held, b, 0, per_feed);
  add_newest_first(held, a, 2 * over, per_feed);
  std::vector<std::string> lines;
  add_docs(lines, a, 0, over, text);
  const std::string mark = mark_line(cursor_of(held));
  lines.insert(lines.end(), {mark, mark, mark});
  EXPECT_EQ(second.records.text(), joined(lines));

  // Read again, those count as new; adding them pushes out the rest of a and the first `b_out` of
  // b, which a later feed of the same pass finds missing.
  Written third;
  ASSERT_EQ(driver::run_pass(settings, seen, shown, third.output()), 3u);
  lines.clear();
  add_docs(lines, a, over, 2 * over, text);
  std::vector<ItemId> after_a;
  add_newest_first(after_a, a, over, 2 * over);
  add_newest_first(after_a, a, 0, over);
  add_newest_first(after_a, c, 0, per_feed);
  add_newest_first(after_a, b, b_out, per_feed);
  lines.push_back(mark_line(cursor_of(after_a)));
  add_docs(lines, b, 0, b_out, text);
  std::vector<ItemId> after_b;
  add_newest_first(after_b, b, 0, b_out);
  after_b.insert(after_b.end(), after_a.begin(), after_a.end() - b_out);
  lines.insert(lines.end(), 2, mark_line(cursor_of(after_b)));
  EXPECT_EQ(third.records.text(), joined(lines));

  // The first pass says it, once for the run.
  EXPECT_EQ(first.messages.text(), too_many_line(3 * per_feed));
  EXPECT_EQ(second.messages.text() + third.messages.text(), "");
}

struct ShownCase {
  const char* name;
  std::size_t feeds, items;  // so many feeds of so many items each
  bool same_items;           // every feed shows the same items
  std::string messages;
};

// Told once in the run, at the end of the first pass whose feeds show more distinct items than a
// cursor holds; each item counted once, however many feeds show it.
TEST(PollCycle, SaysOnceWhenThePassShowsMoreItemsThanACursorHolds) {
  constexpr std::size_t half = driver::SeenItems::capacity / 2;
  const ShownCase cases[] = {
      {"MoreThanACursorHolds", 2, half + 26, false, too_many_line(2 * (half + 26))},
      {"AsManyAsACursorHolds", 2, half, false, ""},
      {"TheSameItemsInEveryFeed", 3, half + 26, true, ""},
  };
  const std::string text = text_of_bytes(driver::text_threshold);  // no page is asked for
  for (const ShownCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    FakeClock clock;
    std::vector<std::string> urls;
    for (std::size_t f = 0; f < c.feeds; ++f) {
      const std::string feed = "/" + std::to_string(f);
      std::vector<FeedItem> items;
      for (std::size_t i = 0; i < c.items; ++i) {
        const std::string link = (c.same_items ? "" : feed) + "/" + std::to_string(i);
        items.push_back({server.url(link), std::nullopt, std::nullopt, text});
      }
      server.serve(feed + ".xml", rss_feed(items));
      urls.push_back(server.url(feed + ".xml"));
    }
    server.start();
    driver::CorpusSettings settings{urls, 30, make_fetcher(clock)};
    Written written;

    EXPECT_EQ(two_passes(settings, clock, written), (std::vector<std::size_t>(2, c.feeds)));
    EXPECT_EQ(written.messages.text(), c.messages);
  }
}

TEST(PollCycle, PassWithNoFeedReadWritesItsMarkAndReportsTheFeed) {
  LoopbackServer server;
  server.start();
  const std::string missing = server.url("/feed.xml");
  FakeClock clock;
  driver::CorpusSettings settings{{missing}, 30, make_fetcher(clock)};
  Written written;

  EXPECT_EQ(two_passes(settings, clock, written), (std::vector<std::size_t>{0, 0}));

  EXPECT_EQ(written.records.text(), joined({mark_line("feed-1:"), mark_line("feed-1:")}));
  const std::string pass_lines = "adapter-feed: " + missing + ": 404\n";
  EXPECT_EQ(written.messages.text(), pass_lines + pass_lines);
}

// A feed that moved: its relative links are resolved against the URL that answered, the last
// redirect's, on the same host or another.
TEST(PollCycle, RelativeLinksResolveAgainstTheUrlTheFeedCameFrom) {
  for (const char* moved_to : {"127.0.0.1", "127.0.0.2"}) {
    SCOPED_TRACE(moved_to);
    LoopbackServer server, there(moved_to);
    LoopbackServer& target = std::string_view(moved_to) == "127.0.0.1" ? server : there;
    const std::string text = text_of_bytes(driver::text_threshold);  // no page is asked for
    const std::string feed_url = target.url("/deep/dir/feed.xml");
    server.handle("/r", [feed_url](const httplib::Request&, httplib::Response& response) {
      response.status = 301;
      response.set_redirect(feed_url, 301);
    });
    // An absolute link stays as it is: here it names the first server.
    const std::string absolute = server.url("/abs");
    target.serve("/deep/dir/feed.xml", rss_feed({{"item/1", std::nullopt, std::nullopt, text},
                                                 {"/top", std::nullopt, std::nullopt, text},
                                                 {absolute, std::nullopt, std::nullopt, text}}));
    server.start();
    if (&target != &server) there.start();
    Written written;

    ASSERT_EQ(first_pass({server.url("/r")}, written), 1u);

    const std::string item = target.url("/deep/dir/item/1"), top = target.url("/top");
    EXPECT_EQ(written.records.text(),
              joined({doc_line({.url = item, .text = text}), doc_line({.url = top, .text = text}),
                      doc_line({.url = absolute, .text = text}),
                      mark_line(cursor_of({{absolute, "", ""}, {top, "", ""}, {item, "", ""}}))}));
    EXPECT_EQ(written.messages.text(), "");
  }
}

// Escaped HTML in an item reads as HTML text, its named references decoded; the title is XML
// text and keeps the names XML does not know as they are written.
TEST(PollCycle, ItemHtmlDecodesHtmlNamesAndTheTitleKeepsItsOwn) {
  LoopbackServer server;
  const std::string link = server.url("/a");
  const std::string filler = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml",
               rss_feed({{link, "Caf&eacute; &copy; 2024", std::nullopt,
                          "&lt;p&gt;Milchstra&amp;szlig;e &amp;hellip; AT&amp;amp;T&amp;T "
                          "&amp;copy 2024&lt;/p&gt;&lt;p&gt;" +
                              filler + "&lt;/p&gt;"}}));
  server.start();
  Written written;

  ASSERT_EQ(first_pass({server.url("/feed.xml")}, written), 1u);

  const std::string title = "Caf&eacute; &copy; 2024";
  EXPECT_EQ(written.records.text(),
            joined({doc_line({.url = link,
                              .text = "Milchstra\u00dfe \u2026 AT&T&T &copy 2024\\n" + filler,
                              .title = title}),
                    mark_line(cursor_of({{link, "", title}}))}));
  EXPECT_EQ(written.messages.text(), "");
}

struct EndCase {
  const char* name;
  std::chrono::milliseconds ends_after;  // robots.txt is asked at 0, the feed at 1 s, pages after
  std::vector<std::string> asked;
  int docs;  // how many of the feed's doc records were written before the end
};

// The run ends (the host's reader has gone) during one of the pass's waits: the pass ends there,
// with no diagnostic, no skip record for the item at hand, no mark record and no further feed.
TEST(PollCycle, ARunThatEndsWritesAndAsksNothingMore) {
  const EndCase cases[] = {
      {"BeforeTheFeed", 500ms, {"/robots.txt"}, 0},
      {"BeforeTheSecondPage", 2500ms, {"/robots.txt", "/feed.xml", "/1"}, 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server;
    const std::string text = text_of_bytes(1500, "page ");
    server.serve("/feed.xml", rss_feed({{server.url("/1"), std::nullopt, std::nullopt, "short"},
                                        {server.url("/2"), std::nullopt, std::nullopt, "short"}}));
    server.serve("/1", html_page(text), "text/html");
    server.serve("/2", html_page(text), "text/html");
    server.start();
    FakeClock clock;
    clock.end_run_at(clock.now() + c.ends_after);
    driver::CorpusSettings settings{
        {server.url("/feed.xml"), server.url("/other.xml")}, std::nullopt, make_fetcher(clock)};
    driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
    Written written;

    driver::ShownItems shown;
    auto read = driver::run_pass(settings, seen, shown, written.output());

    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "Broken pipe");
    std::vector<std::string> docs;
    for (int i = 1; i <= c.docs; ++i)
      docs.push_back(
          doc_line({.url = server.url("/" + std::to_string(i)), .text = text, .from = "page"}));
    EXPECT_EQ(written.records.text(), joined(docs));
    EXPECT_EQ(written.messages.text(), "");
    EXPECT_EQ(server.paths(), c.asked);
  }
}

TEST(PollCycle, MarkThatCannotBeWrittenEndsThePass) {
  LoopbackServer server;
  server.start();
  FakeClock clock;
  driver::CorpusSettings settings{
      {server.url("/a.xml"), server.url("/b.xml")}, std::nullopt, make_fetcher(clock)};
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  MemoryStream messages;

  driver::ShownItems shown;
  auto read = driver::run_pass(settings, seen, shown, {full, messages.file()});
  std::fclose(full);

  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "No space left on device");
  // The second feed is not asked for once the first one's mark is lost.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/a.xml"}));
  EXPECT_EQ(messages.text(), "adapter-feed: " + server.url("/a.xml") + ": 404\n");
}

// Servers too slow for the whole-call limit fail their own feed alone; the good feed of the
// same pass gets all its records. The limit is shortened here; the program uses 30 s.
struct SlowCase {
  const char* name;
  void (*install)(RawServer&);
  const char* scheme = "http";
  const char* message = ": Operation timed out after ";  // how the failure begins, after the URL
};

const SlowCase slow_cases[] = {
    {"HeadThenSilence",
     [](RawServer& s) {
       s.handle("/feed.xml", [](const SeenRequest&, RawConnection& c) {
         c.send(http_head(200, "application/rss+xml", "Content-Length: 5000\r\n"));
         c.pause(90s);
       });
     }},
    {"SlowDrip",
     [](RawServer& s) {
       s.handle("/feed.xml", [](const SeenRequest&, RawConnection& c) {
         if (!c.send(http_head(200, "application/rss+xml", "Content-Length: 1000\r\n"))) return;
         std::string feed = rss_feed({});
         for (std::size_t i = 0; i < feed.size() && c.pause(100ms); ++i) {
           if (!c.send(feed.substr(i, 1))) return;
         }
       });
     }},
    // A TLS client sends no request head: the server reads its hello and never answers it.
    {"HandshakeThenSilence", [](RawServer&) {}, "https", ": Connection timed out after "},
};

void PrintTo(const SlowCase& c, std::ostream* out) {
  *out << c.name;
}

class SlowServer : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowServer, FailsOnlyItsOwnFeed) {
  RawServer hostile;
  GetParam().install(hostile);
  hostile.start();
  GoodFeed good;
  FakeClock clock;
  const std::string bad = std::string(GetParam().scheme) + "://" + hostile.host() + "/feed.xml";
  driver::CorpusSettings settings{{bad, good.url()}, std::nullopt, make_fetcher(clock)};
  settings.fetcher.set_time_limit(700ms);
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  Written written;

  driver::ShownItems shown;
  EXPECT_EQ(driver::run_pass(settings, seen, shown, written.output()), 1u);

  std::vector<std::string> lines = {mark_line("feed-1:")};
  for (const std::string& line : good.lines())
    lines.push_back(line);
  EXPECT_EQ(written.records.text(), joined(lines));
  const std::string messages = written.messages.text();
  EXPECT_TRUE(messages.starts_with("adapter-feed: " + bad + GetParam().message)) << messages;
  EXPECT_GT(hostile.connections(), 0u);  // the limit ends a call under way, not a refused one
  EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
  EXPECT_TRUE(messages.ends_with('\n')) << messages;
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowServer, testing::ValuesIn(slow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct IntervalCase {
  std::uint64_t seconds;
  std::vector<std::chrono::nanoseconds> sleeps;
};

// However long the interval, it is slept whole, in steps the clock can hold.
TEST(SleepBetweenPasses, SleepsTheWholeInterval) {
  constexpr std::chrono::nanoseconds day = 24h;
  const IntervalCase cases[] = {
      {30, {30s}},
      {300, {300s}},
      {86'400, {day}},
      {3 * 86'400 + 5, {day, day, day, 5s}},
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(c.seconds);
    FakeClock clock;
    const FakeClock::time_point start = clock.now();
    EXPECT_TRUE(driver::sleep_between_passes(c.seconds, clock.clock()));
    EXPECT_EQ(clock.sleeps(), c.sleeps);
    EXPECT_EQ(clock.now() - start, std::chrono::seconds(c.seconds));
  }
}

struct GoneCase {
  std::uint64_t seconds;
  std::chrono::nanoseconds gone_after;
  std::vector<std::chrono::nanoseconds> sleeps;
};

// A reader that goes during the sleep ends it then, with the error a record would have met; the
// rest of the interval is not slept.
TEST(SleepBetweenPasses, EndsWhenTheReaderGoes) {
  constexpr std::chrono::nanoseconds day = 24h;
  const GoneCase cases[] = {
      {900, 100s, {100s}},
      {900, 900s, {900s}},
      {900, 0s, {}},
      {3 * 86'400 + 5, day + 5s, {day, 5s}},
  };
  for (const GoneCase& c : cases) {
    SCOPED_TRACE(c.gone_after.count());
    FakeClock clock;
    const FakeClock::time_point start = clock.now();
    clock.end_run_at(start + c.gone_after);

    auto slept = driver::sleep_between_passes(c.seconds, clock.clock());

    ASSERT_FALSE(slept.has_value());
    EXPECT_EQ(slept.error(), "Broken pipe");
    EXPECT_EQ(clock.sleeps(), c.sleeps);
    EXPECT_EQ(clock.now() - start, c.gone_after);
  }
}

}  // namespace
}  // namespace testing_support
