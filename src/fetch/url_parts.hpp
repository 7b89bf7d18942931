// Splitting a URL into the keys the fetcher and the link resolver use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feed {

struct UrlParts {
  std::string scheme;  // ASCII-lowercased, may be empty
  std::string host;    // after the last "@", ASCII-lowercased, port kept
  std::string path;    // from the first "/" to any "#", query included; "/" when absent
};

std::optional<UrlParts> split_url(std::string_view url);

}  // namespace feed
