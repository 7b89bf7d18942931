#include "robots/robots.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "robots/path_search.hpp"
#include "text/text.hpp"

namespace robots {
namespace {

// A decimal floating-point number (inf, infinity and nan included), the whole text.
std::optional<double> read_decimal(std::string_view text) {
  std::string_view s = text;
  // from_chars takes no leading "+".
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  double value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error == std::errc::invalid_argument || end != s.data() + s.size()) return std::nullopt;
  // Too large or too small for a double: strtod, in the C locale the program keeps, clamps it
  // to HUGE_VAL or towards 0 with its sign, which is all the clamping after needs.
  if (error == std::errc::result_out_of_range) {
    return std::strtod(std::string(text).c_str(), nullptr);
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

std::optional<std::chrono::nanoseconds> read_crawl_delay(std::string_view value) {
  std::optional<double> seconds = read_decimal(value);
  if (!seconds || std::isnan(*seconds)) return std::nullopt;
  double clamped = std::clamp(*seconds, 0.0, 3600.0);
  std::chrono::nanoseconds delay(std::llround(clamped * 1e9));
  return std::min<std::chrono::nanoseconds>(delay, longest_crawl_delay);
}

// Rules, multiplied by the length of the path they are judged against: beyond this, scanning the
// path for every rule can cost more than an index of the path (a few milliseconds for 8 KiB).
constexpr std::size_t index_above = std::size_t{1} << 22;

struct RobotsGroup {
  std::vector<std::string_view> agents;  // as written; compared ignoring ASCII case
  std::size_t first_rule = 0;            // the group's rules are contiguous in the parse's list
  std::size_t end_rule = 0;
  std::chrono::nanoseconds crawl_delay{0};
};

bool lists_agent(const RobotsGroup& group, std::string_view agent) {
  for (std::string_view a : group.agents) {
    if (text::equal_ignoring_ascii_case(a, agent)) return true;
  }
  return false;
}

bool pattern_matches(std::string_view pattern, const PathSearch& search) {
  std::string_view path = search.path();
  bool anchored = pattern.ends_with('$');
  while (pattern.ends_with('$'))
    pattern.remove_suffix(1);
  // The piece before the first "*" must begin the path: the cheapest test, and most rules fail it.
  std::size_t star = pattern.find('*');
  if (!path.starts_with(pattern.substr(0, star))) return false;
  std::size_t at = std::min(star, pattern.size());
  if (star == std::string_view::npos) return !anchored || at == path.size();
  // Anchored, the last piece must end the path: it is placed there, not at its first occurrence.
  std::size_t last_star = pattern.rfind('*');
  std::size_t end = anchored ? last_star : pattern.size();
  while (star < end) {
    std::size_t next = pattern.find('*', star + 1);
    std::string_view piece = pattern.substr(star + 1, next - star - 1);
    if (!piece.empty()) {
      // The first occurrence only: no backtracking, so judging stays linear.
      std::size_t found = search.find(piece, at);
      if (found == std::string_view::npos) return false;
      at = found + piece.size();
    }
    star = next;
  }
  if (!anchored) return true;
  std::string_view last = pattern.substr(last_star + 1);
  return path.size() - at >= last.size() && path.ends_with(last);
}

}  // namespace

RobotsRules::RobotsRules(std::vector<RobotsRule> rules) {
  std::sort(rules.begin(), rules.end(), [](const RobotsRule& a, const RobotsRule& b) {
    if (a.pattern.size() != b.pattern.size()) return a.pattern.size() > b.pattern.size();
    if (a.allow != b.allow) return a.allow;
    return a.pattern < b.pattern;
  });
  auto same = [](const RobotsRule& a, const RobotsRule& b) {
    return a.allow == b.allow && a.pattern == b.pattern;
  };
  rules.erase(std::unique(rules.begin(), rules.end(), same), rules.end());
  std::size_t bytes = 0;
  for (const RobotsRule& rule : rules)
    bytes += rule.pattern.size();
  patterns_.reserve(bytes);
  entries_.reserve(rules.size());
  for (const RobotsRule& rule : rules) {
    entries_.push_back({static_cast<std::uint32_t>(patterns_.size()),
                        static_cast<std::uint32_t>(rule.pattern.size()), rule.allow});
    patterns_ += rule.pattern;
  }
}

std::size_t RobotsRules::kept_bytes() const {
  // A string short enough to sit inside the object holds nothing on the heap.
  std::size_t text = patterns_.capacity() > std::string().capacity() ? patterns_.capacity() : 0;
  return text + entries_.capacity() * sizeof(Entry);
}

Robots parse_robots(std::string_view body, std::string_view robots_token) {
  if (body.size() > robots_read_limit) {
    std::size_t last = body.substr(0, robots_read_limit).rfind('\n');
    body = last == std::string_view::npos ? std::string_view() : body.substr(0, last + 1);
  }
  std::vector<RobotsGroup> groups;
  std::vector<RobotsRule> rules;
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
    line = text::trim(line.substr(0, line.find('#')));
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = text::trim(line.substr(0, colon));
    std::string_view value = text::trim(line.substr(colon + 1));

    if (text::equal_ignoring_ascii_case(key, "user-agent")) {
      if (!after_agent || groups.empty()) groups.push_back({{}, rules.size(), rules.size(), {}});
      groups.back().agents.push_back(value);
      after_agent = true;
      continue;
    }
    bool allow = text::equal_ignoring_ascii_case(key, "allow");
    bool disallow = !allow && text::equal_ignoring_ascii_case(key, "disallow");
    bool delay = !allow && !disallow && text::equal_ignoring_ascii_case(key, "crawl-delay");
    if (!allow && !disallow && !delay) continue;
    if (groups.empty()) continue;
    after_agent = false;
    RobotsGroup& group = groups.back();
    if (allow || (disallow && !value.empty())) {
      rules.push_back({allow, value});
      group.end_rule = rules.size();
    } else if (delay) {
      if (auto d = read_crawl_delay(value)) group.crawl_delay = *d;
    }
  }

  bool named = false;
  for (const RobotsGroup& group : groups)
    named = named || lists_agent(group, robots_token);
  std::string_view agent = named ? robots_token : std::string_view("*");
  std::vector<RobotsRule> applying;
  Robots robots;
  for (const RobotsGroup& group : groups) {
    if (!lists_agent(group, agent)) continue;
    applying.insert(applying.end(), rules.begin() + static_cast<std::ptrdiff_t>(group.first_rule),
                    rules.begin() + static_cast<std::ptrdiff_t>(group.end_rule));
    robots.crawl_delay = std::max(robots.crawl_delay, group.crawl_delay);
  }
  robots.rules = RobotsRules(std::move(applying));
  return robots;
}

bool robots_allows(const RobotsRules& rules, std::string_view path) {
  // Many rules against a long path: the path is indexed once for all of them.
  return robots_allows(rules, path, rules.size() * path.size() > index_above);
}

bool robots_allows(const RobotsRules& rules, std::string_view path, bool indexed) {
  if (rules.empty()) return true;
  PathSearch search(path, indexed);
  // In judging order, the first rule that matches is the one that wins.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    RobotsRule rule = rules[i];
    if (pattern_matches(rule.pattern, search)) return rule.allow;
  }
  return true;
}

}  // namespace robots
