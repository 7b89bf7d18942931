// Text basics shared by every reader: the Unicode White_Space set, trimming, words, UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/char_class.hpp"
#include "text/scan.hpp"

namespace text {

// ASCII case folding, the only folding names, schemes, hosts and robots.txt keys get: A-Z only.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowercase(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = ascii_lower(c);
  return out;
}

// Equal ignoring ASCII case.
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Byte length of the multi-byte White_Space character at s[i], whose lead byte is of the class
// wide_space_lead, or 0.
std::size_t wide_space_at(std::string_view s, std::size_t i);

// Byte length of the White_Space character that starts at s[i], or 0 when there is none. ASCII is
// decided by the table alone.
inline std::size_t space_at(std::string_view s, std::size_t i) {
  const std::uint8_t k = char_class(s[i]);
  if ((k & (ascii_space | wide_space_lead)) == 0) return 0;
  return (k & ascii_space) != 0 ? 1 : wide_space_at(s, i);
}

// Byte length of the White_Space character that ends just before s[end], or 0.
std::size_t space_before(std::string_view s, std::size_t end);

// Offset of the first White_Space character in s at or after `from`, or the length of s.
inline std::size_t find_space(std::string_view s, std::size_t from = 0) {
  constexpr std::uint8_t starts = ascii_space | wide_space_lead;
  for (std::size_t i = find_class<starts>(s, from); i < s.size();
       i = find_class<starts>(s, i + 1)) {
    if (space_at(s, i) != 0) return i;
  }
  return s.size();
}

// s without White_Space at its start, at its end, or at either end.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// trim for a text whose first or last byte may be of White_Space.
std::string_view trim_slowly(std::string_view s);
// Inline: most texts have nothing to trim, and their first and last bytes tell it.
inline std::string_view trim(std::string_view s) {
  if (s.empty()) return s;
  const auto last = static_cast<unsigned char>(s.back());
  if (!in_class(s.front(), ascii_space | wide_space_lead) && last < 0x80 &&
      !is_ascii_space(s.back())) {
    return s;
  }
  return trim_slowly(s);
}

// Calls f(word) for each maximal run of non-White_Space characters, in order. An f that gives a
// bool ends the walk by giving false: a reader that wants the first few words reads no further.
template <class F>
void for_each_word(std::string_view s, F&& f) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (n != 0) {
      i += n;
      continue;
    }
    std::size_t start = i;
    while (i < s.size() && space_at(s, i) == 0)
      ++i;
    std::string_view word = s.substr(start, i - start);
    if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
      if (!f(word)) return;
    } else {
      f(word);
    }
  }
}

// Appends the words of s to out, joined by single spaces.
void append_words(std::string& out, std::string_view s);

// The words of s joined by single spaces.
std::string join_words(std::string_view s);

// True when s is all valid UTF-8.
bool valid_utf8(std::string_view s);

// Length of the valid UTF-8 sequence at s[i], or 0 when the bytes there are not one. On failure,
// *bad is the length of the maximal invalid subpart (at least 1).
inline std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t* bad) {
  auto b0 = static_cast<unsigned char>(s[i]);
  *bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      *bad = k;
      return 0;
    }
    auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) {
      *bad = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

// Byte length of the valid UTF-8 sequence that starts at s[i], or 0 when the bytes there are not
// one. Inline: the record writer checks every non-ASCII character of every text with it.
inline std::size_t utf8_length(std::string_view s, std::size_t i) {
  std::size_t bad;
  return utf8_sequence(s, i, &bad);
}

// The longest start of s of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view s, std::size_t bytes);

// Appends the code point (a Unicode scalar value) in UTF-8.
void append_utf8(std::string& out, char32_t c);

// The same written at `out`, which has room for four bytes; gives how many were written.
std::size_t write_utf8(char* out, char32_t c);

// The value of a hexadecimal digit (0-9, a-f, A-F), or -1.
inline int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The hexadecimal digit of n, below 16: lower case, or upper case when asked.
inline char hex_digit(unsigned n, bool upper = false) {
  return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[n];
}

// Appends the escape \u00XX of a byte: how JSON and TOML write a control character.
inline void append_u00(std::string& out, unsigned char b, bool upper = false) {
  const char escape[] = {'\\', 'u', '0', '0', hex_digit(b >> 4, upper), hex_digit(b & 0xF, upper)};
  out.append(escape, sizeof escape);
}

// The bytes as text: each maximal invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace text
