// What each byte is to the readers, in one table: whitespace, letters, digits and the bytes a
// JSON string escapes. One look-up a byte, wherever text is scanned.
#pragma once

#include <array>
#include <cstdint>

namespace text {

// The classes of a byte, as bits; a byte may be in several or in none.
enum CharClass : std::uint8_t {
  ascii_space = 1 << 0,      // tab, line feed, vertical tab, form feed, carriage return, space
  wide_space_lead = 1 << 1,  // 0xC2, 0xE1, 0xE2, 0xE3: may begin a multi-byte White_Space character
  digit = 1 << 2,            // 0-9
  letter = 1 << 3,           // A-Z, a-z
  json_escaped = 1 << 4,     // below 0x20, '"' and '\': written with a backslash in a JSON string
  markup_start = 1 << 5,     // '<' and '&': where character data may stop being read as written
};

inline constexpr std::array<std::uint8_t, 256> char_classes = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x09; c <= 0x0D; ++c)
    t[c] |= ascii_space;
  t[' '] |= ascii_space;
  t[0xC2] |= wide_space_lead;
  for (int c = 0xE1; c <= 0xE3; ++c)
    t[c] |= wide_space_lead;
  for (int c = '0'; c <= '9'; ++c)
    t[c] |= digit;
  for (int c = 'A'; c <= 'Z'; ++c)
    t[c] |= letter;
  for (int c = 'a'; c <= 'z'; ++c)
    t[c] |= letter;
  for (int c = 0; c < 0x20; ++c)
    t[c] |= json_escaped;
  t['"'] |= json_escaped;
  t['\\'] |= json_escaped;
  t['<'] |= markup_start;
  t['&'] |= markup_start;
  return t;
}();

inline std::uint8_t char_class(char c) {
  return char_classes[static_cast<unsigned char>(c)];
}

inline bool in_class(char c, std::uint8_t classes) {
  return (char_class(c) & classes) != 0;
}

inline bool is_ascii_space(char c) {
  return in_class(c, ascii_space);
}

inline bool is_digit(char c) {
  return in_class(c, digit);
}

inline bool is_ascii_alnum(char c) {
  return in_class(c, digit | letter);
}

}  // namespace text
