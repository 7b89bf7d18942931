// read_items on any document, against a fixed feed URL: every item it gives is well formed.
#include <string>

#include "adapter/text.hpp"
#include "adapter/url.hpp"
#include "date/date.hpp"
#include "feed.hpp"
#include "page/page_text.hpp"
#include "support.hpp"
#include "xml/attributes.hpp"
#include "xml/elements.hpp"

namespace {

constexpr std::string_view feed_url = "https://Feed.Example:443/feeds/rss.xml?x=1#top";

// The reference an item's link comes from: its link elements, else its guid, else its id.
std::optional<std::string> link_reference(std::string_view inner) {
  for (const feed::Element& link : feed::find_elements(inner, "link")) {
    if (const feed::Attr* href = feed::find_attr(link.attrs, "href")) {
      const feed::Attr* rel = feed::find_attr(link.attrs, "rel");
      if (!rel || rel->value == "alternate") return href->value;
      continue;
    }
    std::string text = feed::element_text(link.inner);
    if (!text.empty()) return text;
  }
  for (std::string_view name : {"guid", "id"}) {
    auto found = feed::find_elements(inner, name);
    if (found.empty()) continue;
    const feed::Attr* permalink = feed::find_attr(found[0].attrs, "ispermalink");
    if (permalink && permalink->value == "false") continue;
    std::string text = feed::element_text(found[0].inner);
    if (text.starts_with("http://") || text.starts_with("https://")) return text;
  }
  return std::nullopt;
}

// The items, read plainly from the rules with the markup reader's own lookups.
std::vector<feed::Item> reference_items(std::string_view document) {
  std::vector<feed::Item> items;
  for (std::string_view kind : {"item", "entry"}) {
    for (const feed::Element& element : feed::find_elements(document, kind)) {
      std::string_view inner = element.inner;
      auto reference = link_reference(inner);
      if (!reference) continue;
      auto link = adapter::resolve_link(feed_url, *reference);
      if (!link) continue;
      feed::Item item{*link, {}, std::nullopt, std::nullopt};
      if (auto title = feed::first_text(inner, {"title"})) item.title = adapter::join_words(*title);
      for (std::string_view name :
           {"pubDate", "published", "dc:date", "date", "updated", "modified"}) {
        auto text = feed::first_text(inner, {name});
        if (!text) continue;
        if ((item.published = feed::parse_date(*text))) break;
      }
      bool chosen = false;
      for (std::string_view name : {"content:encoded", "content", "description", "summary"}) {
        auto text = feed::first_text(inner, {name});
        if (!text) continue;
        std::string converted = feed::page_text(*text).text;
        if (!chosen || converted.size() >= item.text.size()) item.text = std::move(converted);
        chosen = true;
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

bool same(const feed::Item& a, const feed::Item& b) {
  return a.link == b.link && a.text == b.text && a.title == b.title && a.published == b.published;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return -1;
  std::string_view document = fuzz::as_text(data, size);
  bool utf8 = adapter::valid_utf8(document);

  auto items = feed::read_items(document, feed_url);
  auto expected = reference_items(document);
  FUZZ_CHECK(items.size() == expected.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    FUZZ_CHECK(same(items[i], expected[i]));
  std::size_t tags = 0;
  for (char c : document)
    tags += c == '<';
  FUZZ_CHECK(items.size() <= tags);

  for (const feed::Item& item : items) {
    FUZZ_CHECK(fuzz::is_normal_url(item.link));
    FUZZ_CHECK(adapter::normalize_url(item.link) == item.link);
    FUZZ_CHECK(fuzz::is_tidy(item.text));
    FUZZ_CHECK(item.text.find("\n\n") == std::string::npos);
    if (item.title) {
      FUZZ_CHECK(!item.title->empty());
      FUZZ_CHECK(fuzz::is_joined_words(*item.title));
    }
    if (item.published) FUZZ_CHECK(fuzz::read_timestamp(*item.published).has_value());
    if (utf8) {
      FUZZ_CHECK(adapter::valid_utf8(item.link));
      FUZZ_CHECK(adapter::valid_utf8(item.text));
      FUZZ_CHECK(!item.title || adapter::valid_utf8(*item.title));
    }
  }
  return 0;
}
