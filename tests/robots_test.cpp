/*
 * Feeds robots.txt bodies to parse_robots for a client called "mybot" and checks the verdicts, the
 * rules kept, the crawl delay and the handling of very large input. Most tests are tables:
 * parse_robots picks the groups that apply and keeps their rules in judging order, then
 * robots_allows judges one path against them. Bodies built around robots_read_limit show where
 * reading stops and how much the rules may occupy. A randomized test holds the verdict of many
 * rules against one worked out rule by rule.
 */
#include "robots/robots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fetch/policy.hpp"

namespace {

using namespace std::chrono_literals;
using robots::parse_robots;
using robots::robots_allows;
constexpr std::size_t limit = robots::robots_read_limit;

struct Case {
  const char* name;
  std::string body;
  std::string path;
  bool allowed;
};

// Each body is read for the client whose robots_token is "mybot"; the path gets the same verdict
// indexed and scanned.
void expect_judged(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    robots::Robots robots = parse_robots(c.body, "mybot");
    EXPECT_EQ(robots_allows(robots.rules, c.path), c.allowed) << c.path;
    EXPECT_EQ(robots_allows(robots.rules, c.path, true), c.allowed) << c.path << " indexed";
    EXPECT_EQ(robots_allows(robots.rules, c.path, false), c.allowed) << c.path << " scanned";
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
      // With "$", the last piece must end the path, wherever else it occurs first.
      {"$: the last piece ends the path", "User-agent: *\nDisallow: /*.php$\n", "/a.php", false},
      {"$: the last piece ends the path, not its first occurrence",
       "User-agent: *\nDisallow: /*.php$\n", "/a.php.php", false},
      {"$: the last piece not at the end", "User-agent: *\nDisallow: /*.php$\n", "/a.php.x", true},
      {"$: after a prefix, at the end", "User-agent: *\nDisallow: /a*b$\n", "/ab/ab", false},
      {"$: after a prefix, right after it", "User-agent: *\nDisallow: /a*b$\n", "/ab", false},
      {"$: after a prefix, not at the end", "User-agent: *\nDisallow: /a*b$\n", "/ab/a", true},
      {"$: the last piece cannot reach back into the prefix", "User-agent: *\nDisallow: /a*ab$\n",
       "/ab", true},
      {"$: the last piece after the middle ones", "User-agent: *\nDisallow: /*b*bc$\n", "/bc",
       true},
      {"$: the last piece after the middle ones, at the end", "User-agent: *\nDisallow: /*b*bc$\n",
       "/bcbc", false},
      {"$ without a star: the whole path", "User-agent: *\nDisallow: /x$\n", "/x", false},
      {"$ without a star: a longer path", "User-agent: *\nDisallow: /x$\n", "/xy", true},
      {"$ without a star: below it", "User-agent: *\nDisallow: /x$\n", "/x/", true},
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
  // %7E and ~ are compared as bytes, so they differ. With the byte-order mark the first key is not
  // User-agent, which leaves the Disallow before any group, where it is ignored. A Crawl-delay
  // closes the list of agents as a rule does, so the Disallow after it belongs to "other" alone,
  // whereas a Sitemap line leaves the list open.
  expect_judged({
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

struct KeptRule {
  bool allow;
  std::string pattern;
  bool operator==(const KeptRule&) const = default;
};

std::vector<KeptRule> kept(const robots::RobotsRules& rules) {
  std::vector<KeptRule> out;
  for (std::size_t i = 0; i < rules.size(); ++i)
    out.push_back({rules[i].allow, std::string(rules[i].pattern)});
  return out;
}

// gtest finds this function through the type of its argument, so it must stay in the namespace of
// KeptRule. Without it a failure would print the rule as raw bytes.
void PrintTo(const KeptRule& rule, std::ostream* out) {
  *out << (rule.allow ? "Allow: " : "Disallow: ") << rule.pattern;
}

// Longest first, Allow before Disallow at equal length, each rule once.
TEST(Robots, KeepsRulesAsWrittenInJudgingOrder) {
  // The two /A*b$ lines become one because the trailing space is dropped, and the repeated Allow:
  // /x is kept once too. An empty Allow stays as a rule of length 0 and so comes last, while an
  // empty Disallow and the Sitemap line add no rule.
  robots::Robots robots = parse_robots(
      "User-agent: *\nDisallow:\nAllow:\nDisallow: /A*b$ \nAllow: /x\nSitemap: /s\n"
      "Disallow: /x\nAllow: /x\nDisallow: /yy\nDisallow: /A*b$\n",
      "mybot");
  EXPECT_EQ(kept(robots.rules),
            (std::vector<KeptRule>{
                {false, "/A*b$"}, {false, "/yy"}, {true, "/x"}, {false, "/x"}, {true, ""}}));
  EXPECT_TRUE(parse_robots("User-agent: *\nDisallow:\n", "mybot").rules.empty());
}

// A body padded with comment lines so that `tail` begins at byte `at`.
std::string body_with_tail_at(std::size_t at, std::string_view tail) {
  std::string body = "User-agent: *\n";
  while (body.size() + 100 < at)
    body += "#" + std::string(98, '-') + "\n";
  // Fills the rest exactly, counting the # and the line feed. For at = 511987 the loop stops at
  // 511914, which leaves 73 bytes and so 71 dashes. At least 2 bytes have to remain, or the
  // unsigned subtraction wraps.
  body += "#" + std::string(at - body.size() - 2, '-') + "\n";
  body += tail;
  return body;
}

TEST(Robots, ReadsUpToTheReadLimitsLastLineFeed) {
  struct LimitCase {
    const char* name;
    std::string body;
    bool allowed;
  };
  // "Disallow: /x" has 12 bytes, 13 with its line feed. Begun at limit - 13, its line feed is the
  // last byte read and the rule counts; begun one byte later, the line feed falls outside and the
  // line is dropped. Without a line feed, a body that ends exactly at the limit is complete and
  // its last line counts, but one byte more loses that line.
  const LimitCase cases[] = {
      {"a line ending at the limit", body_with_tail_at(limit - 13, "Disallow: /x\n"), false},
      {"and more after it", body_with_tail_at(limit - 13, "Disallow: /x\nAllow: /\n"), false},
      {"a line across the limit", body_with_tail_at(limit - 12, "Disallow: /x\n"), true},
      {"a last line without line feed, at the limit", body_with_tail_at(limit - 12, "Disallow: /x"),
       false},
      {"a last line without line feed, one byte over",
       body_with_tail_at(limit - 11, "Disallow: /x"), true},
      {"a line past the limit", body_with_tail_at(limit + 100'000, "Disallow: /x\n"), true},
      {"no line feed within the limit",
       "User-agent: * " + std::string(limit + 100'000, ' ') + "\nDisallow: /x\n", true},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(robots_allows(parse_robots(c.body, "mybot").rules, "/x"), c.allowed);
  }
  // Guards the table above: if the helper were a byte off, the cases would miss the limit they are
  // about.
  EXPECT_EQ(body_with_tail_at(limit - 13, "Disallow: /x\n").size(), limit);
}

// However the file is shaped, a host keeps less than twice the bytes that were read of it.
TEST(Robots, KeepsLittleMoreThanItReads) {
  // The shapes differ in what could cost memory: as many short rules as fit, patterns with stars
  // around a number, one pattern nearly as long as the limit, and one rule repeated over and over.
  std::vector<std::string> bodies;
  std::string shortest = "User-agent:*\n";
  for (int i = 0; shortest.size() < limit + 100'000; ++i)
    shortest += "allow:" + std::to_string(i % 100'000) + "\n";
  bodies.push_back(shortest);
  std::string stars = "User-agent:*\n";
  for (int i = 0; stars.size() < limit + 100'000; ++i)
    stars += "disallow:*" + std::to_string(i) + "*\n";
  bodies.push_back(stars);
  bodies.push_back("User-agent:*\nallow:/" + std::string(limit - 1000, 'a') + "\n");
  std::string same = "User-agent:*\n";
  while (same.size() < limit + 100'000)
    same += "allow:\n";
  bodies.push_back(same);
  for (const std::string& body : bodies) {
    robots::Robots robots = parse_robots(body, "mybot");
    // A body from which no rule was kept would meet the bound below without showing anything.
    EXPECT_FALSE(robots.rules.empty());
    EXPECT_LE(robots.rules.kept_bytes(), 2 * std::min(body.size(), robots::robots_read_limit))
        << body.substr(0, 40);
  }
}

// Many rules against a long path are judged through an index of the path: the verdict is the
// one that judging each rule alone gives.
TEST(Robots, ManyRulesAgainstALongPath) {
  std::mt19937 random(5);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 20; ++round) {
    // With one letter the path is a long run of a, where a piece fits at many places; with more
    // letters chance matches get rarer.
    const std::size_t letters = 1 + round % 4, length = 3000 + below(5000);
    std::string path = "/";
    while (path.size() < length)
      path += static_cast<char>('a' + below(letters));
    std::vector<robots::RobotsRule> written;
    std::vector<std::string> patterns;
    for (int r = 0; r < 2000; ++r) {
      // Pieces of the path in order, so that most rules come close to matching; then a letter
      // changed in half of them, so that most do not.
      std::size_t at = below(path.size());
      std::string pattern = r % 3 == 0 ? "/" : "*";
      for (int piece = 0; piece < 1 + static_cast<int>(below(4)); ++piece) {
        pattern += path.substr(at, 1 + below(10)) + (below(4) == 0 ? "$" : "*");
        // The position only moves forward, so the pieces stand in the order of the path. The cap
        // at the last byte keeps substr in range.
        at = std::min(path.size() - 1, at + below(3000));
      }
      // The first character is spared, so the pattern still begins with / or *. Counting one
      // letter beyond the alphabet brings in one that the path does not have; a star or a $ may be
      // overwritten as well.
      if (below(2) == 0) pattern[1 + below(pattern.size() - 1)] = 'a' + below(letters + 1);
      if (below(4) == 0) pattern += "$";
      patterns.push_back(pattern);
    }
    for (std::size_t r = 0; r < patterns.size(); ++r)
      written.push_back({r % 2 == 0, patterns[r]});
    const robots::RobotsRule* winner = nullptr;
    for (const robots::RobotsRule& rule : written) {
      // With this pattern as the single Disallow, the path is refused exactly when the pattern
      // matches, so the refusal serves as the test for a match. The rule's own allow plays no part
      // yet.
      bool matches = !robots_allows(robots::RobotsRules({{false, rule.pattern}}), path);
      // Keeps the longest match and lets an Allow replace one of equal length. Two matches of the
      // same kind and length give the same verdict, so it does not matter which of them stays.
      if (matches && (winner == nullptr || rule.pattern.size() > winner->pattern.size() ||
                      (rule.pattern.size() == winner->pattern.size() && rule.allow))) {
        winner = &rule;
      }
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(robots_allows(robots::RobotsRules(written), path),
              winner == nullptr || winner->allow);
  }
}

struct DelayCase {
  std::string value;
  std::chrono::nanoseconds delay;
};

// The group first sets 7 s, so a value that is ignored leaves 7 s in place.
TEST(Robots, CrawlDelay) {
  // A value is rounded to whole nanoseconds and held between 0 and 60 s: 0.0000000004 is 0.4 ns
  // and gives 0, while 0.0000000006 gives 1 ns. Numbers too large or too small for a double still
  // count, so 1e999 gives the longest delay and 1e-999 gives none. Text that is not a number to
  // its very end, such as 5s or 0x10, is ignored, and so is nan.
  const DelayCase cases[] = {
      {"10", 10s},
      {"120", robots::longest_crawl_delay},
      {"60.5", robots::longest_crawl_delay},
      {"-3", 0s},
      {"0.25", 250ms},
      {"+5", 5s},
      {"1e1", 10s},
      {".5", 500ms},
      {"0.0000000004", 0ns},
      {"0.0000000006", 1ns},
      {"inf", robots::longest_crawl_delay},
      {"INFINITY", robots::longest_crawl_delay},
      {"-Inf", 0s},
      {"1e999", robots::longest_crawl_delay},
      {"-1e999", 0s},
      {"1e-999", 0s},
      {"-1e-999", 0s},
      {"+0.0001e99999", robots::longest_crawl_delay},
      {"100000000000000000000e-330", 0s},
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
  // A delay before any User-agent belongs to no group, and the 9 of "other" does not reach the
  // client. In the last body mybot is named, so the 30 under * is left out, and the later 8 of its
  // two groups replaces the 3.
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

// The numbers as documented; every other test names them.
TEST(Robots, LimitsAreTheDocumentedOnes) {
  EXPECT_EQ(robots::robots_read_limit, 512'000u);
  EXPECT_EQ(robots::longest_crawl_delay, 60s);
}

// Inputs at the body limit made of one repeated piece must stay linear.
TEST(Robots, LargeInputsStayLinear) {
  constexpr std::size_t size = fetch::body_limit;
  // The path holds no c and the long patterns end in one, so they fail only after their stars had
  // many places to try. Matching that goes back and tries again would take very long here; no time
  // is measured.
  const std::string path = "/" + std::string(2000, 'a') + "b";

  robots::Robots robots = parse_robots(std::string(size, 'a'), "mybot");
  EXPECT_TRUE(robots.rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, '\n'), "mybot").rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, ' '), "mybot").rules.empty());
  EXPECT_TRUE(parse_robots(std::string(size, ':'), "mybot").rules.empty());

  std::string agents;
  while (agents.size() < size)
    agents += "User-agent: x\n";
  EXPECT_TRUE(parse_robots(agents + "Disallow: /\n", "mybot").rules.empty());

  // Distinct rules up to the read limit.
  std::string many = "User-agent: *\n";
  std::size_t written = 0;
  // The longest rule line has 15 + 5 + 3 = 23 bytes, so a margin of 40 keeps the last line feed
  // within the limit and the count below exact.
  while (many.size() < limit - 40) {
    many += "Disallow: /a*a*" + std::to_string(written++) + "c$\n";
  }
  robots = parse_robots(many, "mybot");
  EXPECT_EQ(robots.rules.size(), written);
  EXPECT_TRUE(robots_allows(robots.rules, path));

  for (std::string piece : {"*", "a", "*a", "$", "a*"}) {
    SCOPED_TRACE(piece);
    std::string pattern;
    while (pattern.size() < limit - 1000)
      pattern += piece;
    robots = parse_robots("User-agent: *\nDisallow: /" + pattern + "c\n", "mybot");
    ASSERT_EQ(robots.rules.size(), 1u);
    EXPECT_TRUE(robots_allows(robots.rules, path));
    // The line now reaches past the read limit and its line feed is not read. The whole rule has
    // to go, as a pattern cut short could match paths that the full one does not.
    while (pattern.size() < size)
      pattern += piece;
    EXPECT_TRUE(
        parse_robots("User-agent: *\nDisallow: /" + pattern + "c\n", "mybot").rules.empty());
  }
}

}  // namespace
