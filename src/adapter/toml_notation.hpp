// TOML values written back in TOML's inline notation, for messages.
#pragma once

#include <string>

#include <toml++/toml.h>

namespace adapter {

// The value as it would be written inline in a TOML file: strings in double quotes with TOML's
// escapes, floats that read back to the same value, arrays in brackets, tables in braces.
std::string toml_notation(const toml::node& value);

}  // namespace adapter
