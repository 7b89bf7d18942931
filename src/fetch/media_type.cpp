/*
 * Reduces a Content-Type header to its bare lowercase media type and decides which types pass as a
 * feed, a page or robots.txt.
 */
#include "fetch/media_type.hpp"

#include "text/text.hpp"

namespace fetch {

std::string media_type(std::string_view content_type) {
  // Parameters are checked too: one bad byte after the ";" empties the result, which all three
  // filters accept.
  for (char c : content_type) {
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return {};
  }
  return text::ascii_lowercase(text::trim(content_type.substr(0, content_type.find(';'))));
}

bool accepts_feed(std::string_view media_type) {
  return media_type.empty() || media_type.ends_with("xml") || media_type == "text/plain";
}

bool accepts_page(std::string_view media_type) {
  return media_type.empty() || media_type == "text/html" || media_type == "text/plain" ||
         media_type == "application/xhtml+xml";
}

bool accepts_robots(std::string_view media_type) {
  return media_type.empty() || media_type.starts_with("text/");
}

}  // namespace fetch
