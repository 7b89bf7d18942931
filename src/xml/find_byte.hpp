// The byte search the scanners share. Tags and text runs are short, so the next sixty-four bytes
// are looked at before the library search is called.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml {

// The first `c` at or after `from` in s, or npos.
inline std::size_t find_byte(std::string_view s, std::size_t from, char c) {
  const char* p = s.data() + from;
  const std::size_t left = s.size() - from;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; k + 16 <= left && k < 64; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, wanted)));
    if (bits != 0) return from + k + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  const void* found = std::memchr(p + k, c, left - k);
  return found == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(found) - s.data());
}

}  // namespace xml
