#include "adapter/text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace adapter {
namespace {

unsigned char byte(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]);
}

}  // namespace

std::size_t wide_space_at(std::string_view s, std::size_t i) {
  unsigned char b0 = byte(s, i);
  std::size_t left = s.size() - i;
  if (b0 == 0xC2) {
    if (left >= 2 && (byte(s, i + 1) == 0x85 || byte(s, i + 1) == 0xA0)) return 2;
    return 0;
  }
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

std::string_view trim(std::string_view s) {
  // No White_Space character straddles the point where trim_start stops, so the end comes out
  // the same as when trimmed first.
  return trim_end(trim_start(s));
}

void append_words(std::string& out, std::string_view s) {
  bool first = true;
  for_each_word(s, [&](std::string_view word) {
    if (!first) out += ' ';
    out += word;
    first = false;
  });
}

std::string join_words(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  append_words(out, s);
  return out;
}

namespace {

// Where the run of ASCII bytes that starts at s[i] ends.
std::size_t ascii_end(std::string_view s, std::size_t i) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte's high bit is all that tells it from ASCII.
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(x));
    if (high != 0) return i + static_cast<std::size_t>(__builtin_ctz(high));
  }
#endif
  while (i < s.size() && byte(s, i) < 0x80)
    ++i;
  return i;
}

// One sequence at a time, for processors without AVX2.
bool valid_utf8_by_sequence(std::string_view s) {
  std::size_t i = ascii_end(s, 0);
  while (i < s.size()) {
    std::size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i = ascii_end(s, i + n);
  }
  return true;
}

#if defined(__x86_64__)

// Keiser and Lemire's check, 32 bytes at a time. Nearly every error shows in two adjacent bytes:
// three table look-ups, by the high and low nibble of the first and the high nibble of the
// second, each give the errors that nibble allows, and a bit left in all three is an error. The
// rest is where continuation bytes must be: two after a 3-byte lead and three after a 4-byte
// one, which is exactly where one continuation may follow another.
constexpr std::uint8_t too_short = 1 << 0;   // lead, then no continuation
constexpr std::uint8_t too_long = 1 << 1;    // ASCII, then a continuation
constexpr std::uint8_t overlong_3 = 1 << 2;  // E0 80..9F
constexpr std::uint8_t too_large = 1 << 3;   // F4 90..BF, F5..FF 90..BF
constexpr std::uint8_t surrogate = 1 << 4;   // ED A0..BF
constexpr std::uint8_t overlong_2 = 1 << 5;  // C0..C1 80..BF
constexpr std::uint8_t overlong_4 = 1 << 6;  // F0 80..8F; with F5..FF, 80..8F is too large
constexpr std::uint8_t two_conts = 1 << 7;   // a continuation, then another
// Whatever the first byte's low nibble.
constexpr std::uint8_t carry = too_short | too_long | two_conts;

// Indexed by a nibble; the errors of a pair that bytes with that nibble may be part of.
using NibbleTable = std::uint8_t[16];
alignas(16) constexpr NibbleTable first_high = {
    // 0_ to 7_: ASCII; 8_ to B_: continuations
    too_long, too_long, too_long, too_long, too_long, too_long, too_long, too_long, two_conts,
    two_conts, two_conts, two_conts,
    // C_, D_, E_, F_: leads
    too_short | overlong_2, too_short, too_short | overlong_3 | surrogate,
    too_short | too_large | overlong_4};
alignas(16) constexpr NibbleTable first_low = {
    // _0, _1
    carry | overlong_3 | overlong_2 | overlong_4, carry | overlong_2,
    // _2 to _4
    carry, carry, carry | too_large,
    // _5 to _F, with the surrogates after ED at _D
    carry | too_large | overlong_4, carry | too_large | overlong_4, carry | too_large | overlong_4,
    carry | too_large | overlong_4, carry | too_large | overlong_4, carry | too_large | overlong_4,
    carry | too_large | overlong_4, carry | too_large | overlong_4,
    carry | too_large | overlong_4 | surrogate, carry | too_large | overlong_4,
    carry | too_large | overlong_4};
alignas(16) constexpr NibbleTable second_high = {
    // 0_ to 7_: ASCII
    too_short, too_short, too_short, too_short, too_short, too_short, too_short, too_short,
    // 8_, 9_, A_, B_: continuations
    too_long | overlong_2 | two_conts | overlong_3 | overlong_4,
    too_long | overlong_2 | two_conts | overlong_3 | too_large,
    too_long | overlong_2 | two_conts | surrogate | too_large,
    too_long | overlong_2 | two_conts | surrogate | too_large,
    // C_ to F_: leads
    too_short, too_short, too_short, too_short};

__attribute__((target("avx2"))) __m256i look_up(const NibbleTable& table, __m256i nibbles) {
  const __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(table));
  return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(lane), nibbles);
}

// Each byte of the block with the n bytes before it, from the block before, shifted in.
template <int n>
__attribute__((target("avx2"))) __m256i earlier(__m256i block, __m256i before) {
  const __m256i seam = _mm256_permute2x128_si256(before, block, 0x21);
  return _mm256_alignr_epi8(block, seam, 16 - n);
}

__attribute__((target("avx2"))) __m256i errors_in(__m256i block, __m256i before) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i prev1 = earlier<1>(block, before);
  const __m256i pairs = _mm256_and_si256(
      _mm256_and_si256(look_up(first_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                       look_up(first_low, _mm256_and_si256(prev1, nibble))),
      look_up(second_high, _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble)));
  // The high bit is left where the byte two after an E0..FF or three after an F0..FF is.
  const __m256i third = _mm256_subs_epu8(earlier<2>(block, before), _mm256_set1_epi8(0xE0 - 0x80));
  const __m256i fourth = _mm256_subs_epu8(earlier<3>(block, before), _mm256_set1_epi8(0xF0 - 0x80));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, pairs);
}

__attribute__((target("avx2"))) bool valid_utf8_avx2(std::string_view s) {
  __m256i before = _mm256_setzero_si256(), errors = before;
  std::size_t i = 0;
  for (; i + 32 <= s.size(); i += 32) {
    const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.data() + i));
    errors = _mm256_or_si256(errors, errors_in(block, before));
    before = block;
  }
  if (i < s.size()) {
    // The end padded with ASCII, which any sequence cut off there fails on.
    alignas(32) char tail[32] = {};
    std::memcpy(tail, s.data() + i, s.size() - i);
    const __m256i block = _mm256_load_si256(reinterpret_cast<const __m256i*>(tail));
    errors = _mm256_or_si256(errors, errors_in(block, before));
    before = block;
  }
  // Nor may the last block end in a lead whose sequence would go on past it: 0xC0 and up as its
  // last byte, 0xE0 and up one before, 0xF0 and up two before.
  const __m256i lead_limits =
      _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                       static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  errors = _mm256_or_si256(errors, _mm256_subs_epu8(before, lead_limits));
  return _mm256_testz_si256(errors, errors) != 0;
}

#endif

}  // namespace

bool valid_utf8(std::string_view s) {
#if defined(__x86_64__)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  if (avx2) return valid_utf8_avx2(s);
#endif
  return valid_utf8_by_sequence(s);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string_view utf8_prefix(std::string_view s, std::size_t bytes) {
  if (s.size() <= bytes) return s;
  // A sequence is at most four bytes: at most three of them can lie before the cut.
  std::size_t end = bytes;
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
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace adapter
