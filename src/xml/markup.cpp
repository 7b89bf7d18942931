/*
 * Tests element names ignoring ASCII case: a cheap search for the name anywhere in a document, and
 * the exact comparison of one tag name with a wanted one.
 */
#include "xml/markup.hpp"

#include "text/scan.hpp"
#include "text/text.hpp"

namespace xml {

// True may come from plain text, since no "<" is checked; false for a non-empty name means no tag
// name here can match it.
bool may_hold_tag(std::string_view document, std::string_view name) {
  if (name.empty()) return false;
  const auto letter = [](char c) {
    return text::ascii_lower(c) >= 'a' && text::ascii_lower(c) <= 'z';
  };
  const std::size_t n = name.size();
  if (n >= 2 && letter(name[n - 2]) && letter(name[n - 1])) {
    // Its last two letters together are much rarer than the last alone.
    const char a = text::ascii_lower(name[n - 2]), b = text::ascii_lower(name[n - 1]);
    for (std::size_t at = text::find_letter_pair(document, 0, a, b); at != std::string_view::npos;
         at = text::find_letter_pair(document, at + 1, a, b)) {
      // The guard keeps the unsigned start from wrapping: for "item" in "<item", "em" at 3 gives 3
      // + 2 - 4 = 1.
      if (at + 2 >= n && text::equal_ignoring_ascii_case(document.substr(at + 2 - n, n), name)) {
        return true;
      }
    }
    return false;
  }
  const char last = text::ascii_lower(name.back());
  // After a digit, as in "h1", the second byte is no capital, but the full comparison still
  // decides.
  for (char c : {last, static_cast<char>(last - 'a' + 'A')}) {
    for (std::size_t at = text::find_byte(document, 0, c); at != std::string_view::npos;
         at = text::find_byte(document, at + 1, c)) {
      if (at + 1 >= n && text::equal_ignoring_ascii_case(document.substr(at + 1 - n, n), name)) {
        return true;
      }
    }
  }
  return false;
}

bool name_matches_slowly(std::string_view tag_name, std::string_view wanted) {
  if (text::equal_ignoring_ascii_case(tag_name, wanted)) return true;
  // A wanted prefix must match: "dc:creator" does not accept "creator", while "creator" accepts
  // "dc:creator".
  if (wanted.find(':') != std::string_view::npos) return false;
  std::size_t colon = tag_name.rfind(':');
  if (colon == std::string_view::npos) return false;
  return text::equal_ignoring_ascii_case(tag_name.substr(colon + 1), wanted);
}

}  // namespace xml
