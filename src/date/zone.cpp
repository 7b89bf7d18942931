/*
 * Turns a zone, given by name or as a signed four-digit offset, into the seconds that bring local
 * time to UTC.
 */
#include <array>
#include <utility>

#include "adapter/text.hpp"
#include "date/date.hpp"

namespace date {
namespace {

// Names as feeds write them: upper case only.
constexpr std::array<std::pair<std::string_view, std::int64_t>, 13> named_zones{{
    {"Z", 0},
    {"z", 0},
    {"UT", 0},
    {"UTC", 0},
    {"GMT", 0},
    {"EDT", 4 * 3600},
    {"EST", 5 * 3600},
    {"CDT", 5 * 3600},
    {"CST", 6 * 3600},
    {"MDT", 6 * 3600},
    {"MST", 7 * 3600},
    {"PDT", 7 * 3600},
    {"PST", 8 * 3600},
}};

}  // namespace

std::optional<std::int64_t> parse_zone(std::string_view zone) {
  zone = adapter::trim(zone);
  // A time without a zone counts as UTC.
  if (zone.empty()) return 0;
  for (const auto& [name, correction] : named_zones) {
    if (zone == name) return correction;
  }
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  // Separators of any kind may sit between the digits: "+01:00", "+0100", "+01h00".
  int digits[4];
  int count = 0;
  for (std::size_t i = 1; i < zone.size(); ++i) {
    char c = zone[i];
    if (!adapter::is_digit(c)) continue;
    // Tested before the store, so a fifth digit is refused instead of running past the array.
    if (count == 4) return std::nullopt;
    digits[count++] = c - '0';
  }
  if (count != 4) return std::nullopt;
  std::int64_t offset = (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
  // The sign flips because a zone ahead of UTC must have its offset taken off: "+0530" is 5 * 3600
  // + 30 * 60 = 19800 and returns -19800.
  return zone[0] == '+' ? -offset : offset;
}

}  // namespace date
