// The first whitespace character of a text, found eight bytes at a time: tag names and attribute
// values are scanned for it on every tag.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "adapter/text.hpp"

namespace feed {

// Offset of the first whitespace character in s at or after `from`, or the length of s.
inline std::size_t find_space(std::string_view s, std::size_t from = 0) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::size_t i = from;
  // Tag names and most values are short runs of visible ASCII.
  while (i < s.size() && static_cast<unsigned char>(s[i] - 0x21) < 0x5E)
    ++i;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t x;
      std::memcpy(&x, s.data() + i, 8);
      // Bytes that may start whitespace: below "!" or not ASCII.
      const std::uint64_t maybe = ((x - ones * 0x21) & ~x & highs) | (x & highs);
      if (maybe == 0) {
        i += 8;
        continue;
      }
      i += static_cast<std::size_t>(__builtin_ctzll(maybe)) / 8;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return i;
    } else if ((c == 0xC2 || (c >= 0xE1 && c <= 0xE3)) && adapter::space_at(s, i) != 0) {
      return i;  // only these lead bytes start a wide space
    }
    ++i;
  }
  return s.size();
}

}  // namespace feed
