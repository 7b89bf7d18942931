// Character and entity references.
#pragma once

#include <string>
#include <string_view>

namespace xml {

// The text with the recognised references replaced; every other "&" is left as it is.
std::string decode_entities(std::string_view text);

// The same, appended to out (no allocation of its own when out has room).
void append_decoded(std::string& out, std::string_view text);

}  // namespace xml
