// parse_date on any text, against a plain reading of its rules (in 128-bit arithmetic, so the
// reading itself never overflows): a result is always timestamp text, surrounding whitespace
// changes nothing, and a real day in the years 0 to 9999 reads back as itself.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "date/date.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

using Wide = __int128;

// No date and a false flag together mean that the text is not a date. With the flag set the date
// is left empty, and the caller skips the comparison.
struct Reading {
  std::optional<std::string> date;
  bool beyond_64_bits = false;  // what happens then is the implementer's to choose
};

bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal field of ASCII characters; `sign` allows a leading "-" as well as "+".
std::optional<Wide> field(std::string_view f, bool sign) {
  bool negative = false;
  if (!f.empty() && (f[0] == '+' || (sign && f[0] == '-'))) {
    negative = f[0] == '-';
    f.remove_prefix(1);
  }
  // A sign with no digits after it is not a number.
  if (f.empty()) return std::nullopt;
  Wide v = 0;
  for (char c : f) {
    if (!ascii_digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
    // One more than INT64_MAX is let through here because the sign is not yet applied, and
    // INT64_MIN has that magnitude. Testing after each digit also keeps `v` far from the 128-bit
    // limit.
    if (v > Wide(INT64_MAX) + 1) return std::nullopt;
  }
  v = negative ? -v : v;
  if (v > INT64_MAX) return std::nullopt;
  return v;
}

// Division in C++ rounds toward zero, but times before 1970 need rounding down: for -1 second and
// 86400 the quotient 0 is corrected to day -1.
Wide floor_div(Wide a, Wide b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01, counted in years that start in March, so that a leap day comes last. For
// 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 is
// 0. A day past the end of its month simply counts on into the next.
Wide days_from_civil(Wide y, Wide m, Wide d) {
  y -= m <= 2;
  Wide era = floor_div(y, 400);
  Wide yoe = y - era * 400;
  Wide doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  Wide doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string decimal(Wide v) {
  std::string digits;
  bool negative = v < 0;
  if (negative) v = -v;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  return negative ? "-" + digits : digits;
}

// The minus sign takes up one place of the width, so -5 at width 4 is "-005". Longer numbers are
// not cut.
std::string padded(Wide v, std::size_t width) {
  std::string s = decimal(v < 0 ? -v : v);
  std::size_t room = v < 0 ? width - 1 : width;
  if (s.size() < room) s.insert(0, room - s.size(), '0');
  return v < 0 ? "-" + s : s;
}

// Writes the fields as given, with no range check and no carry.
std::string timestamp(Wide y, Wide mo, Wide d, Wide h, Wide mi, Wide s) {
  return padded(y, 4) + "-" + padded(mo, 2) + "-" + padded(d, 2) + "T" + padded(h, 2) + ":" +
         padded(mi, 2) + ":" + padded(s, 2) + "Z";
}

// Adds everything up as seconds and splits the sum again, which carries any excess: 2023-02-30
// comes out as 2023-03-02. `zone` is what must be added to reach UTC, so 2023-01-01 00:30 with
// -3600 becomes 2022-12-31T23:30:00Z.
Reading format(Wide y, Wide mo, Wide d, Wide h, Wide mi, Wide s, Wide zone) {
  Wide seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s + zone;
  if (seconds > INT64_MAX || seconds < INT64_MIN) return {std::nullopt, true};
  Wide z = floor_div(seconds, 86400);
  Wide rest = seconds - z * 86400;
  // From here days_from_civil is run backwards, starting with the shift to its day count.
  z += 719468;
  Wide era = floor_div(z, 146097);
  Wide doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. For 1970-01-01, doe is 135080, and (135080 -
  // 92 + 3 - 0) / 365 gives 369.
  Wide yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  Wide doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so 10 is January and 11 is February; these two belong to the
  // next calendar year, which the last term of `year` adds.
  Wide mp = (5 * doy + 2) / 153;
  Wide day = doy - (153 * mp + 2) / 5 + 1;
  Wide month = mp < 10 ? mp + 3 : mp - 9;
  Wide year = yoe + era * 400 + (month <= 2);
  return {timestamp(year, month, day, rest / 3600, rest / 60 % 60, rest % 60), false};
}

struct Time {
  Wide h, m, s;
};

// Hours, minutes and seconds are not held to a range and may carry a sign; 25:61 passes, and
// format carries the excess over.
std::optional<Time> parse_time(std::string_view t) {
  if (t.size() <= 4 || t[2] != ':') return std::nullopt;
  auto h = field(t.substr(0, 2), true), m = field(t.substr(3, 2), true);
  if (!h || !m) return std::nullopt;
  Wide s = 0;
  // Seconds may be left out, but a colon in their place demands two more characters: "10:20" is a
  // time and "10:20:3" is not.
  if (t.size() > 5 && t[5] == ':') {
    if (t.size() < 8) return std::nullopt;
    auto sec = field(t.substr(6, 2), true);
    if (!sec) return std::nullopt;
    s = *sec;
  }
  return Time{*h, *m, s};
}

// Gives the seconds to add to reach UTC, so the sign is the reverse of the written one: "+0100"
// gives -3600, and EST, five hours behind, gives 18000.
std::optional<Wide> parse_zone(std::string_view z) {
  z = text::trim(z);
  if (z.empty() || z == "Z" || z == "z" || z == "UT" || z == "UTC" || z == "GMT") return 0;
  if (z == "EDT") return 14400;
  if (z == "EST" || z == "CDT") return 18000;
  if (z == "CST" || z == "MDT") return 21600;
  if (z == "MST" || z == "PDT") return 25200;
  if (z == "PST") return 28800;
  if (z[0] != '+' && z[0] != '-') return std::nullopt;
  // Characters other than digits are passed over, so "+01:00" reads as "+0100"; "+1:00" has only
  // three digits and is refused.
  std::string digits;
  for (char c : z.substr(1)) {
    if (ascii_digit(c)) digits += c;
  }
  if (digits.size() != 4) return std::nullopt;
  Wide v = ((digits[0] - '0') * 10 + (digits[1] - '0')) * 3600 +
           ((digits[2] - '0') * 10 + (digits[3] - '0')) * 60;
  return z[0] == '+' ? -v : v;
}

std::optional<Reading> numeric_form(std::string_view t) {
  if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  auto y = field(t.substr(0, 4), true);
  auto mo = field(t.substr(5, 2), false);
  auto d = field(t.substr(8, 2), false);
  if (!y || !mo || !d || *mo < 1 || *mo > 12 || *d < 1 || *d > 31) return std::nullopt;
  if (t.size() == 10) return Reading{timestamp(*y, *mo, *d, 0, 0, 0)};
  if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
  std::string_view rest = t.substr(11);
  auto time = parse_time(rest);
  if (!time) return std::nullopt;
  // parse_time has already made sure that 8 characters are there when the colon is. In
  // "10:20:30.5+01:00", end starts at 8, moves past ".5" to 10, and leaves "+01:00" as the zone.
  std::size_t end = rest.size() > 5 && rest[5] == ':' ? 8 : 5;
  if (end < rest.size() && rest[end] == '.') {
    ++end;
    while (end < rest.size() && ascii_digit(rest[end]))
      ++end;
  }
  auto zone = parse_zone(rest.substr(end));
  if (!zone) return std::nullopt;
  return format(*y, *mo, *d, time->h, time->m, time->s, *zone);
}

std::optional<Reading> rfc822_form(std::string_view t) {
  // Drops a leading weekday such as "Tue, "; without a comma the whole text is read.
  if (std::size_t comma = t.find(", "); comma != std::string_view::npos) t.remove_prefix(comma + 2);
  std::vector<std::string_view> words;
  text::for_each_word(text::trim(t), [&](std::string_view w) { words.push_back(w); });
  if (words.size() < 3) return std::nullopt;
  auto d = field(words[0], false);
  if (!d || *d < 1 || *d > 31) return std::nullopt;
  static constexpr std::array<std::string_view, 12> months = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  if (words[1].size() < 3) return std::nullopt;
  // Only the first three letters count, so "June" reads as "jun".
  std::string m(words[1].substr(0, 3));
  for (char& c : m) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  Wide month = 0;
  for (std::size_t i = 0; i < months.size(); ++i) {
    if (m == months[i]) month = static_cast<Wide>(i + 1);
  }
  if (month == 0) return std::nullopt;
  auto y = field(words[2], true);
  if (!y) return std::nullopt;
  // Applies to words of two characters only: "69" is 2069, "70" is 1970, and "003" stays year 3.
  if (words[2].size() == 2) *y += *y < 70 ? 2000 : 1900;
  // A missing time means midnight and a missing zone means UTC. Words after the fifth are ignored.
  auto time = parse_time(words.size() > 3 ? words[3] : "00:00:00");
  if (!time) return std::nullopt;
  auto zone = parse_zone(words.size() > 4 ? words[4] : "Z");
  if (!zone) return std::nullopt;
  return format(*y, month, *d, time->h, time->m, time->s, *zone);
}

Reading reference_date(std::string_view text) {
  std::string_view t = text::trim(text);
  // A text that fails the numeric form anywhere, even in its zone, is still tried as the other
  // form.
  if (auto r = numeric_form(t)) return *r;
  if (auto r = rfc822_form(t)) return *r;
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  auto parsed = date::parse_date(text);
  // U+3000 is a space of three bytes in UTF-8, so trimming has to know more than ASCII whitespace.
  FUZZ_CHECK(date::parse_date(" \t" + std::string(text) + "\r\n\u3000") == parsed);
  Reading expected = reference_date(text);
  // Beyond 64 bits either outcome is accepted, but a date that does come back must still pass the
  // timestamp checks below.
  if (!expected.beyond_64_bits) FUZZ_CHECK(parsed == expected.date);
  if (!parsed) return 0;

  auto stamp = fuzz::read_timestamp(*parsed);
  FUZZ_CHECK(stamp.has_value());
  // A date alone is written as read, so "2023-02-30" stays a day that its month lacks; only the
  // time of day path rolls such a day over. Real days come back unchanged.
  if (stamp->year >= 0 && stamp->year <= 9999 &&
      stamp->day <= fuzz::days_in_month(stamp->year, stamp->month)) {
    FUZZ_CHECK(date::parse_date(*parsed) == parsed);
  }
  return 0;
}
