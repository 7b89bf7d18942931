#include "text/text.hpp"

#include <simdjson.h>

namespace text {
namespace {

// char may be signed, and then 0xC2 would compare as a negative number and match no case.
unsigned char byte(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

}  // namespace

// Returns the length in bytes of the space, or 0. s[i] must exist, but a sequence cut short by the
// end gives 0.
std::size_t wide_space_at(std::string_view s, std::size_t i) {
  unsigned char b0 = byte(s, i);
  std::size_t left = s.size() - i;
  if (b0 == 0xC2) {
    if (left >= 2 && (byte(s, i + 1) == 0x85 || byte(s, i + 1) == 0xA0)) return 2;
    return 0;
  }
  // Comes after the two-byte case, so that U+00A0 in the last two bytes still counts.
  if (left < 3) return 0;
  unsigned char b1 = byte(s, i + 1), b2 = byte(s, i + 2);
  switch (b0) {
    case 0xE1:  // U+1680
      return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:
      if (b1 == 0x80) {  // U+2000..U+200A, U+2028, U+2029, U+202F
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      }
      return b1 == 0x81 && b2 == 0x9F ? 3 : 0;  // U+205F
    case 0xE3:                                  // U+3000
      return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

std::size_t space_before(std::string_view s, std::size_t end) {
  if (end == 0) return 0;
  if (is_ascii_space(s[end - 1])) return 1;
  if (byte(s, end - 1) < 0x80) return 0;
  // Cutting s at `end` keeps later bytes from completing a space: with E2 80 before `end` and A8
  // after it, the result is 0.
  if (end >= 2 && wide_space_at(s.substr(0, end), end - 2) == 2) return 2;
  if (end >= 3 && wide_space_at(s.substr(0, end), end - 3) == 3) return 3;
  return 0;
}

std::string_view trim_start(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t n = space_at(s, start);
    if (n == 0) break;
    start += n;
  }
  return s.substr(start);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t n = space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim_slowly(std::string_view s) {
  // No White_Space character straddles the point where trim_start stops, so the end comes out
  // the same as when trimmed first.
  return trim_end(trim_start(s));
}

// `first` starts afresh on each call, so no space is put between what `out` already holds and the
// first word.
void append_words(std::string& out, std::string_view s) {
  bool first = true;
  for_each_word(s, [&](std::string_view word) {
    if (!first) out += ' ';
    out += word;
    first = false;
  });
}

std::string join_words(std::string_view s) {
  // Nearly every title is its words joined already: one scan, and the copy handed out.
  if (s.empty()) return {};
  if (find_irregular_space(s, 0) == s.size() && space_at(s, 0) == 0 &&
      space_before(s, s.size()) == 0) {
    return std::string(s);
  }
  std::string out;
  out.reserve(s.size());
  append_words(out, s);
  return out;
}

bool valid_utf8(std::string_view s) {
  // Chosen for the processor at the first call, as fast on non-ASCII text as on ASCII.
  return simdjson::validate_utf8(s.data(), s.size());
}

std::size_t write_utf8(char* out, char32_t c) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, write_utf8(bytes, c));
}

std::string_view utf8_prefix(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  // A sequence is at most four bytes: at most three of them can lie before the cut.
  std::size_t end = bytes;
  // s[end] is the first byte left out; while it continues a sequence, the cut would split a
  // character. For 61 C3 A9 cut to 2 bytes, `end` moves from A9 to C3 and only 61 stays.
  for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80;
       ++back) {
    --end;
  }
  if ((static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) end = bytes;  // not UTF-8 here
  return s.substr(0, end);
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad;
    std::size_t n = utf8_sequence(bytes, i, &bad);
    if (n == 0) {
      // U+FFFD takes three bytes, so the result can outgrow the reserved size.
      out += "\xEF\xBF\xBD";
      // `bad` must be at least 1 here, or the loop would not advance.
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace text
