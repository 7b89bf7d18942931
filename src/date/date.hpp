// Dates in RFC 3339 and RFC 822 notation, as timestamp text in UTC.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace feed {

// "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z" in UTC, or nothing when the text is not a date.
std::optional<std::string> parse_date(std::string_view text);

}  // namespace feed
