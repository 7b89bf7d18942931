// What every fuzz target shares: a check that stops the run with a message, the input as text,
// and the shapes that outputs of the readers must have whatever the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] void fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::fuzz::fail(#condition, __FILE__, __LINE__))

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at its first line feed: the part before it and the part after it.
struct Split {
  std::string_view head;
  std::string_view tail;
};
Split split_first_line(std::string_view text);

// Byte length of the White_Space character at s[i] (i < s.size()), decoded here on its own so
// that the library's own reading of the set is checked too; 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t i);
bool has_white_space(std::string_view s);
bool ends_with_white_space(std::string_view s);

// Words separated by single U+0020 spaces: no other whitespace, nothing at either end.
bool is_joined_words(std::string_view s);

// The final shape of extracted text: lines of joined words, never two empty lines in a row,
// no empty line at either end.
bool is_tidy(std::string_view s);

// An absolute http(s) URL in normal form: lowercase scheme and host, path from "/", no dot
// segments, no fragment, no bare "?".
bool is_normal_url(std::string_view url);

struct Timestamp {
  long long year = 0;
  int month = 0;
  int day = 0;
};
// Reads "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z" with its fields in range, or nothing.
std::optional<Timestamp> read_timestamp(std::string_view text);
int days_in_month(long long year, int month);

bool is_view_inside(std::string_view part, std::string_view whole);

}  // namespace fuzz
