#include "xml/markup.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace feed {
namespace {

// The first `c` at or after `from`, or null. Tags sit close together and are short, so the
// next sixty-four bytes are looked at before the library search is called.
const char* find_byte(std::string_view s, std::size_t from, char c) {
  const char* p = s.data() + from;
  const std::size_t left = s.size() - from;
  std::size_t k = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(c);
  for (; k + 16 <= left && k < 64; k += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, wanted)));
    if (bits != 0) return p + k + __builtin_ctz(bits);
  }
#endif
  return static_cast<const char*>(std::memchr(p + k, c, left - k));
}

}  // namespace

std::optional<Markup> next_markup(std::string_view document, std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  if (from >= document.size()) return std::nullopt;
  const char* lt = find_byte(document, from, '<');
  if (lt == nullptr) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(lt - document.data());
  Markup m;
  m.start = start;
  const char second = start + 1 < document.size() ? document[start + 1] : '\0';

  if (second != '!' && second != '?') {
    const char* gt = find_byte(document, start + 1, '>');
    if (gt == nullptr) return std::nullopt;  // the "<" and all after it are text
    const std::size_t close = static_cast<std::size_t>(gt - document.data());
    m.kind = MarkupKind::tag;
    m.body = document.substr(start + 1, close - start - 1);
    m.end = close + 1;
    return m;
  }

  const std::string_view rest = document.substr(start);
  if (rest.starts_with("<![CDATA[")) {
    m.kind = MarkupKind::cdata;
    std::size_t close = document.find("]]>", start + 9);
    if (close == npos) {
      m.body = document.substr(start + 9);
      m.end = document.size();
    } else {
      m.body = document.substr(start + 9, close - start - 9);
      m.end = close + 3;
    }
    return m;
  }

  std::size_t close = npos;
  std::size_t close_len = 1;
  m.kind = MarkupKind::passed_over;
  if (rest.starts_with("<!--")) {
    close = document.find("-->", start + 4);
    close_len = 3;
  } else if (second == '?') {
    close = document.find("?>", start + 2);
    close_len = 2;
  } else {
    close = document.find('>', start + 2);
  }
  if (close == npos) {
    m.kind = MarkupKind::hides_rest;
    m.end = document.size();
  } else {
    m.end = close + close_len;
  }
  return m;
}

}  // namespace feed
