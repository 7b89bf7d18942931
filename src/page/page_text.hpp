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

// main_text of the HTML that an element's character data holds escaped ("&lt;p&gt;..."), read
// from the character data itself: what element_text and then main_text give, without writing the
// HTML out between them. Nothing where only those two read it: markup or a ">" in the character
// data, a numeric reference, or in the HTML a "<?", an element whose content is skipped, or an
// article or main element.
struct EscapedText {
  bool blank = false;  // the HTML is empty: element_text gives nothing
  std::string text;
};
std::optional<EscapedText> escaped_main_text(std::string_view inner);

// The walk over one region of HTML.
PageText html_to_text(std::string_view html);

}  // namespace page
