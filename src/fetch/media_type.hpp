// The media type of a response, from its first Content-Type header.
#pragma once

#include <string>
#include <string_view>

namespace feed {

// The text before the first ";", trimmed and lowercased; empty when the header is absent (pass
// an empty text) or holds a byte that is neither visible ASCII nor a tab.
std::string media_type(std::string_view content_type);

}  // namespace feed
