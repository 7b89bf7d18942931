// Numeric fields of date texts: ASCII digits with an optional sign, checked against overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "adapter/char_class.hpp"

namespace date::date_detail {

// The whole text as a decimal integer: "+" (or "-" when signed) may come first, then at least
// one digit. Any other byte, non-ASCII ones included, or a value outside 64 bits gives nothing.
inline std::optional<std::int64_t> read_field(std::string_view s, bool is_signed) {
  std::size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (is_signed && s[0] == '-'))) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (!adapter::is_digit(c)) return std::nullopt;
    std::int64_t digit = c - '0';
    // Negative values are accumulated downwards so that the most negative one fits.
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    bool overflow = negative ? __builtin_sub_overflow(value, digit, &value)
                             : __builtin_add_overflow(value, digit, &value);
    if (overflow) return std::nullopt;
  }
  return value;
}

// The fixed-width field at [pos, pos + width); the caller has checked the text is long enough.
inline std::optional<std::int64_t> read_field_at(std::string_view s, std::size_t pos,
                                                 std::size_t width, bool is_signed) {
  return read_field(s.substr(pos, width), is_signed);
}

}  // namespace date::date_detail
