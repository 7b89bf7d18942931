#include "xml/elements.hpp"

#include <algorithm>
#include <cstring>

#include "text/text.hpp"
#include "xml/entities.hpp"
#include "xml/markup.hpp"

namespace xml {
namespace {

struct Found {
  Tag start_tag;
  std::string_view inner;
  std::size_t next = 0;  // where the search for the next element of that name goes on
};

// The element that the start tag of `wanted` opens. One pass to the matching end tag; an
// unclosed element runs to the document end and the search goes on from there, so nested
// unclosed starts are never scanned twice.
Found element_at(std::string_view document, const Tag& start_tag, std::string_view wanted) {
  if (start_tag.self_closing) {
    return Found{start_tag, document.substr(start_tag.end, 0), start_tag.end};
  }
  std::size_t depth = 1;
  std::size_t scan = start_tag.end;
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
  return Found{start_tag, document.substr(start_tag.end, inner_end - start_tag.end),
               std::max(scan, inner_end)};
}

// The next outermost element named `wanted` at or after `pos`.
std::optional<Found> next_element(std::string_view document, std::string_view wanted,
                                  std::size_t pos) {
  while (std::optional<Tag> tag = next_tag(document, pos)) {
    pos = tag->end;
    if (!tag->closing && name_matches(tag->name, wanted)) {
      return element_at(document, *tag, wanted);
    }
  }
  return std::nullopt;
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

std::string_view element_inner(std::string_view document, const Tag& start_tag,
                               std::string_view name) {
  return element_at(document, start_tag, name).inner;
}

std::string element_text(std::string_view inner) {
  std::string out;
  out.reserve(inner.size());
  std::size_t pos = 0;
  for (;;) {
    std::optional<Markup> m = next_markup(inner, pos);
    // An unclosed "<" and all after it are text.
    if (!m || m->kind == MarkupKind::unclosed) {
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
  const std::string_view trimmed = text::trim(out);
  // Most texts have nothing to trim: no second copy for them.
  if (trimmed.size() == out.size()) return out;
  return std::string(trimmed);
}

std::optional<std::string_view> element_text_view(std::string_view inner) {
  const std::size_t lt = text::find_class<text::markup_start>(inner, 0);
  if (lt == inner.size()) return text::trim(inner);
  if (inner[lt] == '&') return std::nullopt;
  // Whitespace around the section is trimmed away with the section's own.
  if (!text::trim(inner.substr(0, lt)).empty()) return std::nullopt;
  const std::optional<Markup> m = next_markup(inner, lt);
  if (!m || m->kind != MarkupKind::cdata || !text::trim(inner.substr(m->end)).empty()) {
    return std::nullopt;
  }
  return text::trim(m->body);
}

std::string_view element_text_in(std::string_view inner, std::string& scratch) {
  if (std::optional<std::string_view> view = element_text_view(inner)) return *view;
  scratch = element_text(inner);
  return scratch;
}

void first_starts(std::string_view document, std::span<const std::string_view> names,
                  std::span<std::size_t> starts) {
  std::fill(starts.begin(), starts.end(), std::string_view::npos);
  std::size_t missing = names.size();
  std::size_t pos = 0;
  while (missing != 0) {
    std::optional<Tag> tag = next_tag(document, pos);
    if (!tag) break;
    pos = tag->end;
    if (tag->closing || tag->name.empty()) continue;
    // A name can match only the whole tag name or its local part; lengths rule out the rest.
    std::size_t colon = tag->name.rfind(':');
    std::size_t local = colon == std::string_view::npos ? 0 : tag->name.size() - colon - 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].size() != tag->name.size() && names[i].size() != local) continue;
      if (starts[i] == std::string_view::npos && name_matches(tag->name, names[i])) {
        starts[i] = tag->start;
        --missing;
      }
    }
  }
}

std::optional<std::string> first_text(std::string_view document, std::string_view name) {
  std::size_t start = std::string_view::npos;
  first_starts(document, {&name, 1}, {&start, 1});
  if (start == std::string_view::npos) return std::nullopt;
  // Only that element is read.
  std::string text = element_text(element_inner(document, *next_tag(document, start), name));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace xml
