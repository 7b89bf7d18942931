// The main text and the title of an HTML page or of an item's HTML content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace page {

struct PageText {
  std::string text;
  std::optional<std::string> title;
};

// Prefers a single substantial article or main element, then walks the markup.
PageText page_text(std::string_view html);

// page_text's text alone, without the walk that only finds the title: an item's content needs none.
std::string main_text(std::string_view html);

// The walk over one region of HTML.
PageText html_to_text(std::string_view html);

}  // namespace page
