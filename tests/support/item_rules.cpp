#include "item_rules.hpp"

#include <optional>
#include <string>

#include "date/date.hpp"
#include "page/page_text.hpp"
#include "text/text.hpp"
#include "url/url.hpp"
#include "xml/attributes.hpp"
#include "xml/elements.hpp"

namespace testing_support {
namespace {

// The reference an item's link comes from: the first link element with an href (rel absent or
// "alternate") or, without an href, a text; else the first guid, else the first id, when it holds
// an http(s) URL and is not marked as no permalink.
std::optional<std::string> link_reference(std::string_view inner) {
  for (const xml::Element& link : xml::find_elements(inner, "link")) {
    if (const xml::Attr* href = xml::find_attr(link.attrs, "href")) {
      const xml::Attr* rel = xml::find_attr(link.attrs, "rel");
      if (rel == nullptr || rel->value == "alternate") return href->value;
      continue;
    }
    std::string text = xml::element_text(link.inner);
    if (!text.empty()) return text;
  }
  for (std::string_view name : {"guid", "id"}) {
    std::vector<xml::Element> found = xml::find_elements(inner, name);
    if (found.empty()) continue;
    const xml::Attr* permalink = xml::find_attr(found[0].attrs, "ispermalink");
    if (permalink != nullptr && permalink->value == "false") continue;
    std::string text = xml::element_text(found[0].inner);
    if (text.starts_with("http://") || text.starts_with("https://")) return text;
  }
  return std::nullopt;
}

}  // namespace

std::vector<feed::Item> items_by_the_rules(std::string_view document, std::string_view feed_url) {
  std::vector<feed::Item> items;
  for (std::string_view kind : {"item", "entry"}) {
    for (const xml::Element& element : xml::find_elements(document, kind)) {
      std::string_view inner = element.inner;
      std::optional<std::string> reference = link_reference(inner);
      if (!reference) continue;
      std::optional<std::string> link = url::resolve_link(feed_url, *reference);
      if (!link) continue;
      feed::Item item;
      item.link = std::move(*link);
      // The title's words joined by single spaces.
      if (auto title = xml::first_text(inner, "title")) item.title = text::join_words(*title);
      // The first date candidate that parses.
      for (std::string_view name :
           {"pubDate", "published", "dc:date", "date", "updated", "modified"}) {
        auto text = xml::first_text(inner, name);
        if (text && (item.published = date::parse_date(*text))) break;
      }
      // The longest converted content; on equal lengths the later candidate.
      bool chosen = false;
      for (std::string_view name : {"content:encoded", "content", "description", "summary"}) {
        auto html = xml::first_text(inner, name);
        if (!html) continue;
        std::string text = page::page_text(*html).text;
        if (!chosen || text.size() >= item.text.size()) item.text = std::move(text);
        chosen = true;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace testing_support
