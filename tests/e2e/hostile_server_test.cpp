// Servers that misbehave: each fails its own feed with one diagnostic line, the mark record
// follows, and a good feed on another server in the same run still gets all its records. Servers
// too slow for the whole-call limit are shown in tests/poll_cycle_test.cpp, with a shorter limit.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "driver/poll.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "fetch/policy.hpp"
#include "files.hpp"
#include "good_feed.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"
#include "robots/robots.hpp"

namespace testing_support {
namespace {

using fetch::body_limit;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A feed of one item on the hostile server itself.
std::string small_feed(const RawServer& server) {
  // The text is over the threshold, so the item would need no page of its own: the feed request is
  // the one that matters.
  return rss_feed(
      {{server.url("/item"), "Item", std::nullopt, text_of_bytes(driver::text_threshold + 100)}});
}

struct Scene {
  RawServer hostile;
  RawServer elsewhere;  // a listener that nothing may reach
  // Atomic because a server's handler stores it while the test's own thread reads it in the check.
  std::atomic<std::size_t> body_bytes{0};
};

struct Case {
  std::string name;
  // A plain function pointer, so the lambdas in the table capture nothing and reach the servers
  // through the Scene they are given.
  void (*install)(Scene&);
  // The whole text after "{feed url}: " when the adapter words it; curl's own descriptions are
  // only checked for being one line.
  std::optional<std::string> message = std::nullopt;
  // Looks at the servers once the run has ended; null when the output alone settles the case.
  void (*check)(const Scene&) = nullptr;
};

const Case cases[] = {
    {"BodyThatNeverEnds",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         const std::string chunk(65536, 'a');
         if (c.send(http_head(200, "application/rss+xml") + "<rss><channel><item><title>")) {
           // The loop is meant to end when send fails because the reader has gone. The bound of
           // 512 MiB stops the handler if the adapter never lets go, and the check then fails, as
           // the count is far over its limit.
           while (c.sent() < (512u << 20) && c.send(chunk)) {
           }
         }
         s.body_bytes = c.sent();
       });
     },
     "body is larger than " + std::to_string(body_limit) + " bytes",
     [](const Scene& s) {
       // The reader let go soon after the cap: what sat in socket buffers, not the stream.
       EXPECT_GT(s.body_bytes.load(), body_limit);
       EXPECT_LT(s.body_bytes.load(), body_limit + (64u << 20));
     }},
    {"EndlessHeaders",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         // The blank line that would end the headers is never sent, so no body begins and the body
         // limit cannot be what stops this response.
         if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n")) {
           const std::string lines = [] {
             std::string out;
             for (int i = 0; i < 1000; ++i)
               out += "X-Filler: " + std::string(50, 'f') + "\r\n";
             return out;
           }();
           while (c.sent() < (512u << 20) && c.send(lines)) {
           }
         }
         s.body_bytes = c.sent();
       });
     },
     std::nullopt, [](const Scene& s) { EXPECT_LT(s.body_bytes.load(), 64u << 20); }},
    {"EndlessInterimResponses",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         std::string interim;
         // Each interim response is complete in itself, and the final one never follows: a limit
         // on a single header block would not be enough to end the exchange.
         for (int i = 0; i < 1000; ++i)
           interim += "HTTP/1.1 100 Continue\r\nX-N: 1\r\n\r\n";
         while (c.sent() < (512u << 20) && c.send(interim)) {
         }
         s.body_bytes = c.sent();
       });
     },
     std::nullopt, [](const Scene& s) { EXPECT_LT(s.body_bytes.load(), 64u << 20); }},
    {"ResetMidBody",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         std::string feed = small_feed(s.hostile);
         c.send(http_head(200, "application/rss+xml", "Content-Length: 10000\r\n") +
                feed.substr(0, 600));
         // A reset can discard bytes the other side has not read yet. The pause lets the head and
         // the start of the body arrive first, so the failure falls within the body.
         c.pause(milliseconds(300));
         c.reset();
       });
     }},
    {"RedirectLoop",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [](const SeenRequest&, RawConnection& c) {
         // The target is the path just asked for, so only a limit on redirects ends the chain.
         c.send(http_response(302, "text/plain", "again", "Location: /feed.xml\r\n"));
       });
     },
     std::nullopt,
     [](const Scene& s) {
       // robots.txt, the feed, and five redirects followed: none beyond.
       EXPECT_EQ(s.hostile.paths(),
                 (std::vector<std::string>{"/robots.txt", "/feed.xml", "/feed.xml", "/feed.xml",
                                           "/feed.xml", "/feed.xml", "/feed.xml"}));
     }},
    {"RedirectToFtp",
     [](Scene& s) {
       // The address names a port that does listen, so an attempt to follow the redirect would be
       // counted as a connection instead of failing unseen.
       std::string to = "ftp://127.0.0.1:" + std::to_string(s.elsewhere.port()) + "/feed.xml";
       s.hostile.handle("/feed.xml", [to](const SeenRequest&, RawConnection& c) {
         c.send(http_response(302, "text/plain", "moved", "Location: " + to + "\r\n"));
       });
     },
     std::nullopt, [](const Scene& s) { EXPECT_EQ(s.elsewhere.connections(), 0u); }},
    {"RedirectToFile",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [](const SeenRequest&, RawConnection& c) {
         c.send(http_response(301, "text/plain", "moved", "Location: file:///etc/hostname\r\n"));
       });
     }},
    {"GzipNotAskedFor",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         // The body is left as it came, since no encoding was asked for. Gzip data starts with the
         // bytes 1F 8B, and 8B cannot begin a UTF-8 character, hence the message expected.
         c.send(http_response(200, "application/rss+xml", gzip_stored(small_feed(s.hostile)),
                              "Content-Encoding: gzip\r\n"));
       });
     },
     "body is not valid UTF-8",
     [](const Scene& s) {
       // The requests for robots.txt are looked at as well as those for the feed. Header names are
       // compared without regard to case, as HTTP treats them.
       for (const SeenRequest& r : s.hostile.requests()) {
         for (const auto& [name, value] : r.headers)
           EXPECT_NE(strcasecmp(name.c_str(), "Accept-Encoding"), 0) << r.path << ": " << value;
       }
     }},
    {"ContentLengthLongerThanBody",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         std::string feed = small_feed(s.hostile);
         // The feed itself arrives whole and would parse, but 9,900 declared bytes never come. The
         // item in it must not be sent.
         c.send(http_head(200, "application/rss+xml",
                          "Content-Length: " + std::to_string(feed.size() + 9900) + "\r\n") +
                feed);
       });
     }},
    {"ContentLengthShorterThanBody",
     [](Scene& s) {
       s.hostile.handle("/feed.xml", [&s](const SeenRequest&, RawConnection& c) {
         // The declared length ends before the first item does: what is read has no item.
         c.send(http_head(200, "application/rss+xml", "Content-Length: 60\r\n") +
                small_feed(s.hostile));
       });
     },
     "no items \u2014 is it a feed?"},
    {"EmptyResponse",
     [](Scene& s) { s.hostile.handle("/feed.xml", [](const SeenRequest&, RawConnection&) {}); }},
};

// Each case is a test of its own, so that the slow ones run beside the others.
void fails_only_its_own_feed(const Case& c) {
  // The handlers are installed before the servers start, so that no request can find one missing.
  // The bad feed is named first in the configuration, which shows that its failure does not stop
  // the one after it.
  Scene scene;
  c.install(scene);
  scene.hostile.start();
  scene.elsewhere.start();

  GoodFeed good;

  const std::string bad = scene.hostile.url("/feed.xml");
  TempFile config(config_text({bad, good.url()}));
  RunResult run = run_adapter(adapter_args(config.path()));

  // The failed feed has no item to record, so its mark carries a cursor of the bare prefix. The
  // good feed's records come next, and the run ends with done and status 0 because one feed could
  // be read.
  std::vector<std::string> lines = {hello_line, mark_line("feed-1:")};
  for (const std::string& line : good.lines())
    lines.push_back(line);
  lines.push_back(done_line);
  EXPECT_EQ(run.out, joined(lines));
  const std::string prefix = "adapter-feed: " + bad + ": ";
  EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.ends_with('\n')) << run.err;
  if (c.message) {
    EXPECT_EQ(run.err, prefix + *c.message + "\n");
  } else {
    // One more than the prefix allows for the line break, so at least one character of description
    // must be there.
    EXPECT_GT(run.err.size(), prefix.size() + 1) << "no description after the URL";
  }
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.signal, 0);
  if (c.check) c.check(scene);
}

// Body is a template argument, so each table gets a test class of its own that calls its function
// directly. The case is kept by reference: the table must outlive the tests, as one at namespace
// scope does.
template <class C, void (*Body)(const C&)>
class CaseTest : public ::testing::Test {
 public:
  explicit CaseTest(const C& c) : case_(c) {}
  void TestBody() override { Body(case_); }

 private:
  const C& case_;
};

template <class C, void (*Body)(const C&), std::size_t N>
bool register_cases(const char* suite, const C (&table)[N]) {
  // The factory runs later, when the test does. Its capture refers to the table's element, not to
  // something of this loop, so it is still valid then.
  for (const C& c : table) {
    ::testing::RegisterTest(suite, c.name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [&c]() -> ::testing::Test* { return new CaseTest<C, Body>(c); });
  }
  // The value means nothing in itself: it lets a constant at namespace scope be initialised by
  // this call, which registers the tests before main runs them.
  return true;
}

// Must stay below the table: within one source file such objects are initialised in order of
// definition, and the names are read here.
const bool hostile_registered =
    register_cases<Case, fails_only_its_own_feed>("HostileServerFailsOnlyItsOwnFeed", cases);

TEST(HostileServer, AnOnlyFeedThatFailsEndsTheRun) {
  RawServer hostile;
  hostile.handle("/feed.xml", [](const SeenRequest&, RawConnection&) {});
  hostile.start();
  TempFile config(config_text({hostile.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The mark is written even so, but no done record follows: with no feed read, the run ends as a
  // failure with status 1.
  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:")}));
  const std::string prefix = "adapter-feed: " + hostile.url("/feed.xml") + ": ";
  ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
  EXPECT_TRUE(run.err.ends_with("\nadapter-feed: not one of 1 feeds could be read\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  EXPECT_EQ(run.status, 1);
}

// robots.txt of rules up to that many bytes, the rule that matters first or last.
std::string robots_of_bytes(std::size_t bytes, bool rule_first) {
  const std::string rule = "Disallow: /private\n";
  std::string out = "User-agent: *\n" + std::string(rule_first ? rule : "");
  // A filler line is well under 64 bytes, so stopping this early always leaves room for the
  // comment line and, where it comes last, the rule.
  for (int n = 0; out.size() + 64 + rule.size() < bytes; ++n)
    out += "Disallow: /x/" + std::to_string(n) + "/*.pdf$\n";
  // The 2 stands for the comment sign and the line break. For 512,000 bytes with the rule last and
  // 511,930 written so far, 512,000 - 511,930 - 19 - 2 gives 49 letters: a line of 51 bytes, and
  // the rule's 19 complete the length.
  out += "#" + std::string(bytes - out.size() - (rule_first ? 0 : rule.size()) - 2, 'p') + "\n";
  return rule_first ? out : out + rule;
}

struct RobotsCase {
  std::string name;
  std::size_t bytes;
  bool rule_first;
  bool obeyed;  // the rule holds within the first 512,000 bytes of a body the fetch takes
};

void is_read_as_far_as_the_limit(const RobotsCase& c) {
  RawServer hostile;
  const std::string robots = robots_of_bytes(c.bytes, c.rule_first);
  // The cases differ by single bytes around the limits, so a wrong length would test something
  // else.
  ASSERT_EQ(robots.size(), c.bytes);
  const std::string open = hostile.url("/open/1"), closed = hostile.url("/private/2");
  const std::string text_open = text_of_bytes(driver::text_threshold + 100, "open "),
                    text_closed = text_of_bytes(driver::text_threshold + 100, "closed ");
  hostile.handle("/robots.txt", [&robots](const SeenRequest&, RawConnection& conn) {
    conn.send(http_response(200, "text/plain", robots));
  });
  const std::string feed = rss_feed({{open, std::nullopt, std::nullopt, text_open},
                                     {closed, std::nullopt, std::nullopt, text_closed}});
  hostile.handle("/feed.xml", [&feed](const SeenRequest&, RawConnection& conn) {
    conn.send(http_response(200, "application/rss+xml", feed));
  });
  hostile.start();
  LoopbackServer good;
  const std::string a = good.url("/a"),
                    text_a = text_of_bytes(driver::text_threshold + 100, "alpha ");
  good.serve("/feed.xml", rss_feed({{a, std::nullopt, std::nullopt, text_a}}));
  good.start();
  TempFile config(config_text({hostile.url("/feed.xml"), good.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The feed carries the text of both items, so the second is sent in full unless the rule is
  // obeyed, and then a skip record takes its place.
  const std::string second =
      c.obeyed ? skip_line(closed, hostile.host() + "/robots.txt asks that /private/2 not be read")
               : doc_line({.url = closed, .text = text_closed});
  // The marks are the same in either case, as a skipped item enters the cursor too. The second
  // mark adds the other server's item in front of the first two: one cursor serves all the feeds
  // of the run.
  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = open, .text = text_open}), second,
                             mark_line(cursor_of({{closed, "", ""}, {open, "", ""}})),
                             doc_line({.url = a, .text = text_a}),
                             mark_line(cursor_of({{a, "", ""}, {closed, "", ""}, {open, "", ""}})),
                             done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // No item page is fetched, even where the rule is not obeyed, because the feed's text is long
  // enough.
  EXPECT_EQ(hostile.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

// At 512,001 bytes only the line break of the last rule lies past the read limit, and the rule is
// still not obeyed: a line cut short does not count. One byte over the body limit the whole body
// is refused, so even a rule at its start has no effect and both items are sent.
const RobotsCase robots_cases[] = {
    {"RuleEndingAtTheReadLimit", robots::robots_read_limit, false, true},
    {"RuleEndingOneBytePastTheReadLimit", 512'001, false, false},
    {"RuleLastAtTheBodyLimit", body_limit, false, false},
    {"RuleFirstAtTheBodyLimit", body_limit, true, true},
    {"RuleFirstOneByteOverTheBodyLimit", body_limit + 1, true, false},
};
const bool robots_registered = register_cases<RobotsCase, is_read_as_far_as_the_limit>(
    "HugeRobotsIsReadAsFarAsTheReadLimit", robots_cases);

}  // namespace
}  // namespace testing_support
