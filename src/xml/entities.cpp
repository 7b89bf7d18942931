#include "xml/entities.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "text/scan.hpp"
#include "text/text.hpp"

namespace xml {
namespace {

int digit_value(char c, bool hex) {
  if (hex) return text::hex_value(c);
  return text::is_digit(c) ? c - '0' : -1;
}

}  // namespace

std::optional<char32_t> numeric_reference(std::string_view name) {
  // A longer name lies beyond the reach of the ";": and so 64 bits hold every value read below.
  if (!name.starts_with('#') || name.size() >= max_semicolon_distance) return std::nullopt;
  name.remove_prefix(1);
  bool hex = !name.empty() && (name[0] == 'x' || name[0] == 'X');
  if (hex) name.remove_prefix(1);
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : name) {
    int d = digit_value(c, hex);
    if (d < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

void append_decoded(std::string& out, std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t n = text.size();
  const std::size_t start = out.size();
  // A reference is never shorter than what it stands for: the text's length is room enough.
  out.resize_and_overwrite(start + n, [&](char* buffer, std::size_t) {
    char* w = buffer + start;
    auto copy = [&](std::size_t from, std::size_t to) {
      std::memcpy(w, text.data() + from, to - from);
      w += to - from;
    };
    // The first ";" after the last "&" that needed a search, kept while the walk is before it, so
    // that a long run of "&" without ";" costs one search and not one search per "&".
    std::size_t semi = npos;
    bool searched = false;
    std::size_t pos = 0;
    while (pos < n) {
      const std::size_t at = text::find_byte(text, pos, '&');
      if (at == npos) break;
      const std::optional<Reference> reference = reference_at(text, at);
      if (!reference) {
        if (!searched || (semi != npos && semi <= at)) {
          semi = text.find(';', at + 1);
          searched = true;
        }
        // No reference starts before `semi` - 12: copy everything up to there, "&"s included.
        const std::size_t literal_end =
            semi == npos ? n : std::max(at + 1, semi - max_semicolon_distance);
        copy(pos, literal_end);
        pos = literal_end;
        continue;
      }
      copy(pos, at);
      pos = reference->end;
      if (reference->value) {
        w += text::write_utf8(w, *reference->value);
      } else {
        copy(at, pos);
      }
    }
    copy(pos, n);
    return static_cast<std::size_t>(w - buffer);
  });
}

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  append_decoded(out, text);
  return out;
}

}  // namespace xml
