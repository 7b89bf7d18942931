/*
 * Turns a robots.txt body into the rules and crawl delay that bind one client, and judges paths
 * against them. parse_robots first gathers groups line by line, then merges those that list the
 * client's token, or those that list "*" when none does. robots_allows takes the merged rules and
 * lets the longest matching pattern decide. Lines that are not recognised are skipped, so a
 * malformed body still yields a result.
 */
#include "fetch/robots.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "adapter/text.hpp"

namespace feed {
namespace {

// A decimal that a double cannot hold: only whether it is huge or tiny, and its sign, matter
// once it is clamped.
double beyond_range(std::string_view s) {
  // The text is not empty here: from_chars has already recognised a number in it. A leading "+"
  // can still be present, because read_decimal passes its text unstripped.
  bool negative = s[0] == '-';
  if (negative || s[0] == '+') s.remove_prefix(1);
  std::size_t e = s.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    bool down = !digits.empty() && digits[0] == '-';
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    // The cap keeps a very long exponent from overflowing while leaving it far beyond what a
    // double holds.
    for (char c : digits)
      exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000'000LL);
    if (down) exponent = -exponent;
  }
  std::string_view mantissa = s.substr(0, e);
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  long long order = 0;  // the power of ten of the first significant digit, plus one
  if (std::size_t lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
    order = static_cast<long long>(whole.size() - lead);
  } else if (std::size_t lead = fraction.find_first_not_of('0'); lead != std::string_view::npos) {
    order = -static_cast<long long>(lead);
  } else {
    return 0.0;
  }
  // The sum places the first significant digit: 12e400 gives 2 + 400, so infinity, while
  // 0.001e-400 gives -2 - 400, so zero.
  if (order + exponent <= 0) return 0.0;
  double huge = std::numeric_limits<double>::infinity();
  return negative ? -huge : huge;
}

// A decimal floating-point number (inf, infinity and nan included), the whole text.
std::optional<double> read_decimal(std::string_view text) {
  std::string_view s = text;
  // from_chars takes no leading "+".
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    // Once the "+" is gone, from_chars would accept "+-1" as -1.
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end is checked before the range error, so trailing text is refused even after a number too
  // large to hold.
  if (error == std::errc::invalid_argument || end != s.data() + s.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) return beyond_range(text);
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::chrono::nanoseconds> read_crawl_delay(std::string_view value) {
  std::optional<double> seconds = read_decimal(value);
  if (!seconds || std::isnan(*seconds)) return std::nullopt;
  // Clamping comes before the conversion so that infinity or a huge number never reaches llround;
  // NaN is turned away above because clamping would not remove it. "-5" becomes 0, "0.5" becomes
  // 500,000,000 ns, and "inf" becomes 3600 s, then 60 s.
  double clamped = std::clamp(*seconds, 0.0, 3600.0);
  std::chrono::nanoseconds delay(std::llround(clamped * 1e9));
  return std::min<std::chrono::nanoseconds>(delay, std::chrono::seconds(60));
}

// A run of User-agent lines with the rules that follow it. Agents are stored lowercased, which
// lets lists_agent compare them exactly.
struct RobotsGroup {
  std::vector<std::string> agents;
  std::vector<RobotsRule> rules;
  std::chrono::nanoseconds crawl_delay{0};
};

bool lists_agent(const RobotsGroup& group, std::string_view agent) {
  for (const std::string& a : group.agents) {
    if (a == agent) return true;
  }
  return false;
}

// Matches a prefix of the path unless a final "$" demands its end. The pattern is cut at each "*",
// and the pieces must occur in order without overlapping, with `at` marking where the last one
// ended.
bool pattern_matches(std::string_view pattern, std::string_view path) {
  bool anchored = !pattern.empty() && pattern.back() == '$';
  while (!pattern.empty() && pattern.back() == '$')
    pattern.remove_suffix(1);
  std::size_t at = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t star = pattern.find('*', start);
    std::string_view segment = pattern.substr(start, star - start);
    if (!segment.empty()) {
      // Only text before the first "*" has start 0 and is tied to the beginning of the path.
      if (start == 0) {
        if (!path.starts_with(segment)) return false;
        at = segment.size();
      } else {
        // The first occurrence only: no backtracking.
        std::size_t found = path.find(segment, at);
        if (found == std::string_view::npos) return false;
        at = found + segment.size();
      }
    }
    if (star == std::string_view::npos) break;
    start = star + 1;
  }
  if (!anchored) return true;
  return (!pattern.empty() && pattern.back() == '*') || at == path.size();
}

}  // namespace

Robots parse_robots(std::string_view body, std::string_view robots_token) {
  std::vector<RobotsGroup> groups;
  bool after_agent = false;  // the last recognised line was a User-agent line
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t newline = body.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? body.size() : newline;
    std::string_view line = body.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r' && newline != std::string_view::npos) {
      line.remove_suffix(1);
    }
    line = adapter::trim(line.substr(0, line.find('#')));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = adapter::trim(line.substr(0, colon));
    std::string_view value = adapter::trim(line.substr(colon + 1));

    if (adapter::equal_ignoring_ascii_case(key, "user-agent")) {
      // Consecutive User-agent lines share a group, and one that follows a rule opens a new group.
      // Unrecognised lines leave the flag alone, so they do not split a run.
      if (!after_agent || groups.empty()) groups.emplace_back();
      groups.back().agents.push_back(adapter::ascii_lowercase(value));
      after_agent = true;
      continue;
    }
    bool allow = adapter::equal_ignoring_ascii_case(key, "allow");
    bool disallow = !allow && adapter::equal_ignoring_ascii_case(key, "disallow");
    bool delay = !allow && !disallow && adapter::equal_ignoring_ascii_case(key, "crawl-delay");
    if (!allow && !disallow && !delay) continue;
    // A rule before the first User-agent line belongs to nobody and is dropped.
    if (groups.empty()) continue;
    after_agent = false;
    RobotsGroup& group = groups.back();
    // An empty Disallow forbids nothing, so it adds no rule, though it has already ended the run
    // of User-agent lines above.
    if (allow || (disallow && !value.empty())) {
      group.rules.push_back({allow, std::string(value)});
    } else if (delay) {
      if (auto d = read_crawl_delay(value)) group.crawl_delay = *d;
    }
  }

  std::string token = adapter::ascii_lowercase(robots_token);
  bool named = false;
  for (const RobotsGroup& group : groups)
    named = named || lists_agent(group, token);
  // A group naming the token replaces the "*" groups entirely; their rules are not added to it.
  std::string_view agent = named ? std::string_view(token) : std::string_view("*");
  Robots robots;
  for (RobotsGroup& group : groups) {
    if (!lists_agent(group, agent)) continue;
    for (RobotsRule& rule : group.rules)
      robots.rules.push_back(std::move(rule));
    // When several groups apply, the longest delay wins.
    robots.crawl_delay = std::max(robots.crawl_delay, group.crawl_delay);
  }
  return robots;
}

// Length is that of the pattern as written, wildcards included; on a tie Allow wins, and with no
// match the path is allowed. With Disallow "/a" and Allow "/a/b", "/a/x" is refused and "/a/b/c"
// is allowed.
bool robots_allows(const std::vector<RobotsRule>& rules, std::string_view path) {
  bool matched = false;
  bool allow = true;
  std::size_t longest = 0;
  for (const RobotsRule& rule : rules) {
    std::size_t length = rule.pattern.size();
    // Only a rule that could win needs matching.
    if (matched && (length < longest || (length == longest && (allow || !rule.allow)))) continue;
    if (!pattern_matches(rule.pattern, path)) continue;
    matched = true;
    longest = length;
    allow = rule.allow;
  }
  return allow;
}

}  // namespace feed
