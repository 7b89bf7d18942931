// A date is read as its text runs: the date in one of two forms, then its time of day and its
// zone; what it names is then written as a timestamp in UTC.
#include "date/date.hpp"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#include "date/calendar.hpp"
#include "text/text.hpp"

namespace date {
namespace {

// The whole text as a decimal integer: "+" (or "-" when signed) may come first, then at least
// one digit. Any other byte, non-ASCII ones included, or a value outside 64 bits gives nothing.
std::optional<std::int64_t> read_field(std::string_view s, bool is_signed) {
  // Nearly every field is a few digits: read at once, with no room for an overflow.
  if (!s.empty() && s.size() <= 18 && text::is_digit(s[0])) {
    std::int64_t value = 0;
    for (char c : s) {
      if (!text::is_digit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  }
  // from_chars takes a "-" of its own, but no "+".
  bool plus = s.starts_with('+');
  if (plus) s.remove_prefix(1);
  if (s.starts_with('-') && (plus || !is_signed)) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The fixed-width field at [pos, pos + width); the caller has checked the text is long enough.
std::optional<std::int64_t> read_field_at(std::string_view s, std::size_t pos, std::size_t width,
                                          bool is_signed) {
  return read_field(s.substr(pos, width), is_signed);
}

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
    while (end < rest.size() && text::is_digit(rest[end]))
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
    prefix[i] = text::ascii_lower(word[i]);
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

// "Fri, 01 Mar 2024 12:00:00 GMT", "1 Mar 2024", "Sun, 1 March 24 23:59 -0800".
std::optional<std::string> rfc822_form(std::string_view text) {
  std::size_t comma = text.find(", ");
  if (comma != std::string_view::npos) text = text::trim(text.substr(comma + 2));
  std::array<std::string_view, 5> words;
  std::size_t count = 0;
  text::for_each_word(text, [&](std::string_view word) {
    words[count++] = word;
    return count < words.size();
  });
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
  text = text::trim(text);
  if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
    if (auto date = numeric_form(text)) return date;
  }
  return rfc822_form(text);
}

std::optional<TimeOfDay> parse_time(std::string_view text) {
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
  zone = text::trim(zone);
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
    if (!text::is_digit(c)) continue;
    if (count == 4) return std::nullopt;
    digits[count++] = c - '0';
  }
  if (count != 4) return std::nullopt;
  std::int64_t offset = (digits[0] * 10 + digits[1]) * 3600 + (digits[2] * 10 + digits[3]) * 60;
  return zone[0] == '+' ? -offset : offset;
}

namespace {

bool add_product(std::int64_t& total, std::int64_t value, std::int64_t factor) {
  std::int64_t product;
  return !__builtin_mul_overflow(value, factor, &product) &&
         !__builtin_add_overflow(total, product, &total);
}

// "{:0N}": a minus sign counts towards the width and the zeros come after it; wider values keep
// all their digits.
void append_padded(std::string& out, std::int64_t value, int width) {
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int sign = value < 0 ? 1 : 0;
  if (sign) out += '-';
  for (int k = n + sign; k < width; ++k)
    out += '0';
  while (n > 0)
    out += digits[--n];
}

}  // namespace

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
  if (of_day < 0) {
    day_number -= 1;
    of_day += 86400;
  }
  CivilDate date = civil_from_days(day_number);
  return timestamp_text(date.year, date.month, date.day, of_day / 3600, of_day % 3600 / 60,
                        of_day % 60);
}

std::string timestamp_text(std::int64_t year, std::int64_t month, std::int64_t day,
                           std::int64_t hour, std::int64_t minute, std::int64_t second) {
  const auto fits = [](std::int64_t value, std::int64_t limit) {
    return value >= 0 && value < limit;
  };
  if (fits(year, 10000) && fits(month, 100) && fits(day, 100) && fits(hour, 100) &&
      fits(minute, 100) && fits(second, 100)) {
    // Every field as wide as its template says, as in nearly every date: written at once.
    char out[] = "0000-00-00T00:00:00Z";
    const auto put = [&](std::size_t at, std::int64_t value, int width) {
      for (int k = width - 1; k >= 0; --k, value /= 10)
        out[at + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, second, 2);
    return std::string(out, sizeof out - 1);
  }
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

}  // namespace date
