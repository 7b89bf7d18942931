#include "fetch/robots.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using feed::parse_robots;
using feed::robots_allows;

struct Case {
  const char* name;
  std::string body;
  std::string path;
  bool allowed;
};

// Each body is read for the client whose robots_token is "mybot".
void expect_judged(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed::Robots robots = parse_robots(c.body, "mybot");
    EXPECT_EQ(robots_allows(robots.rules, c.path), c.allowed) << c.path;
  }
}

// The standard rules: groups, longest match, Allow on a tie, "*" and "$".
TEST(Robots, StandardRules) {
  expect_judged({
      {"the client's own group beats *",
       "User-agent: *\nDisallow: /\n\nUser-agent: mybot\nAllow: /\n", "/x", true},
      {"* applies when nothing names the client", "User-agent: *\nDisallow: /\n", "/x", false},
      {"an empty Disallow stores nothing", "User-agent: *\nDisallow:\n", "/x", true},
      {"equal length: Allow wins", "User-agent: *\nDisallow: /a\nAllow: /a\n", "/a", true},
      {"the longer Disallow wins", "User-agent: *\nAllow: /a\nDisallow: /a/\n", "/a/b", false},
      {"a prefix refuses below it", "User-agent: *\nDisallow: /private\n", "/private/x", false},
      {"a prefix refuses longer names", "User-agent: *\nDisallow: /private\n", "/privateer", false},
      {"matching keeps case", "User-agent: *\nDisallow: /private\n", "/Private", true},
      {"$ anchors", "User-agent: *\nDisallow: /*.pdf$\n", "/x.pdf", false},
      {"$ anchors: a query is more", "User-agent: *\nDisallow: /*.pdf$\n", "/x.pdf?dl=1", true},
      {"the query is part of the path", "User-agent: *\nDisallow: /search?\n", "/search?q=1",
       false},
      {"the query is part of the path: none", "User-agent: *\nDisallow: /search?\n", "/search",
       true},
      {"stars in order", "User-agent: *\nDisallow: /a*b*c\n", "/axxbyyc", false},
      {"stars out of order", "User-agent: *\nDisallow: /a*b*c\n", "/acb", true},
      {"a leading star", "User-agent: *\nDisallow: *.gif\n", "/img/x.gif", false},
      {"$ after a star matches any end", "User-agent: *\nDisallow: /a*$\n", "/abc", false},
      {"$ inside is a character", "User-agent: *\nDisallow: /a$b\n", "/a$b", false},
      {"$ inside is a character: plain", "User-agent: *\nDisallow: /a$b\n", "/ab", true},
      {"stars count in the length", "User-agent: *\nDisallow: /ax\nAllow: /*x\n", "/ax", true},
      {"an empty Allow loses to a Disallow", "User-agent: *\nAllow:\nDisallow: /x\n", "/x", false},
      {"an empty Allow allows", "User-agent: *\nAllow:\nDisallow: /x\n", "/y", true},
      {"rules before any User-agent are ignored", "Disallow: /\nUser-agent: *\nAllow: /x\n", "/",
       true},
      {"agents compare without case", "User-agent: MYBOT\nDisallow: /\n", "/", false},
      {"a rule line ends a run of agents",
       "User-agent: mybot\nDisallow: /x\nUser-agent: other\nDisallow: /\n", "/y", true},
      {"groups naming the client merge (first)",
       "User-agent: mybot\nDisallow: /a\nUser-agent: *\nDisallow: /\nUser-agent: mybot\n"
       "Disallow: /b\n",
       "/a", false},
      {"groups naming the client merge (second)",
       "User-agent: mybot\nDisallow: /a\nUser-agent: *\nDisallow: /\nUser-agent: mybot\n"
       "Disallow: /b\n",
       "/b", false},
      {"groups naming the client merge (neither)",
       "User-agent: mybot\nDisallow: /a\nUser-agent: *\nDisallow: /\nUser-agent: mybot\n"
       "Disallow: /b\n",
       "/c", true},
      {"CRLF lines and comments", "User-agent: *\r\nDisallow: /x # not this\r\n", "/x", false},
      {"keys without case, spaces around", "  USER-AGENT :  *  \n  DISALLOW\t:  /x  \n", "/x",
       false},
      {"later colons belong to the value", "User-agent: *\nDisallow: /a:b\n", "/a", true},
      {"later colons belong to the value: match", "User-agent: *\nDisallow: /a:b\n", "/a:b/c",
       false},
      {"a last line without newline", "User-agent: *\nDisallow: /x", "/x", false},
      {"no group for the client or *", "User-agent: other\nDisallow: /\n", "/", true},
      {"an empty file", "", "/", true},
  });
}

// Where the standard leaves room or other readers are lenient, the choices made here.
TEST(Robots, OwnChoices) {
  expect_judged({
      {"first occurrence, no backtracking", "User-agent: *\nDisallow: /*.php$\n", "/a.php.php",
       true},
      {"several $ are one anchor", "User-agent: *\nDisallow: /a$$\n", "/a", false},
      {"several $ are one anchor: longer", "User-agent: *\nDisallow: /a$$\n", "/ab", true},
      {"no decoding", "User-agent: *\nDisallow: /%7Ex\n", "/~x", true},
      {"a versioned agent does not name the client", "User-agent: MyBot/2.0\nDisallow: /\n", "/",
       true},
      {"a longer agent does not name the client", "User-agent: mybots\nDisallow: /\n", "/", true},
      {"only * itself is *", "User-agent: *bot\nDisallow: /\n", "/", true},
      {"blank, Sitemap and comment lines keep agents together",
       "User-agent: other\n\nSitemap: https://x/s.xml\n# note\nUser-agent: mybot\nDisallow: /\n",
       "/", false},
      {"a crawl-delay line ends a run of agents",
       "User-agent: mybot\nCrawl-delay: 1\nUser-agent: other\nDisallow: /\n", "/y", true},
      {"a line without colon is skipped", "User-agent: *\nDisallow /x\n", "/x", true},
      {"a byte-order mark hides the first line", "\xEF\xBB\xBFUser-agent: *\nDisallow: /\n", "/",
       true},
  });
}

TEST(Robots, KeepsRulesAsWritten) {
  feed::Robots robots = parse_robots(
      "User-agent: *\nDisallow:\nAllow:\nDisallow: /A*b$ \nAllow: /x\nSitemap: /s\n", "mybot");
  ASSERT_EQ(robots.rules.size(), 3u);
  EXPECT_TRUE(robots.rules[0].allow);
  EXPECT_EQ(robots.rules[0].pattern, "");
  EXPECT_FALSE(robots.rules[1].allow);
  EXPECT_EQ(robots.rules[1].pattern, "/A*b$");
  EXPECT_TRUE(robots.rules[2].allow);
  EXPECT_EQ(robots.rules[2].pattern, "/x");
  EXPECT_TRUE(parse_robots("User-agent: *\nDisallow:\n", "mybot").rules.empty());
}

struct DelayCase {
  std::string value;
  std::chrono::nanoseconds delay;
};

// The group first sets 7 s, so a value that is ignored leaves 7 s in place.
TEST(Robots, CrawlDelay) {
  const DelayCase cases[] = {
      {"10", 10s},
      {"120", 60s},
      {"60.5", 60s},
      {"-3", 0s},
      {"0.25", 250ms},
      {"+5", 5s},
      {"1e1", 10s},
      {".5", 500ms},
      {"0.0000000004", 0ns},
      {"0.0000000006", 1ns},
      {"inf", 60s},
      {"INFINITY", 60s},
      {"-Inf", 0s},
      {"1e999", 60s},
      {"-1e999", 0s},
      {"1e-999", 0s},
      {"abc", 7s},
      {"nan", 7s},
      {"NaN", 7s},
      {"5s", 7s},
      {"+-5", 7s},
      {"+", 7s},
      {"", 7s},
      {"0x10", 7s},
      {"infinit", 7s},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.value);
    auto robots = parse_robots("User-agent: *\nCrawl-delay: 7\nCrawl-delay: " + c.value, "mybot");
    EXPECT_EQ(robots.crawl_delay, c.delay);
  }
}

TEST(Robots, CrawlDelayOfApplyingGroupsOnly) {
  EXPECT_EQ(parse_robots("Crawl-delay: 9\nUser-agent: *\nDisallow: /x\n", "mybot").crawl_delay, 0s);
  EXPECT_EQ(
      parse_robots("User-agent: other\nCrawl-delay: 9\nUser-agent: *\nCrawl-delay: 2\n", "mybot")
          .crawl_delay,
      2s);
  EXPECT_EQ(parse_robots("User-agent: mybot\nCrawl-delay: 3\nUser-agent: *\nCrawl-delay: 30\n"
                         "User-agent: mybot\nCrawl-delay: 8\n",
                         "mybot")
                .crawl_delay,
            8s);
}

// Inputs at the body limit made of one repeated piece must stay linear.
TEST(Robots, LargeInputsStayLinear) {
  constexpr std::size_t size = 4 * 1024 * 1024;
  const std::string path = "/" + std::string(2000, 'a') + "b";

  feed::Robots robots = parse_robots(std::string(size, 'a'), "mybot");
  EXPECT_TRUE(robots.rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, '\n'), "mybot").rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, ' '), "mybot").rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, ':'), "mybot").rules.empty());

  std::string agents;
  while (agents.size() < size)
    agents += "User-agent: x\n";
  EXPECT_TRUE(parse_robots(agents + "Disallow: /\n", "mybot").rules.empty());

  std::string many = "User-agent: *\n";
  while (many.size() < size)
    many += "Disallow: /a*a*c$\n";
  robots = parse_robots(many, "mybot");
  EXPECT_GT(robots.rules.size(), 200'000u);
  EXPECT_TRUE(robots_allows(robots.rules, path));

  for (std::string piece : {"*", "a", "*a", "$", "a*"}) {
    SCOPED_TRACE(piece);
    std::string pattern;
    while (pattern.size() < size)
      pattern += piece;
    robots = parse_robots("User-agent: *\nDisallow: /" + pattern + "c\n", "mybot");
    ASSERT_EQ(robots.rules.size(), 1u);
    EXPECT_TRUE(robots_allows(robots.rules, path));
  }
}

}  // namespace
