#include "page/text_shape.hpp"

#include <array>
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

// Byte length of the whitespace character at s[i], or 0; ASCII is decided by the table alone.
inline std::size_t space_len(std::string_view s, std::size_t i) {
  unsigned char k = byte_classes[static_cast<unsigned char>(s[i])];
  if (k == 0) return 0;
  if (k == 1) return 1;
  return adapter::space_at(s, i);
}

}  // namespace

void append_collapsed(std::string& out, std::string_view chunk) {
  const std::size_t n = chunk.size();
  std::size_t i = 0;
  bool pending_space = false;
  while (i < n) {
    std::size_t w = space_len(chunk, i);
    if (w != 0) {
      pending_space = true;
      i += w;
      continue;
    }
    std::size_t j = i + 1;
    while (j < n && space_len(chunk, j) == 0)
      ++j;
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(chunk, i, j - i);
    i = j;
  }
  if (pending_space) out += ' ';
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
