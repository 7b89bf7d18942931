// The media type of a response, from its first Content-Type header, and which ones a request takes.
#pragma once

#include <string>
#include <string_view>

namespace fetch {

// The text before the first ";", trimmed and lowercased; empty when the header is absent (pass
// an empty text) or holds a byte that is neither visible ASCII nor a tab.
std::string media_type(std::string_view content_type);

// Media-type filters: the media type is the first Content-Type's text before ";", lowercased.
using MediaFilter = bool (*)(std::string_view media_type);
bool accepts_feed(std::string_view media_type);
bool accepts_page(std::string_view media_type);
bool accepts_robots(std::string_view media_type);

}  // namespace fetch
