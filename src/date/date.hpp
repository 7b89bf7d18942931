// Dates in RFC 3339 and RFC 822 notation, as timestamp text in UTC.
// fuzz/date_fuzz.cpp reads dates plainly on its own (both forms, times, zones and the calendar,
// in 128-bit arithmetic) and requires parse_date to agree: a new rule here must be taught there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {

// "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z" in UTC, or nothing when the text is not a date.
std::optional<std::string> parse_date(std::string_view text);

// Hour, minute and second as written; excess values carry over when formatted.
struct TimeOfDay {
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  std::int64_t second = 0;
};

// "hh:mm" or "hh:mm:ss" at the start of the text; whatever follows is ignored.
std::optional<TimeOfDay> parse_time(std::string_view text);

// Seconds to add to a local time to reach UTC ("+01:00" gives -3600, "EST" 18000).
std::optional<std::int64_t> parse_zone(std::string_view zone);

// Local date, time and zone correction as timestamp text in UTC; nothing when the month is not
// 1 to 12 or the seconds count leaves the 64-bit range.
std::optional<std::string> format_timestamp(std::int64_t year, std::int64_t month, std::int64_t day,
                                            std::int64_t hour, std::int64_t minute,
                                            std::int64_t second, std::int64_t zone);

// The timestamp template applied to the fields exactly as given, without any arithmetic.
std::string timestamp_text(std::int64_t year, std::int64_t month, std::int64_t day,
                           std::int64_t hour, std::int64_t minute, std::int64_t second);

}  // namespace date
