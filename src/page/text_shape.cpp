#include "page/text_shape.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "adapter/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace page {
namespace {

// A byte of a word: one that starts no whitespace character.
inline bool word_byte_at(std::string_view s, std::size_t i) {
  return adapter::space_at(s, i) == 0;
}

#if defined(__SSE2__)
// Bits of the 16 bytes at p that collapsing might change: control bytes, lead bytes of possible
// wide spaces, and spaces not followed by a plain word byte. A space in the last lane is always
// flagged, since the byte after it is not looked at.
inline unsigned irregular16(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_srli_si128(x, 1);
  auto at_most = [](__m128i v, char c) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(c)), v);
  };
  auto lead = [](__m128i v) {
    __m128i e1_e3 = _mm_cmpeq_epi8(
        _mm_min_epu8(_mm_max_epu8(v, _mm_set1_epi8(char(0xE1))), _mm_set1_epi8(char(0xE3))), v);
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xC2))), e1_e3);
  };
  const __m128i space = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  const __m128i next_not_plain = _mm_or_si128(at_most(next, ' '), lead(next));
  const __m128i irregular =
      _mm_or_si128(_mm_or_si128(at_most(x, 0x1F), lead(x)), _mm_and_si128(space, next_not_plain));
  return static_cast<unsigned>(_mm_movemask_epi8(irregular));
}
#endif

// End of the run from `i` that collapsing leaves as it is: words joined by single spaces. The
// byte before `i` is a word byte, and so is the last byte of the run.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  for (;;) {
#if defined(__SSE2__)
    // Fifteen bytes a step: the sixteenth is looked at again as the first of the next step.
    while (i + 16 <= n) {
      const unsigned bits = irregular16(s.data() + i) & 0x7FFF;
      if (bits == 0) {
        i += 15;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(bits));
      break;
    }
    if (i + 16 > n && n >= 16 && i < n) {
      // The last sixteen bytes of the text, of which those before `i` were looked at already.
      const std::size_t base = n - 16;
      const unsigned bits = irregular16(s.data() + base) >> (i - base);
      if (bits == 0) return n;
      i += static_cast<std::size_t>(std::countr_zero(bits));
    }
#endif
    if (i >= n) return n;
    if (word_byte_at(s, i)) {
      ++i;
    } else if (s[i] == ' ' && i + 1 < n && word_byte_at(s, i + 1)) {
      i += 2;
    } else {
      return i;
    }
  }
}

#if defined(__SSE2__)
// Bits of the 16 bytes at p that may keep a text from being tidy already: whitespace other than
// single spaces inside lines and at most one empty line, and lead bytes of possible wide spaces.
// Reads p[17].
inline unsigned untidy16(const char* p) {
  auto load = [](const char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  const __m128i x = load(p), next = load(p + 1), after = load(p + 2);
  const __m128i space = is(x, ' '), line = is(x, '\n');
  const __m128i next_space = is(next, ' '), next_line = is(next, '\n');
  const __m128i other_ws = _mm_andnot_si128(
      line,
      _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(x, _mm_set1_epi8(0x09)), _mm_set1_epi8(0x0D)), x));
  const __m128i e1_e3 = _mm_cmpeq_epi8(
      _mm_min_epu8(_mm_max_epu8(x, _mm_set1_epi8(char(0xE1))), _mm_set1_epi8(char(0xE3))), x);
  const __m128i lead = _mm_or_si128(is(x, char(0xC2)), e1_e3);
  __m128i bad = _mm_or_si128(other_ws, lead);
  bad = _mm_or_si128(bad, _mm_and_si128(space, _mm_or_si128(next_space, next_line)));
  bad = _mm_or_si128(bad, _mm_and_si128(line, next_space));
  bad = _mm_or_si128(bad, _mm_and_si128(_mm_and_si128(line, next_line), is(after, '\n')));
  return static_cast<unsigned>(_mm_movemask_epi8(bad));
}
#endif

// True when tidy_text would give the text back unchanged: no whitespace at either end, only
// single spaces and line breaks inside, never two empty lines in a row.
bool already_tidy(std::string_view s) {
  const std::size_t n = s.size();
  if (n == 0) return true;
  if (adapter::space_at(s, 0) != 0 || adapter::space_before(s, n) != 0) return false;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    while (i + 18 <= n) {
      unsigned bits = untidy16(s.data() + i);
      if (bits == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(bits));
      break;
    }
    if (i >= n) break;
#endif
    const char c = s[i];
    std::size_t w = adapter::space_at(s, i);
    if (w == 0) {
      ++i;
    } else if (c == ' ') {
      if (adapter::space_at(s, i + 1) != 0) return false;  // a space never ends the text
      ++i;
    } else if (c == '\n') {
      // Nor does a line break; a line never begins with a space, and one empty line is allowed.
      if (s[i + 1] == ' ') return false;
      if (s[i + 1] == '\n') {
        if (s[i + 2] == ' ' || s[i + 2] == '\n') return false;
        ++i;
      }
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void append_collapsed(std::string& out, std::string_view chunk) {
  const std::size_t n = chunk.size();
  std::size_t i = 0;
  bool pending_space = false;
  while (i < n) {
    std::size_t w = adapter::space_at(chunk, i);
    if (w != 0) {
      pending_space = true;
      i += w;
      // Indentation: the spaces that follow go eight at a time.
      while (i + 8 <= n) {
        std::uint64_t y;
        std::memcpy(&y, chunk.data() + i, 8);
        y ^= 0x2020202020202020ULL;
        if (y != 0) {
          if constexpr (std::endian::native == std::endian::little) {
            i += static_cast<std::size_t>(std::countr_zero(y)) / 8;
          }
          break;
        }
        i += 8;
      }
      continue;
    }
    // Words already joined by single spaces are copied as one run.
    std::size_t j = plain_run_end(chunk, i + 1);
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(chunk, i, j - i);
    i = j;
  }
  if (pending_space) out += ' ';
}

std::string tidy_text(std::string_view text) {
  // An item's text from the feed is page_text's output and nearly always tidy already: one scan
  // instead of a rebuild.
  if (already_tidy(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t empty_lines = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char* nl =
        static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
    std::size_t end = nl ? static_cast<std::size_t>(nl - text.data()) : text.size();
    std::size_t before = out.size();
    // A trimmed line collapses to its words joined by single spaces.
    append_collapsed(out, adapter::trim(text.substr(pos, end - pos)));
    if (out.size() != before) {
      out += '\n';
      empty_lines = 0;
    } else if (++empty_lines == 1 && !out.empty()) {
      // Empty lines before the first word would only be trimmed away again.
      out += '\n';
    }
    pos = end + 1;
  }
  // Lines hold words only, so line breaks are all there is to trim, and only at the end.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

}  // namespace page
