// page_text and html_to_text on any markup: the text is tidy, the title is words, and the region
// chosen is the single substantial article or main element, or the whole page.
#include <optional>

#include "adapter/text.hpp"
#include "page/page_text.hpp"
#include "page/text_shape.hpp"
#include "support.hpp"
#include "xml/elements.hpp"

namespace {

void check_shape(const feed::PageText& page, bool utf8) {
  FUZZ_CHECK(fuzz::is_tidy(page.text));
  FUZZ_CHECK(page.text.find("\n\n") == std::string::npos);
  FUZZ_CHECK(feed::tidy_text(page.text) == page.text);
  if (page.title) {
    FUZZ_CHECK(!page.title->empty());
    FUZZ_CHECK(fuzz::is_joined_words(*page.title));
  }
  if (utf8) {
    FUZZ_CHECK(adapter::valid_utf8(page.text));
    FUZZ_CHECK(!page.title || adapter::valid_utf8(*page.title));
  }
}

std::optional<std::string_view> substantial(std::string_view html, std::string_view name) {
  auto found = feed::find_elements(html, name);
  if (found.size() == 1 && found[0].inner.size() > 200) return found[0].inner;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return -1;
  std::string_view html = fuzz::as_text(data, size);
  bool utf8 = adapter::valid_utf8(html);

  feed::PageText page = feed::page_text(html);
  check_shape(page, utf8);
  feed::PageText whole = feed::html_to_text(html);
  check_shape(whole, utf8);
  FUZZ_CHECK(page.title == whole.title);

  std::string_view region =
      substantial(html, "article").value_or(substantial(html, "main").value_or(html));
  FUZZ_CHECK(fuzz::is_view_inside(region, html));
  FUZZ_CHECK(page.text == (region.data() == html.data() && region.size() == html.size()
                               ? whole.text
                               : feed::html_to_text(region).text));

  // Without markup or references, the text is the words of the input.
  if (html.find_first_of("<&") == std::string_view::npos) {
    FUZZ_CHECK(page.text == adapter::join_words(html));
    FUZZ_CHECK(!page.title);
  }
  return 0;
}
