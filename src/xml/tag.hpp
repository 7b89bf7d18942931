// Tags as the element search reads them: the tags and CDATA sections that next_markup finds.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "adapter/text.hpp"
#include "xml/markup.hpp"

namespace xml {

struct Tag {
  std::string_view cdata;  // content of a CDATA section, a view into the document
  std::string_view name;   // as written, prefix kept; empty for CDATA
  std::string_view attrs;  // raw text after the name, from the whitespace that ended it
  std::size_t start = 0;   // offset of the "<"
  std::size_t end = 0;     // offset just after the token
  bool closing = false;
  bool self_closing = false;
};

// The Tag of a plain tag from `start` to `end` whose text between "<" and ">" is `body`.
Tag plain_tag(std::size_t start, std::size_t end, std::string_view body);

// The next tag or CDATA section at or after `from`, passing over comments, processing
// instructions and <! ... >. Inline, as next_markup is: element searches look at every tag.
inline std::optional<Tag> next_tag(std::string_view document, std::size_t from) {
  for (;;) {
    std::optional<Markup> m = next_markup(document, from);
    if (!m || m->kind == MarkupKind::hides_rest || m->kind == MarkupKind::unclosed) {
      return std::nullopt;
    }
    if (m->kind == MarkupKind::tag) return plain_tag(m->start, m->end, m->body);
    if (m->kind == MarkupKind::cdata) {
      Tag tag;
      tag.start = m->start;
      tag.end = m->end;
      tag.cdata = m->body;
      tag.self_closing = true;
      return tag;
    }
    from = m->end;
  }
}

// False when no tag of that name, prefixed or not, can be in the document: its letters, in any
// case, are nowhere together. One byte search, where a scan for the tags would look at each tag.
bool may_hold_tag(std::string_view document, std::string_view name);

// name_matches once the cheap test has passed.
bool name_matches_slowly(std::string_view tag_name, std::string_view wanted);

// Equal ignoring ASCII case, or a plain wanted name equal to the local part of a prefixed name.
// Inline: searches ask it of every tag for several names, and the cheap test rejects most.
inline bool name_matches(std::string_view tag_name, std::string_view wanted) {
  // An empty name (as in "< b>") matches nothing.
  if (tag_name.empty() || wanted.empty()) return false;
  // Both ways to match end in the wanted name.
  if (tag_name.size() < wanted.size() ||
      adapter::ascii_lower(tag_name.back()) != adapter::ascii_lower(wanted.back())) {
    return false;
  }
  return name_matches_slowly(tag_name, wanted);
}

}  // namespace xml
