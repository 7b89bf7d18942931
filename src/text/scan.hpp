// The byte scans the readers run over whole texts, sixteen bytes at a time where the processor
// has SSE2: each finds the first byte of a kind, told by the byte itself or by its classes in the
// table of char_class.hpp (and, for the whitespace scans, by the bytes after it). The program's
// vector code is here and nowhere else; the UTF-8 check is simdjson's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/char_class.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace text {

namespace scan_detail {

#if defined(__SSE2__)

inline __m128i load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline __m128i is(__m128i x, unsigned char c) {
  return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(c)));
}

// Bytes from lo to hi, compared without sign.
inline __m128i in_range(__m128i x, unsigned char lo, unsigned char hi) {
  const __m128i low = lo == 0 ? x : _mm_max_epu8(x, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(static_cast<char>(hi))), x);
}

// The bytes of x of any of `classes`, each class spelled as the table defines it.
template <std::uint8_t classes>
inline __m128i of_class(__m128i x) {
  static_assert((classes & ~(ascii_space | wide_space_lead | digit | letter | json_escaped |
                             markup_start)) == 0,
                "a class without a vector test");
  __m128i m = _mm_setzero_si128();
  if constexpr ((classes & ascii_space) != 0) {
    m = _mm_or_si128(m, _mm_or_si128(is(x, ' '), in_range(x, 0x09, 0x0D)));
  }
  if constexpr ((classes & wide_space_lead) != 0) {
    m = _mm_or_si128(m, _mm_or_si128(is(x, 0xC2), in_range(x, 0xE1, 0xE3)));
  }
  if constexpr ((classes & digit) != 0) m = _mm_or_si128(m, in_range(x, '0', '9'));
  if constexpr ((classes & letter) != 0) {
    m = _mm_or_si128(m, in_range(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z'));
  }
  if constexpr ((classes & json_escaped) != 0) {
    m = _mm_or_si128(m,
                     _mm_or_si128(in_range(x, 0x00, 0x1F), _mm_or_si128(is(x, '"'), is(x, '\\'))));
  }
  if constexpr ((classes & markup_start) != 0) {
    m = _mm_or_si128(m, _mm_or_si128(is(x, '<'), is(x, '&')));
  }
  return m;
}

inline unsigned bits(__m128i m) {
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}

#endif

inline std::size_t lowest(unsigned bits) {
  return static_cast<std::size_t>(__builtin_ctz(bits));
}

// The first byte at or after i that is of one of `classes` (`in`) or of none of them.
template <std::uint8_t classes, bool in>
inline std::size_t find_by_class(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
#if defined(__SSE2__)
  // Names and short values go byte by byte, without the vector set-up.
  if (n >= 16 && i < n) {
    auto hits = [](const char* p) {
      const unsigned b = bits(of_class<classes>(load(p)));
      return in ? b : ~b & 0xFFFFu;
    };
    for (; i + 16 <= n; i += 16) {
      if (const unsigned b = hits(s.data() + i); b != 0) return i + lowest(b);
    }
    if (i == n) return n;
    // The rest as the end of the last sixteen bytes, without the bytes before s[i].
    const std::size_t last = n - 16;
    const unsigned b = hits(s.data() + last) >> (i - last);
    return b != 0 ? i + lowest(b) : n;
  }
#endif
  while (i < n && in_class(s[i], classes) != in)
    ++i;
  return i;
}

}  // namespace scan_detail

// The first `c` at or after `from` in s, or npos. Tags and text runs are short, so the next
// sixty-four bytes are looked at before the library search is called.
inline std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  const char* p = s.data() + from;
  const std::size_t left = s.size() - from;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; k + 16 <= left && k < 64; k += 16) {
    const unsigned b = scan_detail::bits(_mm_cmpeq_epi8(scan_detail::load(p + k), wanted));
    if (b != 0) return from + k + scan_detail::lowest(b);
  }
#endif
  const void* found = std::memchr(p + k, c, left - k);
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
}

// The first i at or after `from` where s[i] and s[i + 1] are the letters `a` and `b` (given in
// lower case) in either case, or npos.
inline std::size_t find_letter_pair(std::string_view s, std::size_t from, char a, char b) {
  const std::size_t n = s.size();
  std::size_t i = from;
  auto folded = [](char c) { return static_cast<char>(c | 0x20); };
#if defined(__SSE2__)
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (; i + 17 <= n; i += 16) {
    const __m128i x = _mm_or_si128(scan_detail::load(s.data() + i), case_bit);
    const __m128i y = _mm_or_si128(scan_detail::load(s.data() + i + 1), case_bit);
    const unsigned hits = scan_detail::bits(
        _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(a)), _mm_cmpeq_epi8(y, _mm_set1_epi8(b))));
    if (hits != 0) return i + scan_detail::lowest(hits);
  }
#endif
  for (; i + 1 < n; ++i) {
    if (folded(s[i]) == a && folded(s[i + 1]) == b) return i;
  }
  return std::string_view::npos;
}

// The first byte at or after `from` (at most s.size()) of one of `classes`, or s.size().
template <std::uint8_t classes>
inline std::size_t find_class(std::string_view s, std::size_t from) {
  return scan_detail::find_by_class<classes, true>(s, from);
}

// The first byte at or after `from` (at most s.size()) of none of `classes`, or s.size().
template <std::uint8_t classes>
inline std::size_t find_not_class(std::string_view s, std::size_t from) {
  return scan_detail::find_by_class<classes, false>(s, from);
}

// The first byte at or after `from` where collapsing whitespace may change the text, or s.size():
// a byte of the classes ascii_space or wide_space_lead, unless it is a ' ' followed by a byte of
// neither (a ' ' at the end is followed by nothing).
inline std::size_t find_irregular_space(std::string_view s, std::size_t from) {
  constexpr std::uint8_t starts = ascii_space | wide_space_lead;
  const std::size_t n = s.size();
  std::size_t i = from;
#if defined(__SSE2__)
  // The byte after the sixteenth counts as of the classes: a ' ' there stops the scan (within a
  // step it is masked off and looked at again as the first of the next).
  auto irregular = [](const char* p) {
    const __m128i x = scan_detail::load(p);
    const unsigned start = scan_detail::bits(scan_detail::of_class<starts>(x));
    const unsigned space = scan_detail::bits(scan_detail::is(x, ' '));
    const unsigned next_start = start >> 1 | 0x8000u;
    return start & ~(space & ~next_start);
  };
  // Fifteen bytes a step: the sixteenth is looked at again as the first of the next step.
  for (; i + 16 <= n; i += 15) {
    if (const unsigned b = irregular(s.data() + i) & 0x7FFFu; b != 0) {
      return i + scan_detail::lowest(b);
    }
  }
  if (i < n && n >= 16) {
    // The last sixteen bytes of the text, its last byte among them.
    const std::size_t last = n - 16;
    const unsigned b = irregular(s.data() + last) >> (i - last);
    return b != 0 ? i + scan_detail::lowest(b) : n;
  }
#endif
  for (; i < n; ++i) {
    if (!in_class(s[i], starts)) continue;
    if (s[i] == ' ' && i + 1 < n && !in_class(s[i + 1], starts)) continue;
    return i;
  }
  return n;
}

// The first byte at or after `from` that may keep a text from being tidy, or s.size(): a byte of
// the classes ascii_space or wide_space_lead, unless it is a ' ' followed by neither ' ' nor
// '\n', or a '\n' followed by neither ' ' nor two more '\n' (nothing follows the last byte).
inline std::size_t find_untidy_space(std::string_view s, std::size_t from) {
  constexpr std::uint8_t starts = ascii_space | wide_space_lead;
  const std::size_t n = s.size();
  std::size_t i = from;
#if defined(__SSE2__)
  using scan_detail::is;
  // Reads the two bytes after the sixteen.
  auto untidy = [](const char* p) {
    const __m128i x = scan_detail::load(p), next = scan_detail::load(p + 1),
                  after = scan_detail::load(p + 2);
    const __m128i next_space = is(next, ' '), next_line = is(next, '\n');
    const __m128i single_space = _mm_andnot_si128(_mm_or_si128(next_space, next_line), is(x, ' '));
    const __m128i single_line = _mm_andnot_si128(
        _mm_or_si128(next_space, _mm_and_si128(next_line, is(after, '\n'))), is(x, '\n'));
    return scan_detail::bits(_mm_andnot_si128(_mm_or_si128(single_space, single_line),
                                              scan_detail::of_class<starts>(x)));
  };
  for (; i + 18 <= n; i += 16) {
    if (const unsigned b = untidy(s.data() + i); b != 0) return i + scan_detail::lowest(b);
  }
#endif
  auto at = [&](std::size_t k) { return k < n ? s[k] : '\0'; };
  for (; i < n; ++i) {
    if (!in_class(s[i], starts)) continue;
    if (s[i] == ' ' && at(i + 1) != ' ' && at(i + 1) != '\n') continue;
    if (s[i] == '\n' && at(i + 1) != ' ' && !(at(i + 1) == '\n' && at(i + 2) == '\n')) continue;
    return i;
  }
  return n;
}

// Writes the sixteen lower-case hexadecimal digits of v at `out`, most significant first.
inline void write_hex64(char* out, std::uint64_t v) {
#if defined(__SSE2__)
  // Each byte's two nibbles side by side, high first, then each nibble its digit: '0' + n, and
  // 39 more from 'a' on.
  const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(__builtin_bswap64(v)));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
  const __m128i low = _mm_and_si128(bytes, low_nibbles);
  const __m128i nibbles = _mm_unpacklo_epi8(high, low);
  const __m128i letters =
      _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('a' - '0' - 10));
  const __m128i digits = _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), digits);
#else
  for (int shift = 60; shift >= 0; shift -= 4)
    *out++ = "0123456789abcdef"[(v >> shift) & 0xF];
#endif
}

}  // namespace text
