// The normal form of absolute http and https URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace adapter {

// The URL in normal form, or nothing when it is not an absolute http(s) URL with a host.
std::optional<std::string> normalize_url(std::string_view url);

// The path (from the first "/" after the host up to the query) with dot segments resolved.
std::string normalize_path(std::string_view path);

}  // namespace adapter
