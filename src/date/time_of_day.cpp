/*
 * Reads a clock time from fixed positions, so the hour must start at the first character.
 */
#include "date/date.hpp"
#include "date/field.hpp"

namespace date {

using date_detail::read_field_at;

std::optional<TimeOfDay> parse_time(std::string_view text) {
  // The length test comes first: it guarantees that text[2] and both two-character fields exist.
  if (text.size() <= 4 || text[2] != ':') return std::nullopt;
  std::optional<std::int64_t> hour = read_field_at(text, 0, 2, true);
  std::optional<std::int64_t> minute = read_field_at(text, 3, 2, true);
  if (!hour || !minute) return std::nullopt;
  TimeOfDay time{*hour, *minute, 0};
  if (text.size() > 5 && text[5] == ':') {
    if (text.size() < 8) return std::nullopt;
    std::optional<std::int64_t> second = read_field_at(text, 6, 2, true);
    if (!second) return std::nullopt;
    time.second = *second;
  }
  return time;
}

}  // namespace date
