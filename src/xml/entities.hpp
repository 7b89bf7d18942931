// Character and entity references.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace xml {

// From "&" to ";" a reference decode_entities reads is at most this many bytes apart, so the ";"
// is looked for no further.
inline constexpr std::size_t max_semicolon_distance = 12;

// The code point of a numeric reference from its name, what lies between "&" and ";" ("#65",
// "#x42", "#+68"), when it is a Unicode scalar value: decode_entities's reading, which HTML text
// shares.
std::optional<char32_t> numeric_reference(std::string_view name);

// The text with the recognised references replaced; every other "&" is left as it is.
std::string decode_entities(std::string_view text);

// The same, appended to out (no allocation of its own when out has room).
void append_decoded(std::string& out, std::string_view text);

}  // namespace xml
