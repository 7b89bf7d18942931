// Character and entity references.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/scan.hpp"

namespace xml {

// From "&" to ";" a reference decode_entities reads is at most this many bytes apart, so the ";"
// is looked for no further.
inline constexpr std::size_t max_semicolon_distance = 12;

// The code point of a numeric reference from its name, what lies between "&" and ";" ("#65",
// "#x42", "#+68"), when it is a Unicode scalar value: decode_entities's reading, which HTML text
// shares.
std::optional<char32_t> numeric_reference(std::string_view name);

// A reference as decode_entities reads it: from "&" to the first ";" within reach.
struct Reference {
  std::size_t start = 0;          // of its "&"
  std::string_view name;          // between "&" and ";"
  std::size_t end = 0;            // just after the ";"
  std::optional<char32_t> value;  // what it stands for, when it is one that is replaced
};

// What the name between "&" and ";" stands for, when it is one that is replaced.
inline std::optional<char32_t> reference_value(std::string_view name) {
  if (name.starts_with('#')) return numeric_reference(name);
  // By length: nearly every name is compared with one or two.
  switch (name.size()) {
    case 2:
      if (name == "lt") return U'<';
      if (name == "gt") return U'>';
      return std::nullopt;
    case 3:
      if (name == "amp") return U'&';
      return std::nullopt;
    case 4:
      if (name == "quot") return U'"';
      if (name == "apos") return U'\'';
      if (name == "nbsp") return U' ';  // an ordinary space, to fold with the whitespace around it
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// The reference that the "&" at `at` begins, or nothing when no ";" is within reach of it: then
// the "&" is text. Inline: the readers of escaped markup ask it of every "&".
inline std::optional<Reference> reference_at(std::string_view text, std::size_t at) {
  // References are short and close together in escaped markup: the ";" is looked for nearby,
  // byte by byte.
  const std::size_t end = std::min(text.size(), at + 1 + max_semicolon_distance);
  std::size_t semi = at + 1;
  while (semi < end && text[semi] != ';')
    ++semi;
  if (semi == end) return std::nullopt;
  const std::string_view name = text.substr(at + 1, semi - at - 1);
  return Reference{at, name, semi + 1, reference_value(name)};
}

// The references of a text one after another, as decode_entities reads them: an "&" that begins
// none is passed over, and a long run of those costs one search for a ";" and not one per "&".
class References {
 public:
  explicit References(std::string_view text) : text_(text) {}

  // The first reference at or after `from`, or nothing when none is left. Calls come with
  // `from` never going back. Inline: escaped markup holds references close together.
  std::optional<Reference> next(std::size_t from) {
    while (from < text_.size()) {
      const std::size_t at = text::find_byte(text_, from, '&');
      if (at == std::string_view::npos) return std::nullopt;
      if (std::optional<Reference> reference = reference_at(text_, at)) return reference;
      from = past_text(at);
    }
    return std::nullopt;
  }

 private:
  // Where a reference may start after the "&" at `at` that begins none; the end when none can.
  std::size_t past_text(std::size_t at);

  std::string_view text_;
  // The first ";" after the last "&" that needed a search, kept while the reading is before it.
  std::size_t semi_ = 0;
  bool searched_ = false;
};

// The text with the recognised references replaced; every other "&" is left as it is.
std::string decode_entities(std::string_view text);

// The same, appended to out (no allocation of its own when out has room).
void append_decoded(std::string& out, std::string_view text);

}  // namespace xml
