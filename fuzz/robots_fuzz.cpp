// parse_robots and robots_allows on any robots.txt, against a plain reading of the rules: the
// same rules are kept for the client, and every path gets the same answer, indexed or scanned; and
// the index of a path finds the pieces of the patterns where a plain search does.
#include <algorithm>
#include <string>
#include <vector>

#include "robots/path_search.hpp"
#include "robots/robots.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

// Changes ASCII letters only; the bytes of other characters stay as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Rule {
  bool allow;
  std::string pattern;
};

// User-agent lines that follow one another share a single group and so its rules.
struct Group {
  std::vector<std::string> agents;
  std::vector<Rule> rules;
};

std::vector<Rule> reference_rules(std::string_view body, std::string_view token) {
  std::vector<Group> groups;
  // True from a user-agent line until the next rule line. While it holds, another user-agent line
  // joins the open group instead of starting a new one.
  bool after_agent = false;
  while (true) {
    std::size_t nl = body.find('\n');
    std::string_view line = body.substr(0, nl);
    if (line.ends_with('\r') && nl != std::string_view::npos) line.remove_suffix(1);
    // Blank lines, comments and unknown keys change neither the groups nor after_agent, so they do
    // not end a group.
    line = text::trim(line.substr(0, line.find('#')));
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string key = lower(text::trim(line.substr(0, colon)));
      std::string_view value = text::trim(line.substr(colon + 1));
      if (key == "user-agent") {
        if (!after_agent || groups.empty()) groups.emplace_back();
        groups.back().agents.push_back(lower(value));
        after_agent = true;
      } else if ((key == "allow" || key == "disallow" || key == "crawl-delay") && !groups.empty()) {
        // An empty Allow is kept and matches every path at length 0. An empty Disallow adds no
        // rule, yet like crawl-delay it still ends the run of user-agent lines.
        if (key == "allow") groups.back().rules.push_back({true, std::string(value)});
        if (key == "disallow" && !value.empty()) {
          groups.back().rules.push_back({false, std::string(value)});
        }
        after_agent = false;
      }
    }
    // Tested after the line is handled, so a last line without a newline counts too.
    if (nl == std::string_view::npos) break;
    body.remove_prefix(nl + 1);
  }
  auto names = [&](const Group& g, std::string_view agent) {
    return std::find(g.agents.begin(), g.agents.end(), agent) != g.agents.end();
  };
  // Groups for "*" apply only when no group names the token; they are never mixed with named ones.
  // All groups that apply are joined in file order.
  bool named = std::any_of(groups.begin(), groups.end(), [&](auto& g) { return names(g, token); });
  std::vector<Rule> rules;
  for (const Group& g : groups) {
    if (names(g, named ? token : "*")) rules.insert(rules.end(), g.rules.begin(), g.rules.end());
  }
  return rules;
}

// The segments between "*" in order, each at its first occurrence after the one before; but in
// an anchored pattern that does not end in "*", the last segment must end the path.
bool reference_match(std::string_view pattern, std::string_view path) {
  bool anchored = pattern.ends_with('$');
  while (pattern.ends_with('$'))
    pattern.remove_suffix(1);
  bool open_end = pattern.ends_with('*');
  std::vector<std::string_view> segments;
  for (std::size_t star; (star = pattern.find('*')) != std::string_view::npos;) {
    segments.push_back(pattern.substr(0, star));
    pattern.remove_prefix(star + 1);
  }
  segments.push_back(pattern);
  std::size_t at = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string_view segment = segments[i];
    bool first = i == 0, last = i + 1 == segments.size();
    if (first) {
      if (!path.starts_with(segment)) return false;
      at = segment.size();
      if (last && anchored) return at == path.size();
    } else if (last && anchored && !open_end) {
      return path.ends_with(segment) && path.size() - segment.size() >= at;
    } else if (!segment.empty()) {
      std::size_t found = path.find(segment, at);
      if (found == std::string_view::npos) return false;
      at = found + segment.size();
    }
  }
  return true;
}

// The longest pattern wins, with "*" and "$" counted in its length, and Allow wins a tie. For
// "/a/b/c", Allow "/a/b" beats Disallow "/a" by 4 to 2. A path that no rule matches is allowed.
bool reference_allows(const std::vector<Rule>& rules, std::string_view path) {
  const Rule* winner = nullptr;
  for (const auto& rule : rules) {
    if (!reference_match(rule.pattern, path)) continue;
    if (!winner || rule.pattern.size() > winner->pattern.size() ||
        (rule.pattern.size() == winner->pattern.size() && rule.allow && !winner->allow)) {
      winner = &rule;
    }
  }
  return !winner || winner->allow;
}

// Paths that the rules of this file are likely to say something about.
std::vector<std::string> paths_for(const robots::RobotsRules& rules, std::string_view extra) {
  std::vector<std::string> paths = {"/", "/a", std::string(extra)};
  // The limit of 16 rules keeps the work per input bounded.
  for (std::size_t i = 0; i < rules.size() && i < 16; ++i) {
    std::string p(rules[i].pattern);
    // Turns the pattern into a path that fits it, then adds a longer and a shorter neighbour:
    // "/a*b$" gives "/axb", "/axb/b?q=1" and "/ax".
    std::replace(p.begin(), p.end(), '*', 'x');
    while (p.ends_with('$'))
      p.pop_back();
    paths.push_back(p);
    paths.push_back(p + "/b?q=1");
    if (p.size() > 1) paths.push_back(p.substr(0, p.size() - 1));
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  if (!text::valid_utf8(text)) return -1;  // bodies that are not UTF-8 never get here
  // The first line picks the client's token (a product name, lowercased) and a path to judge.
  auto [head, body] = fuzz::split_first_line(text);
  std::string token = lower(head.substr(0, head.find(' ')));
  bool usable = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
  if (!usable) token = "mybot";
  std::string_view path =
      head.find(' ') == std::string_view::npos ? "/" : head.substr(head.find(' ') + 1);

  robots::Robots robots = robots::parse_robots(body, token);
  FUZZ_CHECK(robots.crawl_delay >= std::chrono::nanoseconds(0));
  FUZZ_CHECK(robots.crawl_delay <= robots::longest_crawl_delay);
  auto expected = reference_rules(body, token);
  std::vector<robots::RobotsRule> written;
  for (const Rule& rule : expected)
    written.push_back({rule.allow, rule.pattern});
  const robots::RobotsRules judged(written);
  FUZZ_CHECK(robots.rules.size() == judged.size());
  for (std::size_t i = 0; i < judged.size(); ++i) {
    FUZZ_CHECK(robots.rules[i].allow == judged[i].allow);
    FUZZ_CHECK(robots.rules[i].pattern == judged[i].pattern);
    if (i == 0) continue;
    // Judging order: longer first, Allow first at equal length, no rule twice.
    robots::RobotsRule a = robots.rules[i - 1], b = robots.rules[i];
    FUZZ_CHECK(a.pattern.size() >= b.pattern.size());
    if (a.pattern.size() == b.pattern.size()) {
      FUZZ_CHECK(a.allow || !b.allow);
      FUZZ_CHECK(a.allow != b.allow || a.pattern != b.pattern);
    }
  }

  // The same verdict whether the path is indexed (the matcher for many rules against a long
  // path) or scanned.
  for (const std::string& p : paths_for(robots.rules, path)) {
    const bool allowed = reference_allows(expected, p);
    FUZZ_CHECK(robots::robots_allows(robots.rules, p) == allowed);
    FUZZ_CHECK(robots::robots_allows(robots.rules, p, true) == allowed);
    FUZZ_CHECK(robots::robots_allows(robots.rules, p, false) == allowed);
  }
  // The index of the path finds the ends of the patterns where a plain search does.
  const robots::PathSearch search(path, true);
  for (std::size_t i = 0; i < robots.rules.size() && i < 16; ++i) {
    std::string_view pattern = robots.rules[i].pattern;
    for (std::size_t from : {std::size_t{0}, std::size_t{1}, path.size() / 2}) {
      for (std::size_t cut = 1; cut <= pattern.size(); cut += 1 + pattern.size() / 4) {
        std::string_view piece = pattern.substr(pattern.size() - cut);
        FUZZ_CHECK(search.find(piece, from) == path.find(piece, from));
      }
    }
  }
  FUZZ_CHECK(robots::robots_allows({}, path));
  return 0;
}
