/*
 * Converts a local date and time to UTC by way of a single count of seconds since 1970-01-01.
 * format_timestamp adds up days, time and zone correction, splits the sum back into a day and a
 * time of day, and leaves the padding to timestamp_text. Excess values therefore carry over on
 * this path, but not when timestamp_text is called directly.
 */
#include <cstdint>

#include "date/calendar.hpp"
#include "date/date.hpp"

namespace date {
namespace {

// "{:0N}": a minus sign counts towards the width and the zeros come after it; wider values keep
// all their digits.
void append_padded(std::string& out, std::int64_t value, int width) {
  // Negated as unsigned, because the most negative 64-bit value has no positive counterpart.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // The sign takes one place of the width: -5 at width 4 gives "-005".
  int sign = value < 0 ? 1 : 0;
  if (sign) out += '-';
  for (int k = n + sign; k < width; ++k)
    out += '0';
  while (n > 0)
    out += digits[--n];
}

// Adds value * factor to total and returns false on overflow. After a false result total may hold
// a wrapped sum, so the caller must drop it.
bool add_product(std::int64_t& total, std::int64_t value, std::int64_t factor) {
  std::int64_t product;
  return !__builtin_mul_overflow(value, factor, &product) &&
         !__builtin_add_overflow(total, product, &total);
}

}  // namespace

std::string timestamp_text(std::int64_t year, std::int64_t month, std::int64_t day,
                           std::int64_t hour, std::int64_t minute, std::int64_t second) {
  std::string out;
  out.reserve(20);
  append_padded(out, year, 4);
  out += '-';
  append_padded(out, month, 2);
  out += '-';
  append_padded(out, day, 2);
  out += 'T';
  append_padded(out, hour, 2);
  out += ':';
  append_padded(out, minute, 2);
  out += ':';
  append_padded(out, second, 2);
  out += 'Z';
  return out;
}

std::optional<std::string> format_timestamp(std::int64_t year, std::int64_t month, std::int64_t day,
                                            std::int64_t hour, std::int64_t minute,
                                            std::int64_t second, std::int64_t zone) {
  std::optional<std::int64_t> days = days_from_civil(year, month, day);
  if (!days) return std::nullopt;
  std::int64_t seconds = 0;
  if (!add_product(seconds, *days, 86400) || !add_product(seconds, hour, 3600) ||
      !add_product(seconds, minute, 60) || !add_product(seconds, second, 1) ||
      !add_product(seconds, zone, 1)) {
    return std::nullopt;
  }
  std::int64_t day_number = seconds / 86400;
  std::int64_t of_day = seconds % 86400;
  // Division rounds towards zero, so moments before 1970 leave a negative remainder. A count of -1
  // gives day 0 and -1, corrected here to day -1 and 86399, which is 23:59:59 on 31 December 1969.
  if (of_day < 0) {
    day_number -= 1;
    of_day += 86400;
  }
  CivilDate date = civil_from_days(day_number);
  return timestamp_text(date.year, date.month, date.day, of_day / 3600, of_day % 3600 / 60,
                        of_day % 60);
}

}  // namespace date
