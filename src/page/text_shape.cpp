#include "page/text_shape.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "adapter/text.hpp"

namespace feed {
namespace {

// Per byte: 0 part of a word, 1 ASCII whitespace, 2 the lead byte of a possible wide space.
constexpr std::array<unsigned char, 256> byte_classes = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0x09; c <= 0x0D; ++c)
    t[c] = 1;
  t[' '] = 1;
  t[0xC2] = t[0xE1] = t[0xE2] = t[0xE3] = 2;
  return t;
}();

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit set in every byte of x below n (n at most 0x80), counting from the lowest byte up
// to the first such byte exactly; higher bytes may be flagged falsely, which only costs speed.
inline std::uint64_t bytes_below(std::uint64_t x, unsigned n) {
  return (x - ones * n) & ~x & highs;
}

}  // namespace

void append_collapsed(std::string& out, std::string_view chunk) {
  const std::size_t old = out.size();
  const std::size_t n = chunk.size();
  // Every input byte gives at most one output byte; the first whitespace of a run is written as
  // a space and the rest of the run is dropped.
  out.resize_and_overwrite(old + n, [&](char* buf, std::size_t) {
    const char* s = chunk.data();
    char* d = buf + old;
    bool last_space = false;
    std::size_t i = 0;
    while (i < n) {
      if (i + 8 <= n) {
        std::uint64_t x;
        std::memcpy(&x, s + i, 8);
        // Plain ASCII with single spaces is copied eight bytes at a time, up to the first byte
        // that needs a look of its own.
        const std::uint64_t spaces = bytes_below(x ^ (ones * ' '), 1);
        const std::uint64_t special = bytes_below(x, ' ') | (x & highs);
        const std::uint64_t doubled = spaces & ((spaces << 8) | (last_space ? 0x80 : 0));
        const std::uint64_t stop = special | doubled;
        const std::size_t plain =
            stop == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(stop)) / 8;
        std::memcpy(d, &x, 8);  // room: the output never runs ahead of the input
        if (plain != 0) {
          d += plain;
          i += plain;
          last_space = s[i - 1] == ' ';
          continue;
        }
      }
      // One character at a time through whitespace runs and non-ASCII text.
      do {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const unsigned char k = byte_classes[c];
        const std::size_t w = k == 0 ? 0 : k == 1 ? 1 : adapter::space_at(chunk, i);
        if (w == 0) {
          *d++ = static_cast<char>(c);
          last_space = false;
          ++i;
        } else {
          if (!last_space) *d++ = ' ';
          last_space = true;
          i += w;
          // Indentation: skip the spaces that follow eight at a time.
          while (i + 8 <= n) {
            std::uint64_t y;
            std::memcpy(&y, s + i, 8);
            y ^= ones * ' ';
            if (y != 0) {
              i += static_cast<std::size_t>(__builtin_ctzll(y)) / 8;
              break;
            }
            i += 8;
          }
        }
      } while (i < n && (static_cast<unsigned char>(s[i]) <= ' ' ||
                         static_cast<unsigned char>(s[i]) >= 0x80));
    }
    return static_cast<std::size_t>(d - buf);
  });
}

std::string collapse_spaces(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size());
  append_collapsed(out, chunk);
  return out;
}

std::string tidy_text(std::string_view text) {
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
    } else if (++empty_lines == 1) {
      out += '\n';
    }
    pos = end + 1;
  }
  return std::string(adapter::trim(out));
}

}  // namespace feed
