#include "xml/entities.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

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

namespace {

// Appends what the reference name stands for; false when it is not one we know.
bool append_reference(std::string& out, std::string_view name) {
  if (name.empty()) return false;
  if (name[0] == '#') {
    auto cp = numeric_reference(name);
    if (!cp) return false;
    text::append_utf8(out, *cp);
    return true;
  }
  char c;
  if (name == "lt") {
    c = '<';
  } else if (name == "gt") {
    c = '>';
  } else if (name == "amp") {
    c = '&';
  } else if (name == "quot") {
    c = '"';
  } else if (name == "apos") {
    c = '\'';
  } else if (name == "nbsp") {
    c = ' ';  // an ordinary space, so it folds with the whitespace around it
  } else {
    return false;
  }
  out += c;
  return true;
}

}  // namespace

void append_decoded(std::string& out, std::string_view text) {
  constexpr auto npos = std::string_view::npos;
  // The first ";" after the last "&" that needed a search, kept while the walk is before it, so
  // that a long run of "&" without ";" costs one search and not one search per "&".
  std::size_t semi = npos;
  bool searched = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char* amp =
        static_cast<const char*>(std::memchr(text.data() + pos, '&', text.size() - pos));
    if (amp == nullptr) break;
    std::size_t at = static_cast<std::size_t>(amp - text.data());
    if (!searched || (semi != npos && semi <= at)) {
      semi = text.find(';', at + 1);
      searched = true;
    }
    if (semi == npos || semi - at > max_semicolon_distance) {
      // No reference starts before `semi` - 12: copy everything up to there, "&"s included.
      std::size_t literal_end =
          semi == npos ? text.size() : std::max(at + 1, semi - max_semicolon_distance);
      out.append(text, pos, literal_end - pos);
      pos = literal_end;
      continue;
    }
    out.append(text, pos, at - pos);
    std::size_t after = semi + 1;
    std::string_view name = text.substr(at + 1, after - at - 2);
    if (!append_reference(out, name)) out.append(text, at, after - at);
    pos = after;
  }
  if (pos < text.size()) out.append(text, pos, std::string_view::npos);
}

std::string decode_entities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  append_decoded(out, text);
  return out;
}

}  // namespace xml
