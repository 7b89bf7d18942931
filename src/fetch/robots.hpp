// Reading one robots.txt for this client, and judging a path against it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace feed {

struct RobotsRule {
  bool allow = false;
  std::string pattern;
};

struct Robots {
  std::vector<RobotsRule> rules;  // empty: everything may be read
  std::chrono::nanoseconds crawl_delay{0};
};

Robots parse_robots(std::string_view body, std::string_view robots_token);

bool robots_allows(const std::vector<RobotsRule>& rules, std::string_view path);

}  // namespace feed
