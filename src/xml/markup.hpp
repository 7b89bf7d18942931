// One step of the tag scanner, reporting also the constructs that next_tag passes over, so that
// text extraction can drop them.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "xml/tag.hpp"

namespace feed {

enum class MarkupKind {
  tag,          // "<" ... ">"
  cdata,        // "<![CDATA[" ... "]]>", or to the document end
  passed_over,  // a comment, processing instruction or "<!" declaration
  hides_rest,   // an unterminated comment, processing instruction or declaration
};

struct Markup {
  MarkupKind kind = MarkupKind::tag;
  std::size_t start = 0;  // offset of the "<"
  std::size_t end = 0;    // offset just after the construct (the document length for hides_rest)
  std::string_view body;  // a tag's text between "<" and ">"; a CDATA section's content
};

// The first construct at or after `from`; nothing when no "<" follows, or when the first "<" that
// is not a comment, processing instruction, declaration or CDATA section has no ">" after it.
std::optional<Markup> next_markup(std::string_view document, std::size_t from);

// The Tag of a plain tag from `start` to `end` whose text between "<" and ">" is `body`.
Tag plain_tag(std::size_t start, std::size_t end, std::string_view body);

}  // namespace feed
