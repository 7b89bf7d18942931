// Attributes of a start tag.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xml {

struct Attr {
  std::string name;   // ASCII-lowercased
  std::string value;  // references decoded
};

std::vector<Attr> parse_attrs(std::string_view raw);

// The first attribute with that (lowercase) name, or null.
const Attr* find_attr(const std::vector<Attr>& attrs, std::string_view name);

}  // namespace xml
