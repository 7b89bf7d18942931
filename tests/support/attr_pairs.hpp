// Attributes as name and value pairs, to compare with a table of cases.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xml/attributes.hpp"

namespace testing_support {

using Attrs = std::vector<std::pair<std::string, std::string>>;

inline Attrs pairs(const std::vector<xml::Attr>& attrs) {
  Attrs out;
  for (const xml::Attr& a : attrs)
    out.emplace_back(a.name, a.value);
  return out;
}

}  // namespace testing_support
