#include "date/date.hpp"

#include <array>

#include "adapter/text.hpp"
#include "date/field.hpp"

namespace date {
namespace {

using date_detail::read_field;
using date_detail::read_field_at;

// "2024-03-01", "2024-03-01T12:00:00.5+01:00", "2024-03-01 12:00".
std::optional<std::string> numeric_form(std::string_view text) {
  std::optional<std::int64_t> year = read_field_at(text, 0, 4, true);
  std::optional<std::int64_t> month = read_field_at(text, 5, 2, false);
  std::optional<std::int64_t> day = read_field_at(text, 8, 2, false);
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  // A date alone is written as read, even a day its month does not have.
  if (text.size() == 10) return timestamp_text(*year, *month, *day, 0, 0, 0);
  char separator = text[10];
  if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
  std::string_view rest = text.substr(11);
  std::optional<TimeOfDay> time = parse_time(rest);
  if (!time) return std::nullopt;
  std::size_t end = rest.size() > 5 && rest[5] == ':' ? 8 : 5;
  // Fractions of a second are dropped, not rounded.
  if (end < rest.size() && rest[end] == '.') {
    ++end;
    while (end < rest.size() && adapter::is_digit(rest[end]))
      ++end;
  }
  std::optional<std::int64_t> zone = parse_zone(rest.substr(end));
  if (!zone) return std::nullopt;
  return format_timestamp(*year, *month, *day, time->hour, time->minute, time->second, *zone);
}

std::optional<std::int64_t> month_number(std::string_view word) {
  static constexpr std::array<std::string_view, 12> months{
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.size() < 3) return std::nullopt;
  char prefix[3];
  for (int i = 0; i < 3; ++i)
    prefix[i] = adapter::ascii_lower(word[i]);
  std::string_view lowered(prefix, 3);
  for (std::size_t m = 0; m < months.size(); ++m) {
    if (lowered == months[m]) return static_cast<std::int64_t>(m + 1);
  }
  return std::nullopt;
}

std::optional<std::int64_t> year_number(std::string_view word) {
  std::optional<std::int64_t> year = read_field(word, true);
  if (!year) return std::nullopt;
  if (word.size() != 2) return year;
  // Two-digit years: 00 to 69 are this century's, the rest the last's.
  return *year < 70 ? 2000 + *year : 1900 + *year;
}

// The first N words of the text into `words`, and how many there were: fewer than N when the
// text has fewer.
template <std::size_t N>
std::size_t first_words(std::string_view text, std::array<std::string_view, N>& words) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < N) {
    std::size_t n = adapter::space_at(text, i);
    if (n != 0) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && adapter::space_at(text, i) == 0)
      ++i;
    words[count++] = text.substr(start, i - start);
  }
  return count;
}

// "Fri, 01 Mar 2024 12:00:00 GMT", "1 Mar 2024", "Sun, 1 March 24 23:59 -0800".
std::optional<std::string> rfc822_form(std::string_view text) {
  std::size_t comma = text.find(", ");
  if (comma != std::string_view::npos) text = adapter::trim(text.substr(comma + 2));
  std::array<std::string_view, 5> words;
  std::size_t count = first_words(text, words);
  if (count < 3) return std::nullopt;
  std::optional<std::int64_t> day = read_field(words[0], false);
  if (!day || *day < 1 || *day > 31) return std::nullopt;
  std::optional<std::int64_t> month = month_number(words[1]);
  if (!month) return std::nullopt;
  std::optional<std::int64_t> year = year_number(words[2]);
  if (!year) return std::nullopt;
  std::optional<TimeOfDay> time = parse_time(count > 3 ? words[3] : "00:00:00");
  if (!time) return std::nullopt;
  std::optional<std::int64_t> zone = parse_zone(count > 4 ? words[4] : "Z");
  if (!zone) return std::nullopt;
  return format_timestamp(*year, *month, *day, time->hour, time->minute, time->second, *zone);
}

}  // namespace

std::optional<std::string> parse_date(std::string_view text) {
  text = adapter::trim(text);
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    if (auto date = numeric_form(text)) return date;
  }
  return rfc822_form(text);
}

}  // namespace date
