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

std::size_t References::past_text(std::size_t at) {
  constexpr auto npos = std::string_view::npos;
  if (!searched_ || (semi_ != npos && semi_ <= at)) {
    semi_ = text_.find(';', at + 1);
    searched_ = true;
  }
  if (semi_ == npos) return text_.size();
  // No reference starts before `semi_` - 12: every "&" up to there is as far from its ";".
  return std::max(at + 1, semi_ - max_semicolon_distance);
}

void append_decoded(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  // A reference is never shorter than what it stands for: the text's length is room enough.
  out.resize_and_overwrite(start + text.size(), [&](char* buffer, std::size_t) {
    char* w = buffer + start;
    auto copy = [&](std::size_t from, std::size_t to) {
      std::memcpy(w, text.data() + from, to - from);
      w += to - from;
    };
    References references(text);
    std::size_t pos = 0;
    while (std::optional<Reference> reference = references.next(pos)) {
      copy(pos, reference->start);
      pos = reference->end;
      if (reference->value) {
        w += text::write_utf8(w, *reference->value);
      } else {
        copy(reference->start, pos);
      }
    }
    copy(pos, text.size());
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
