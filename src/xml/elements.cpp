#include "xml/elements.hpp"

#include <algorithm>

#include "adapter/text.hpp"
#include "xml/entities.hpp"
#include "xml/markup.hpp"
#include "xml/tag.hpp"

namespace feed {
namespace {

struct Found {
  Tag start_tag;
  std::string_view inner;
  std::size_t next = 0;  // where the search for the next element of that name goes on
};

// The next outermost element named `wanted` at or after `pos`.
std::optional<Found> next_element(std::string_view document, std::string_view wanted,
                                  std::size_t pos) {
  for (;;) {
    std::optional<Tag> tag = next_tag(document, pos);
    if (!tag) return std::nullopt;
    pos = tag->end;
    if (tag->closing || !name_matches(tag->name, wanted)) continue;
    if (tag->self_closing) return Found{*tag, document.substr(tag->end, 0), tag->end};

    // One pass to the matching end tag; an unclosed element runs to the document end and the
    // search goes on from there, so nested unclosed starts are never scanned twice.
    std::size_t depth = 1;
    std::size_t scan = tag->end;
    std::size_t inner_end = document.size();
    while (std::optional<Tag> t = next_tag(document, scan)) {
      scan = t->end;
      if (t->self_closing || !name_matches(t->name, wanted)) continue;
      if (!t->closing) {
        ++depth;
      } else if (--depth == 0) {
        inner_end = t->start;
        break;
      }
    }
    std::size_t next = std::max(scan, inner_end);
    return Found{*tag, document.substr(tag->end, inner_end - tag->end), next};
  }
}

}  // namespace

std::vector<Element> find_elements(std::string_view document, std::string_view wanted) {
  std::vector<Element> elements;
  std::size_t pos = 0;
  while (std::optional<Found> found = next_element(document, wanted, pos)) {
    elements.push_back(Element{parse_attrs(found->start_tag.attrs), found->inner});
    pos = found->next;
  }
  return elements;
}

std::string element_text(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  std::size_t pos = 0;
  for (;;) {
    std::optional<Markup> m = next_markup(inner, pos);
    if (!m) {
      append_decoded(out, inner.substr(pos));
      break;
    }
    append_decoded(out, inner.substr(pos, m->start - pos));
    pos = m->end;
    if (m->kind == MarkupKind::tag) {
      out += ' ';
    } else if (m->kind == MarkupKind::cdata) {
      if (m->body.empty()) {
        out += ' ';
      } else {
        out += m->body;
      }
    } else if (m->kind == MarkupKind::hides_rest) {
      break;
    }
    // Comments, processing instructions and declarations are not character data: dropped.
  }
  return std::string(adapter::trim(out));
}

std::optional<std::string> first_text(std::string_view document,
                                      std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    std::optional<Found> found = next_element(document, name, 0);
    if (!found) continue;
    std::string text = element_text(found->inner);
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

}  // namespace feed
