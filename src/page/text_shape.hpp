// The shape of extracted text: spaces within a chunk, lines of a finished text.
#pragma once

#include <string>
#include <string_view>

namespace page {

// Appends the chunk with each run of whitespace as one space; its edges keep one space each.
void append_collapsed(std::string& out, std::string_view chunk);

// Single spaces inside lines, no whitespace at line ends, at most one empty line in a row,
// trimmed.
std::string tidy_text(std::string_view text);

// The same, giving the text itself back when it is tidy already, as an item's text nearly always
// is.
std::string tidy_text(std::string&& text);

}  // namespace page
