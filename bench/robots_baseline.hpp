// The robots.txt matcher as it was before paths were indexed, kept only to be measured beside
// the current one: rules in file order, each pattern its own string, every rule scanned.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bench::baseline {

struct RobotsRule {
  bool allow = false;
  std::string pattern;
};

bool robots_allows(const std::vector<RobotsRule>& rules, std::string_view path);

// The heap bytes such a list holds when built rule by rule.
std::size_t kept_bytes(const std::vector<RobotsRule>& rules);

}  // namespace bench::baseline
