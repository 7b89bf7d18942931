// Text basics shared by every reader: the Unicode White_Space set, trimming, words, UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace adapter {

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

// Byte length of the White_Space character that starts at s[i], or 0 when there is none.
std::size_t space_at(std::string_view s, std::size_t i);

// Byte length of the White_Space character that ends just before s[end], or 0.
std::size_t space_before(std::string_view s, std::size_t end);

// s without White_Space at either end.
std::string_view trim(std::string_view s);

// Calls f(word) for each maximal run of non-White_Space characters, in order.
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
    f(s.substr(start, i - start));
  }
}

// Appends the words of s to out, joined by single spaces.
void append_words(std::string& out, std::string_view s);

// The words of s joined by single spaces.
std::string join_words(std::string_view s);

bool valid_utf8(std::string_view s);

// The longest start of s of at most `bytes` bytes that does not end inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view s, std::size_t bytes);

// Appends the code point (a Unicode scalar value) in UTF-8.
void append_utf8(std::string& out, char32_t c);

// The bytes as text: each maximal invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace adapter
