// robots.txt: reading one for this client (the parser), and judging a path against what it
// gave (the matcher). Nothing of the network: the fetcher asks for the file and keeps the rules.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace robots {

struct RobotsRule {
  bool allow = false;
  std::string_view pattern;  // as written, trimmed
};

// Rules in the order they are judged: the longest pattern first, Allow before Disallow at equal
// length, each rule once; so the first rule that matches a path is the one that decides. The
// patterns share one string, so a host's rules cost little more than their text.
class RobotsRules {
 public:
  RobotsRules() = default;
  // Copies the rules (in any order) into judging order.
  explicit RobotsRules(std::vector<RobotsRule> rules);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  RobotsRule operator[](std::size_t i) const {
    const Entry& e = entries_[i];
    return {e.allow != 0, std::string_view(patterns_).substr(e.start, e.length)};
  }
  // The bytes these rules hold on the heap.
  std::size_t kept_bytes() const;

 private:
  struct Entry {
    std::uint32_t start;
    std::uint32_t length : 31;
    std::uint32_t allow : 1;
  };
  std::string patterns_;
  std::vector<Entry> entries_;
};

struct Robots {
  RobotsRules rules;  // empty: everything may be read
  std::chrono::nanoseconds crawl_delay{0};
};

// Only this much of a robots.txt is read, back to its last line feed: what the largest crawlers
// read, and bounds what one host keeps and what judging a path costs.
inline constexpr std::size_t robots_read_limit = 512'000;
// The longest Crawl-delay honoured; a longer one is cut to it.
inline constexpr std::chrono::seconds longest_crawl_delay{60};

Robots parse_robots(std::string_view body, std::string_view robots_token);

// Whether the path may be read: the longest pattern that matches decides, Allow on a tie. The
// pieces of a pattern between its "*" are each placed at their first occurrence after the one
// before; in an anchored pattern (a trailing "$") that does not end in "*", the last piece must
// end the path instead, at or after where the earlier pieces reached (as RFC 9309 matches).
bool robots_allows(const RobotsRules& rules, std::string_view path);
// The same with the path indexed or scanned as asked, rather than as the cost decides: the
// verdict is the same either way (the tests and the fuzz target hold both to it).
bool robots_allows(const RobotsRules& rules, std::string_view path, bool indexed);

}  // namespace robots
