// Elements by name, and their character data. No tree: every call scans the text it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/attributes.hpp"
#include "xml/markup.hpp"

namespace xml {

struct Element {
  std::vector<Attr> attrs;
  std::string_view inner;  // view into the document between start and matching end tag
};

// Every outermost element of that name, in document order.
std::vector<Element> find_elements(std::string_view document, std::string_view wanted);

// The inner text of the element that `start_tag`, a start tag of `name` found in the document,
// opens: up to its matching end tag, or to the document end when there is none.
std::string_view element_inner(std::string_view document, const Tag& start_tag,
                               std::string_view name);

// Character data of an element's inner text: references decoded, CDATA verbatim, tags as spaces,
// trimmed.
std::string element_text(std::string_view inner);

// The same text as a view into the inner text, when reading it changes nothing but its ends: no
// markup and no "&", or one CDATA section with only whitespace around it. Nothing otherwise.
std::optional<std::string_view> element_text_view(std::string_view inner);

// element_text as a view: in place where element_text_view reads it, else decoded into `scratch`.
std::string_view element_text_in(std::string_view inner, std::string& scratch);

// Where the first start tag of each name lies: starts[i] for names[i], npos when there is none.
// One scan finds them all, so a name the document lacks costs nothing more.
void first_starts(std::string_view document, std::span<const std::string_view> names,
                  std::span<std::size_t> starts);

// The text of the first element of that name, when not empty.
std::optional<std::string> first_text(std::string_view document, std::string_view name);

}  // namespace xml
