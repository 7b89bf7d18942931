/*
 * Holds the checks on shape and the small decoders that the fuzz targets measure library results
 * against. White space rests on one UTF-8 decoder: white_space_at asks it for a code point, and
 * the tests for joined words and tidy text are built on top of that. The URL and timestamp readers
 * work on bytes alone and give a plain refusal for anything out of form. None of the functions
 * keeps state between calls, and the views returned point into the caller's text. Several index
 * without a bounds check, so the caller has to meet their preconditions.
 */
#include "support.hpp"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace fuzz {

void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

Split split_first_line(std::string_view text) {
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return {text, {}};
  return {text.substr(0, nl), text.substr(nl + 1)};
}

namespace {

// The cast keeps bytes from 0x80 up positive, which the masks and range tests in decode rely on.
unsigned byte_at(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool continuation(std::string_view s, std::size_t i) {
  return i < s.size() && (byte_at(s, i) & 0xC0) == 0x80;
}

// The code point of the well-formed UTF-8 sequence at s[i] and its length, or length 0.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t i) {
  // Sequences of four bytes give length 0, which is enough here because the highest code point in
  // white_space_code is U+3000. Starting at 0xC2 and requiring c >= 0x800 shuts out overlong
  // forms. For E3 80 80 the result is 3 << 12 = 0x3000, length 3.
  unsigned b = byte_at(s, i);
  if (b < 0x80) return {b, 1};
  if (b >= 0xC2 && b <= 0xDF && continuation(s, i + 1)) {
    return {((b & 0x1F) << 6) | (byte_at(s, i + 1) & 0x3F), 2};
  }
  if (b >= 0xE0 && b <= 0xEF && continuation(s, i + 1) && continuation(s, i + 2)) {
    char32_t c =
        ((b & 0x0F) << 12) | ((byte_at(s, i + 1) & 0x3F) << 6) | (byte_at(s, i + 2) & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
  }
  return {0, 0};
}

bool white_space_code(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool all_of(std::string_view s, const std::function<bool(char)>& f) {
  for (char c : s) {
    if (!f(c)) return false;
  }
  return true;
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// The two-digit field at s[at], when it lies in lo..hi.
std::optional<int> two_digits(std::string_view s, std::size_t at, int lo, int hi) {
  // Reads s[at] and s[at + 1] unchecked; read_timestamp has already fixed the length at 16 when it
  // calls this.
  if (!digit(s[at]) || !digit(s[at + 1])) return std::nullopt;
  int v = (s[at] - '0') * 10 + (s[at + 1] - '0');
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

}  // namespace

std::size_t white_space_at(std::string_view s, std::size_t i) {
  auto [c, n] = decode(s, i);
  return n != 0 && white_space_code(c) ? n : 0;
}

bool has_white_space(std::string_view s) {
  // Stepping by single bytes is enough: a continuation byte fits none of the lead ranges in
  // decode, so the middle of a character never counts as white space.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (white_space_at(s, i) != 0) return true;
  }
  return false;
}

bool ends_with_white_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    // The length must equal n, so that the character reaches exactly to the end. In " a" the space
    // is found at n = 2 but is one byte long, so it does not count.
    if (white_space_at(s, s.size() - n) == n) return true;
  }
  return false;
}

bool is_joined_words(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t n = white_space_at(s, i);
    if (n == 0) continue;
    if (s[i] != ' ' || i == 0 || i + 1 == s.size()) return false;
    if (white_space_at(s, i + 1) != 0) return false;
  }
  return true;
}

bool is_tidy(std::string_view s) {
  if (s.empty()) return true;
  bool previous_empty = false;
  bool first = true;
  std::string_view line;
  while (true) {
    std::size_t nl = s.find('\n');
    line = s.substr(0, nl);
    if (!is_joined_words(line)) return false;
    // "a\n\nb" passes, while "a\n\n\nb" fails on its second empty line. A text ending in a line
    // feed leaves an empty last line, which the final return refuses.
    if (line.empty() && (first || previous_empty)) return false;
    previous_empty = line.empty();
    first = false;
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return !line.empty();
}

bool is_normal_url(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else {
    return false;
  }
  if (url.find('#') != std::string_view::npos) return false;
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  std::string_view authority = rest.substr(0, slash);
  if (authority.find_first_of("?@") != std::string_view::npos) return false;
  if (!all_of(authority, [](char c) { return c < 'A' || c > 'Z'; })) return false;
  std::string_view path = rest.substr(slash);
  std::size_t q = path.find('?');
  if (q != std::string_view::npos) {
    if (q + 1 == path.size()) return false;
    path = path.substr(0, q);
  }
  // Each segment after a "/".
  while (!path.empty()) {
    path.remove_prefix(1);
    std::size_t next = path.find('/');
    std::string_view segment = path.substr(0, next);
    if (segment == "." || segment == "..") return false;
    if (next == std::string_view::npos) break;
    path.remove_prefix(next);
  }
  return true;
}

std::optional<Timestamp> read_timestamp(std::string_view text) {
  std::size_t p = text.starts_with('-') ? 1 : 0;
  std::size_t digits_start = p;
  while (p < text.size() && digit(text[p]))
    ++p;
  std::size_t digits = p - digits_start;
  // p counts the sign as well as the digits, so "-001" is wide enough and "999" is not. The limit
  // of 18 digits keeps the year within long long.
  if (digits == 0 || digits > 18 || p < 4) return std::nullopt;
  // Zero padding only fills the year up to four characters; a negative zero is not a year.
  if (p > 4 && text[digits_start] == '0') return std::nullopt;
  Timestamp t;
  for (std::size_t i = digits_start; i < p; ++i)
    t.year = t.year * 10 + (text[i] - '0');
  if (digits_start == 1) {
    if (t.year == 0) return std::nullopt;
    t.year = -t.year;
  }
  std::string_view rest = text.substr(p);
  // The length is tested first, which makes the fixed indexes here and in the two_digits calls
  // valid.
  if (rest.size() != 16 || rest[0] != '-' || rest[3] != '-' || rest[6] != 'T' || rest[9] != ':' ||
      rest[12] != ':' || rest[15] != 'Z') {
    return std::nullopt;
  }
  auto month = two_digits(rest, 1, 1, 12);
  auto day = two_digits(rest, 4, 1, 31);
  if (!month || !day || !two_digits(rest, 7, 0, 23) || !two_digits(rest, 10, 0, 59) ||
      !two_digits(rest, 13, 0, 59)) {
    return std::nullopt;
  }
  t.month = *month;
  t.day = *day;
  return t;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year and 1900 is not.
int days_in_month(long long year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : days[month - 1];
}

bool is_view_inside(std::string_view part, std::string_view whole) {
  // Addresses are compared as integers because ordering pointers into unrelated buffers has no
  // specified result.
  auto begin = reinterpret_cast<std::uintptr_t>(whole.data());
  auto at = reinterpret_cast<std::uintptr_t>(part.data());
  return at >= begin && at + part.size() <= begin + whole.size();
}

}  // namespace fuzz
