#include "fetch/fetcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_clock.hpp"
#include "fetch/policy.hpp"
#include "fetch/user_agent.hpp"
#include "fetcher_fixture.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"
#include "robots/robots.hpp"

namespace {

using namespace std::chrono_literals;
using fetch::Fetcher;
constexpr std::chrono::nanoseconds pause = fetch::shortest_pause;
using testing_support::feed_error;
using testing_support::fetch_error;
using testing_support::kAgent;
using testing_support::LoopbackServer;
using testing_support::make_fetcher;

// The numbers as documented; every other test names them.
TEST(Fetcher, PolicyIsTheDocumentedOne) {
  EXPECT_EQ(fetch::shortest_pause, 1s);
  EXPECT_EQ(fetch::call_time_limit, 30s);
  EXPECT_EQ(fetch::most_redirects, 5);
  EXPECT_EQ(fetch::body_limit, 4'194'304u);
  EXPECT_EQ(fetch::longest_url, 8192u);
  EXPECT_EQ(fetch::shown_of_a_long_url, 256u);
  EXPECT_EQ(fetch::robots_memory, 32u << 20);
  EXPECT_EQ(fetch::robots_lifetime, 24h);
}

TEST(Fetcher, CreateAppliesTheUserAgentRule) {
  LoopbackServer server;
  server.serve("/robots.txt",
               "User-agent: otherbot\nDisallow: /\n\nUser-agent: testbot\nDisallow: /x\n",
               "text/plain");
  server.start();
  auto refused = Fetcher::create("  Test+Bot/1.0 (+https://example.org/bot) ");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            fetch::check_user_agent("Test+Bot/1.0 (+https://example.org/bot)").error());
  refused = Fetcher::create("TestBot/1.0");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), fetch::check_user_agent("TestBot/1.0").error());

  auto made = Fetcher::create("\tTestBot/1.0 (+https://example.org/bot)  ");
  ASSERT_TRUE(made.has_value());
  // The rules it follows are those of the group for "testbot" alone.
  EXPECT_TRUE(made->may(server.url("/y")).has_value());
  auto may = made->may(server.url("/x"));
  ASSERT_FALSE(may.has_value());
  EXPECT_EQ(may.error(), server.host() + "/robots.txt asks that /x not be read");
}

struct RefusalCase {
  std::string url;
  std::string message;
};

// None of these reaches the network.
TEST(Fetcher, RefusesWhatIsNotAWebUrl) {
  const RefusalCase cases[] = {
      {"example.org/feed", "example.org/feed is not a URL"},
      {"", " is not a URL"},
      {"http:///feed", "http:///feed is not a URL"},
      {"http://user@/feed", "http://***@/feed is not a URL"},
      {"http://user:secret@", "http://***@ is not a URL"},
      {"file:///etc/passwd", "file:///etc/passwd is not a URL"},
      {"FTP://example.org/feed", "ftp is not a scheme this fetches"},
      {"file://localhost/etc/passwd", "file is not a scheme this fetches"},
      {"://example.org/feed", " is not a scheme this fetches"},
      {"gopher://user:secret@example.org/", "gopher is not a scheme this fetches"},
  };
  Fetcher fetcher = make_fetcher();
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.url);
    auto may = fetcher.may(c.url);
    ASSERT_FALSE(may.has_value());
    EXPECT_EQ(may.error(), c.message);
    EXPECT_EQ(fetch_error(fetcher, c.url, fetch::accepts_feed), c.message);
  }
}

// A URL of that many bytes: the start, then as many `fill` as it takes.
std::string url_of_bytes(std::string start, std::size_t bytes, char fill = 'a') {
  start.resize(bytes, fill);
  return start;
}

// Refused before robots.txt and before any request, with a message that shows only its start.
TEST(Fetcher, RefusesAUrlLongerThanTheLongest) {
  LoopbackServer server;
  server.start();
  const std::string base = server.url("/");
  const std::string e_acute = "\xC3\xA9";
  const std::size_t longest = fetch::longest_url, shown = fetch::shown_of_a_long_url;
  const std::string long_word = url_of_bytes(base, shown - 1) + e_acute;
  struct LongCase {
    std::string url;
    std::string shown;
  };
  const LongCase cases[] = {
      {url_of_bytes(base, longest + 1), url_of_bytes(base, shown)},
      {url_of_bytes(base, 1 << 20), url_of_bytes(base, shown)},
      {url_of_bytes("http://user:secret@" + server.host() + "/", longest + 1),
       url_of_bytes("http://***@" + server.host() + "/", shown)},
      // The cut does not split a character: é would end one byte past it.
      {url_of_bytes(long_word, longest + 1), url_of_bytes(base, shown - 1)},
      {url_of_bytes(long_word.substr(0, shown - 2) + e_acute, longest + 1),
       url_of_bytes(base, shown - 2) + e_acute},
      {url_of_bytes("not a URL ", longest + 800, 'x'), url_of_bytes("not a URL ", shown, 'x')},
  };
  Fetcher fetcher = make_fetcher();
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.url.size());
    const std::string message =
        c.shown + "\xE2\x80\xA6 is longer than " + std::to_string(longest) + " bytes";
    auto may = fetcher.may(c.url);
    ASSERT_FALSE(may.has_value());
    EXPECT_EQ(may.error(), message);
    EXPECT_EQ(fetch_error(fetcher, c.url, fetch::accepts_page), message);
  }
  EXPECT_TRUE(server.paths().empty());

  // The longest is still a URL.
  EXPECT_TRUE(fetcher.may(url_of_bytes(base, longest)).has_value());
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/robots.txt"});
}

// What `may` allowed is fetched as it is, without being judged again.
TEST(Fetcher, FetchesWhatMayAllowed) {
  LoopbackServer server;
  server.serve("/robots.txt", "User-agent: *\nDisallow: /x\n", "text/plain");
  server.serve("/page", "<p>x</p>", "text/html");
  server.start();
  Fetcher fetcher = make_fetcher();
  const std::string url = server.url("/page");
  auto allowed = fetcher.may(url);
  ASSERT_TRUE(allowed.has_value());
  EXPECT_EQ(allowed->url, url);
  EXPECT_EQ(allowed->host, server.host());
  auto got = fetcher.fetch(*allowed, fetch::accepts_page);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->body, "<p>x</p>");
  got = fetcher.fetch(*allowed, fetch::accepts_feed);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), url + ": text/html is not what was asked for");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/page", "/page"}));
}

TEST(FetcherRobots, RefusesWhatRobotsForbids) {
  LoopbackServer server;
  server.serve("/robots.txt", "User-agent: testbot\nDisallow: /private\n", "text/plain");
  server.serve("/private/feed", "<rss/>");
  server.serve("/open", "<rss/>");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string refusal = server.host() + "/robots.txt asks that /private/feed?x=1 not be read";
  EXPECT_EQ(fetch_error(fetcher, server.url("/private/feed?x=1#top"), fetch::accepts_feed),
            refusal);
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/robots.txt"});
  EXPECT_EQ(fetch_error(fetcher, server.url("/open"), fetch::accepts_feed), "fetched: <rss/>");

  // The rules first learned serve the host under the other scheme too, without asking again.
  std::string https = "https://" + server.host();
  auto may = fetcher.may(https + "/private/feed?x=1");
  ASSERT_FALSE(may.has_value());
  EXPECT_EQ(may.error(), refusal);
  EXPECT_TRUE(fetcher.may(https + "/open").has_value());
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/open"}));
}

TEST(FetcherRobots, FollowsARedirectedRobotsTxt) {
  LoopbackServer server;
  server.handle("/robots.txt", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/rules.txt");
  });
  server.serve("/rules.txt", "User-agent: *\nDisallow: /x\n", "text/plain");
  server.start();
  Fetcher fetcher = make_fetcher();
  auto may = fetcher.may(server.url("/x"));
  ASSERT_FALSE(may.has_value());
  EXPECT_EQ(may.error(), server.host() + "/robots.txt asks that /x not be read");
}

enum class RobotsFault { not_found, unavailable, html_page, not_text, time_out };

std::string fault_name(RobotsFault fault) {
  switch (fault) {
    case RobotsFault::not_found:
      return "not_found";
    case RobotsFault::unavailable:
      return "unavailable";
    case RobotsFault::html_page:
      return "html_page";
    case RobotsFault::not_text:
      return "not_text";
    case RobotsFault::time_out:
      return "time_out";
  }
  return "unknown";
}

void PrintTo(RobotsFault fault, std::ostream* out) {
  *out << fault_name(fault);
}

class FetcherRobotsFault : public testing::TestWithParam<RobotsFault> {};

// However robots.txt fails, the host is open to everything and robots.txt is not asked again.
TEST_P(FetcherRobotsFault, LeavesTheHostOpen) {
  RobotsFault fault = GetParam();
  const std::string forbid_all = "User-agent: *\nDisallow: /\n";
  LoopbackServer server;
  server.handle("/robots.txt", [&](const httplib::Request&, httplib::Response& response) {
    switch (fault) {
      case RobotsFault::not_found:
        response.status = 404;
        response.set_content(forbid_all, "text/plain");
        break;
      case RobotsFault::unavailable:
        response.status = 503;
        response.set_content(forbid_all, "text/plain");
        break;
      case RobotsFault::html_page:  // a soft error page holds no rules
        response.set_content("<html><body><h1>Not found</h1></body></html>", "text/html");
        break;
      case RobotsFault::not_text:
        response.set_content(forbid_all, "application/octet-stream");
        break;
      case RobotsFault::time_out:
        std::this_thread::sleep_for(1500ms);
        response.set_content(forbid_all, "text/plain");
        break;
    }
  });
  server.serve("/a", "<rss/>");
  server.serve("/b", "<rss/>");
  server.start();
  Fetcher fetcher = make_fetcher();
  fetcher.set_time_limit(500ms);
  EXPECT_EQ(fetch_error(fetcher, server.url("/a"), fetch::accepts_feed), "fetched: <rss/>");
  EXPECT_EQ(fetch_error(fetcher, server.url("/b"), fetch::accepts_feed), "fetched: <rss/>");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b"}));
}

INSTANTIATE_TEST_SUITE_P(Faults, FetcherRobotsFault,
                         testing::Values(RobotsFault::not_found, RobotsFault::unavailable,
                                         RobotsFault::html_page, RobotsFault::not_text,
                                         RobotsFault::time_out),
                         [](const testing::TestParamInfo<RobotsFault>& info) {
                           return fault_name(info.param);
                         });

// The time from the end of one request (the server's handler returning) to the next one's start.
std::vector<std::chrono::steady_clock::duration> pauses(const LoopbackServer& server) {
  std::vector<testing_support::SeenRequest> seen = server.requests();
  std::vector<std::chrono::steady_clock::duration> out;
  for (std::size_t i = 1; i < seen.size(); ++i)
    out.push_back(seen[i].started - seen[i - 1].handled);
  return out;
}

// A failed request paces its host like any other.
TEST(FetcherPacing, WaitsASecondBetweenRequests) {
  LoopbackServer server;
  server.serve("/b", "<rss/>");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/a");
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed), url + ": 404");
  EXPECT_EQ(fetch_error(fetcher, server.url("/b"), fetch::accepts_feed), "fetched: <rss/>");
  ASSERT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b"}));
  for (auto pause : pauses(server))
    EXPECT_GE(pause, fetch::shortest_pause);
}

// A host whose robots.txt asks for that Crawl-delay, serving /a and /b.
void serve_with_crawl_delay(LoopbackServer& server, int seconds) {
  server.serve("/robots.txt", "User-agent: *\nCrawl-delay: " + std::to_string(seconds) + "\n",
               "text/plain");
  server.serve("/a", "<rss/>");
  server.serve("/b", "<rss/>");
  server.start();
}

// On a clock of the test's own, the waits are exact and take no time.
TEST(FetcherPacing, WaitsForTheCrawlDelay) {
  LoopbackServer server;
  serve_with_crawl_delay(server, 5);
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  EXPECT_EQ(fetch_error(fetcher, server.url("/a"), fetch::accepts_feed), "fetched: <rss/>");
  EXPECT_EQ(fetch_error(fetcher, server.url("/b"), fetch::accepts_feed), "fetched: <rss/>");
  ASSERT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b"}));
  // robots.txt was read before its delay was known.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{pause, 5s}));
}

// Each host has its own pace, and a request made after its pause has passed does not wait.
TEST(FetcherPacing, KeepsTheTimeOfEachHost) {
  LoopbackServer one, two;
  for (LoopbackServer* server : {&one, &two}) {
    server->serve("/a", "<rss/>");
    server->serve("/b", "<rss/>");
    server->start();
  }
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  for (const std::string& url : {one.url("/a"), two.url("/a"), one.url("/b"), two.url("/b")})
    EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed), "fetched: <rss/>") << url;
  // one: robots.txt, a after 1 s; two: the same; one's b is due by then, two's b 1 s after a.
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{pause, pause, pause}));
  EXPECT_EQ(one.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b"}));
  EXPECT_EQ(two.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b"}));
}

void serve_redirect(LoopbackServer& server, const std::string& path, std::string to) {
  server.handle(path, [to](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(to);
  });
}

// The URL of a path on the server under another spelling of its address.
std::string spelled(const LoopbackServer& server, const std::string& address,
                    std::string_view path) {
  return "http://" + address + ":" + std::to_string(server.port()) + std::string(path);
}

struct PacedStep {
  std::string url;
  std::vector<std::chrono::nanoseconds> sleeps;  // the waits the fetch makes
  const char* why;
};

// Fetches the step's URL, expecting `result`, and checks the waits it made on the clock.
void take_step(Fetcher& fetcher, const testing_support::FakeClock& clock, const PacedStep& step,
               const std::string& result) {
  SCOPED_TRACE(step.url);
  std::size_t before = clock.sleeps().size();
  EXPECT_EQ(fetch_error(fetcher, step.url, fetch::accepts_feed), result);
  std::vector<std::chrono::nanoseconds> sleeps = clock.sleeps();
  sleeps.erase(sleeps.begin(), sleeps.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(sleeps, step.sleeps) << step.why;
}

// Every name of one server waits for the server's address and port, whatever the name, on each
// hop of a redirect too; the Crawl-delay stays with the host that asked for it, and another port
// is another address.
TEST(FetcherPacing, PacesEachAddressWhateverNameLeadsThere) {
  LoopbackServer one, two;
  for (LoopbackServer* server : {&one, &two}) {
    server->serve("/robots.txt", "User-agent: *\nCrawl-delay: 3\n", "text/plain");
    server->serve("/a", "<rss/>");
    server->serve("/b", "<rss/>");
    server->start();
  }
  serve_redirect(one, "/moved", spelled(one, "0x7f000001", "/a"));
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  const PacedStep steps[] = {
      {one.url("/a"), {pause}, "robots.txt, then the host's pause"},
      {one.url("/b"), {3s}, "the host's Crawl-delay"},
      {spelled(one, "127.1", "/a"),
       {pause, pause},
       "robots.txt waits for the address, not the delay"},
      {spelled(one, "127.1", "/moved"),
       {3s, pause},
       "the host's delay, then the address for hop 2"},
      {spelled(one, "[::ffff:127.0.0.1]", "/a"),
       {pause, pause},
       "a mapped address is its IPv4 one"},
      {two.url("/a"), {pause}, "another port: robots.txt at once"},
  };
  for (const PacedStep& step : steps)
    take_step(fetcher, clock, step, "fetched: <rss/>");
  EXPECT_EQ(one.paths(), (std::vector<std::string>{"/robots.txt", "/a", "/b", "/robots.txt", "/a",
                                                   "/moved", "/a", "/robots.txt", "/a"}));
  EXPECT_EQ(two.paths(), (std::vector<std::string>{"/robots.txt", "/a"}));
}

// Through a proxy every connection goes to the proxy, and only a literal address in a URL tells
// where its request goes: spellings of one address share its pause, names share nothing.
TEST(FetcherPacing, ThroughAProxyPacesLiteralAddressesOnly) {
  testing_support::RawServer proxy;  // answers 404 to everything
  proxy.start();
  setenv("http_proxy", proxy.url("/").c_str(), 1);
  setenv("no_proxy", "", 1);
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  unsetenv("http_proxy");
  unsetenv("no_proxy");
  const PacedStep steps[] = {
      {"http://a.example/feed", {pause}, "robots.txt, then the host's pause"},
      {"http://b.example/feed", {pause}, "another name: robots.txt at once"},
      {"http://127.0.0.1:8/feed", {pause}, "an address: robots.txt at once"},
      {"http://127.1:8/feed", {pause, pause}, "the same address: robots.txt waits"},
      {"http://127.0.0.1:9/feed", {pause}, "another port: robots.txt at once"},
  };
  for (const PacedStep& step : steps)
    take_step(fetcher, clock, step, step.url + ": 404");
  EXPECT_EQ(proxy.paths().size(), 10u);
}

// Waiting for an address's turn is part of the call: the time limit counts it, as it counts
// everything from resolving the name to the end of the body.
TEST(FetcherPacing, WaitsForTheAddressWithinTheTimeLimit) {
  LoopbackServer server;
  server.serve("/a", "<rss/>");
  serve_redirect(server, "/moved", spelled(server, "127.1", "/slow"));
  server.handle("/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(400ms);
    response.set_content("<rss/>", "text/xml");
  });
  server.start();
  Fetcher fetcher = make_fetcher();
  fetcher.set_time_limit(700ms);
  EXPECT_EQ(fetch_error(fetcher, server.url("/a"), fetch::accepts_feed), "fetched: <rss/>");
  // The redirect's hop, under another name of the address, waits a second for its turn: with
  // the slow answer after it, the call passes its limit.
  const std::string url = spelled(server, "0x7f000001", "/moved");
  const std::string message = fetch_error(fetcher, url, fetch::accepts_feed);
  EXPECT_TRUE(message.starts_with(url + ": Operation timed out after ")) << message;
}

// The run ends during the wait for a host's turn, here its Crawl-delay: the fetch ends then, and
// from then on every call fails at once with why, asking nothing.
TEST(FetcherEnd, EndsInTheWaitForTheHostsTurnAndAsksNothingMore) {
  LoopbackServer server;
  serve_with_crawl_delay(server, 50);
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  EXPECT_EQ(fetch_error(fetcher, server.url("/a"), fetch::accepts_feed), "fetched: <rss/>");
  clock.end_run_at(clock.now() + pause);
  EXPECT_FALSE(fetcher.ended());

  EXPECT_EQ(fetch_error(fetcher, server.url("/b"), fetch::accepts_feed), "Broken pipe");
  EXPECT_EQ(fetcher.ended(), "Broken pipe");
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{pause, pause}));
  // A host not yet known asks no robots.txt either.
  LoopbackServer other;
  other.start();
  EXPECT_EQ(feed_error(fetcher, other.url("/feed")), "Broken pipe");
  EXPECT_EQ(fetcher.may(server.url("/b")).error(), "Broken pipe");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/a"}));
  EXPECT_TRUE(other.paths().empty());
}

// A robots.txt of that many distinct rules, and what a host keeps of it.
std::string many_rules(std::string_view prefix, int count, std::string_view more = {}) {
  std::string out = "User-agent: *\n" + std::string(more);
  for (int i = 0; i < count; ++i)
    out += "Disallow: /" + std::string(prefix) + "/" + std::to_string(i) + "\n";
  return out;
}

// With room for the rules of three hosts, the largest rule set (a's) goes when a third host learns
// its own, and a learns it again, in its turn, when next judged; among rule sets of one size, the
// host judged longest ago gives its up.
TEST(FetcherRobots, DropsTheLargestRulesFirstAndLearnsThemAgainInTheirTurn) {
  LoopbackServer a, b, c;
  a.serve("/robots.txt", many_rules("private", 500, "Crawl-delay: 5\n"), "text/plain");
  b.serve("/robots.txt", many_rules("b", 500), "text/plain");
  c.serve("/robots.txt", many_rules("c", 500), "text/plain");
  a.serve("/page", "<p>a</p>", "text/html");
  for (LoopbackServer* server : {&a, &b, &c})
    server->start();
  std::size_t one_host = robots::parse_robots(many_rules("b", 500), "testbot").rules.kept_bytes();
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  fetcher.set_robots_memory(one_host * 3);

  EXPECT_EQ(fetch_error(fetcher, a.url("/page"), fetch::accepts_page), "fetched: <p>a</p>");
  EXPECT_TRUE(fetcher.may(b.url("/x")).has_value());
  EXPECT_TRUE(fetcher.may(c.url("/x")).has_value());  // a drops its rules
  EXPECT_TRUE(fetcher.may(b.url("/y")).has_value());  // b is judged after c now
  // a asks again, no earlier than its Crawl-delay allows, and c drops its rules.
  auto may = fetcher.may(a.url("/private/1"));
  ASSERT_FALSE(may.has_value());
  EXPECT_EQ(may.error(), a.host() + "/robots.txt asks that /private/1 not be read");
  EXPECT_TRUE(fetcher.may(b.url("/z")).has_value());
  EXPECT_TRUE(fetcher.may(c.url("/z")).has_value());  // a drops its rules again

  EXPECT_EQ(a.paths(), (std::vector<std::string>{"/robots.txt", "/page", "/robots.txt"}));
  EXPECT_EQ(b.paths(), std::vector<std::string>{"/robots.txt"});
  EXPECT_EQ(c.paths(), (std::vector<std::string>{"/robots.txt", "/robots.txt"}));
  EXPECT_EQ(clock.sleeps(), (std::vector<std::chrono::nanoseconds>{pause, 5s}));
}

// A publisher's large robots.txt files push out each other, not a small one: a host with a tiny
// file, judged once in each pass among hosts with large ones, asks for it once in the run.
TEST(FetcherRobots, KeepsASmallRuleSetAmongLargeOnes) {
  LoopbackServer tiny;
  tiny.serve("/robots.txt", "User-agent: *\nDisallow: /private\n", "text/plain");
  tiny.start();
  std::vector<std::unique_ptr<LoopbackServer>> large;
  for (int i = 0; i < 4; ++i) {
    large.push_back(std::make_unique<LoopbackServer>());
    large.back()->serve("/robots.txt", many_rules("large", 500), "text/plain");
    large.back()->start();
  }
  std::size_t one_host =
      robots::parse_robots(many_rules("large", 500), "testbot").rules.kept_bytes();
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  fetcher.set_robots_memory(one_host * 5 / 2);

  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(fetcher.may(tiny.url("/private/x")).has_value());
    for (const auto& server : large)
      EXPECT_TRUE(fetcher.may(server->url("/x")).has_value());
  }
  EXPECT_EQ(tiny.paths(), std::vector<std::string>{"/robots.txt"});
}

// A copy of robots.txt serves 24 hours: the first judgement after that asks again. A copy that
// could not be fetched leaves the host open for the next 24 hours.
TEST(FetcherRobots, AsksAgainForACopyADayOld) {
  LoopbackServer server;
  std::atomic<int> asked{0};
  server.handle("/robots.txt", [&asked](const httplib::Request&, httplib::Response& response) {
    switch (++asked) {
      case 1:
        response.set_content("User-agent: *\nDisallow: /x\n", "text/plain");
        break;
      case 2:
        response.status = 503;
        break;
      default:
        response.set_content("User-agent: *\nDisallow: /\n", "text/plain");
    }
  });
  server.start();
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  const std::string refused = server.host() + "/robots.txt asks that /x not be read";
  auto judged = [&] {
    auto may = fetcher.may(server.url("/x"));
    return may ? std::string("allowed") : may.error();
  };

  EXPECT_EQ(judged(), refused);
  clock.advance(fetch::robots_lifetime - 1ns);
  EXPECT_EQ(judged(), refused);
  EXPECT_EQ(asked.load(), 1);
  clock.advance(1ns);
  EXPECT_EQ(judged(), "allowed");  // the 503
  EXPECT_EQ(asked.load(), 2);
  clock.advance(fetch::robots_lifetime - 1ns);
  EXPECT_EQ(judged(), "allowed");
  clock.advance(1ns);
  EXPECT_EQ(judged(), refused);
  EXPECT_EQ(asked.load(), 3);
}

// Here 127.0.0.2 stands for a public address, as in the test build of the program; the rest of
// 127.0.0.0/8 is local.

// Whatever spelling or path leads there, a public feed's requests never connect inside.
TEST(FetcherAddressRule, PublicFeedReachesNothingLocal) {
  testing_support::RawServer inside;
  inside.start();
  const std::string port = std::to_string(inside.port());
  LoopbackServer outside("127.0.0.2");
  outside.serve("/feed", "<rss/>");
  outside.serve("/article", "<p>Public</p>", "text/html");
  serve_redirect(outside, "/moved", inside.url("/admin?action=delete"));
  outside.start();
  Fetcher fetcher = make_fetcher();
  ASSERT_EQ(feed_error(fetcher, outside.url("/feed")), "fetched: <rss/>");

  const RefusalCase cases[] = {
      {inside.url("/secret"), inside.url("/secret") + ": 127.0.0.1 is a local address"},
      {"http://localhost:" + port + "/secret",
       "http://localhost:" + port + "/secret: 127.0.0.1 is a local address"},
      {"http://0x7f000001:" + port + "/",
       "http://0x7f000001:" + port + "/: 127.0.0.1 is a local address"},
      {"http://127.1:" + port + "/", "http://127.1:" + port + "/: 127.0.0.1 is a local address"},
      {"http://[::1]:" + port + "/", "http://[::1]:" + port + "/: ::1 is a local address"},
      {"http://[::ffff:127.0.0.1]:" + port + "/",
       "http://[::ffff:127.0.0.1]:" + port + "/: ::ffff:127.0.0.1 is a local address"},
      {"http://user:secret@127.0.0.1:" + port + "/",
       "http://***@127.0.0.1:" + port + "/: 127.0.0.1 is a local address"},
      {outside.url("/moved"), outside.url("/moved") + ": 127.0.0.1 is a local address"},
      {outside.url("/article"), "fetched: <p>Public</p>"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(fetch_error(fetcher, c.url, fetch::accepts_page), c.message);
  }
  EXPECT_EQ(inside.connections(), 0u);
  EXPECT_EQ(outside.paths(),
            (std::vector<std::string>{"/robots.txt", "/feed", "/moved", "/article"}));
}

// A feed inside may link inside, directly or through a redirect; a connection kept from it then
// serves no public feed.
TEST(FetcherAddressRule, LocalFeedReachesLocalPages) {
  LoopbackServer inside;
  inside.serve("/feed", "<rss/>");
  inside.serve("/page", "<p>Inside</p>", "text/html");
  inside.start();
  LoopbackServer outside("127.0.0.2");
  outside.serve("/feed", "<rss/>");
  serve_redirect(outside, "/moved", inside.url("/page"));
  outside.start();
  Fetcher fetcher = make_fetcher();

  ASSERT_EQ(feed_error(fetcher, inside.url("/feed")), "fetched: <rss/>");
  EXPECT_EQ(fetch_error(fetcher, inside.url("/page"), fetch::accepts_page),
            "fetched: <p>Inside</p>");
  EXPECT_EQ(fetch_error(fetcher, outside.url("/moved"), fetch::accepts_page),
            "fetched: <p>Inside</p>");

  ASSERT_EQ(feed_error(fetcher, outside.url("/feed")), "fetched: <rss/>");
  EXPECT_EQ(fetch_error(fetcher, inside.url("/page"), fetch::accepts_page),
            inside.url("/page") + ": 127.0.0.1 is a local address");
  EXPECT_EQ(inside.paths(), (std::vector<std::string>{"/robots.txt", "/feed", "/page", "/page"}));
}

// The feed's own redirects are judged by where its first request went.
TEST(FetcherAddressRule, FeedRedirectedInsideIsRefused) {
  testing_support::RawServer inside;
  inside.start();
  LoopbackServer outside("127.0.0.2");
  serve_redirect(outside, "/feed", inside.url("/feed"));
  outside.start();
  Fetcher fetcher = make_fetcher();
  EXPECT_EQ(feed_error(fetcher, outside.url("/feed")),
            outside.url("/feed") + ": 127.0.0.1 is a local address");
  EXPECT_EQ(inside.connections(), 0u);
}

// robots.txt redirected inside is no answer: the host stays open and is asked again next time,
// and the request that did go out still paces the host.
TEST(FetcherAddressRule, RobotsTxtRedirectedInsideIsNotLearned) {
  testing_support::RawServer inside;
  inside.handle(
      "/robots.txt", [](const testing_support::SeenRequest&, testing_support::RawConnection& c) {
        c.send(testing_support::http_response(200, "text/plain", "User-agent: *\nDisallow: /\n"));
      });
  inside.start();
  LoopbackServer outside("127.0.0.2");
  serve_redirect(outside, "/robots.txt", inside.url("/robots.txt"));
  outside.serve("/feed", "<rss/>");
  outside.start();
  Fetcher fetcher = make_fetcher();

  EXPECT_EQ(feed_error(fetcher, outside.url("/feed")), "fetched: <rss/>");
  EXPECT_TRUE(fetcher.may(outside.url("/page")).has_value());
  EXPECT_EQ(inside.connections(), 0u);
  EXPECT_EQ(outside.paths(), (std::vector<std::string>{"/robots.txt", "/feed", "/robots.txt"}));
  for (auto pause : pauses(outside))
    EXPECT_GE(pause, fetch::shortest_pause);
}

}  // namespace
