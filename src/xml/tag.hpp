// The tag scanner: finds the next tag or CDATA section by searching for "<" and ">".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace feed {

struct Tag {
  std::string_view cdata;  // content of a CDATA section, a view into the document
  std::string_view name;   // as written, prefix kept; empty for CDATA
  std::string_view attrs;  // raw text after the name, from the whitespace that ended it
  std::size_t start = 0;   // offset of the "<"
  std::size_t end = 0;     // offset just after the token
  bool closing = false;
  bool self_closing = false;
};

// The next tag at or after `from`, passing over comments, processing instructions and <! ... >.
std::optional<Tag> next_tag(std::string_view document, std::size_t from);

// Equal ignoring ASCII case, or a plain wanted name equal to the local part of a prefixed name.
bool name_matches(std::string_view tag_name, std::string_view wanted);

}  // namespace feed
