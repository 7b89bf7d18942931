/*
 * Judges a path against a list of robots rules by scanning the list and keeping the longest
 * pattern that matches. On equal length an allowing rule wins, and a path that no rule matches is
 * allowed. Patterns are split at their stars and the pieces sought from left to right.
 */
#include "robots_baseline.hpp"

namespace bench::baseline {
namespace {

bool pattern_matches(std::string_view pattern, std::string_view path) {
  bool anchored = !pattern.empty() && pattern.back() == '$';
  while (!pattern.empty() && pattern.back() == '$')
    pattern.remove_suffix(1);
  std::size_t at = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t star = pattern.find('*', start);
    // After the last star, find gives npos and the count is huge, but substr clamps it to the end
    // of the pattern.
    std::string_view segment = pattern.substr(start, star - start);
    if (!segment.empty()) {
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
    // With disallow "/a" (length 2) and allow "/a/b" (length 4), "/a/b/c" ends up allowed in
    // either order.
    allow = rule.allow;
  }
  return allow;
}

std::size_t kept_bytes(const std::vector<RobotsRule>& rules) {
  std::size_t bytes = rules.capacity() * sizeof(RobotsRule);
  for (const RobotsRule& rule : rules) {
    // A pattern that fits the string's inline buffer owns no heap block. The added byte is the
    // terminator, which capacity leaves out.
    if (rule.pattern.capacity() > std::string().capacity()) bytes += rule.pattern.capacity() + 1;
  }
  return bytes;
}

}  // namespace bench::baseline
