#include "feed/feed.hpp"

#include <array>

#include "date/date.hpp"
#include "page/page_text.hpp"
#include "text/text.hpp"
#include "url/url.hpp"
#include "xml/elements.hpp"
#include "xml/markup.hpp"

namespace feed {
namespace {

// Every name an item is asked for, in the order each group is tried.
constexpr std::size_t link_name = 0;
constexpr std::size_t guid_name = 1;
constexpr std::size_t id_name = 2;
constexpr std::size_t title_name = 3;
constexpr std::size_t first_date = 4;
constexpr std::size_t date_count = 6;
constexpr std::size_t first_content = first_date + date_count;
constexpr std::size_t content_count = 4;
constexpr std::array<std::string_view, first_content + content_count> names{
    "link", "guid",    "id",       "title",           "pubDate", "published",   "dc:date",
    "date", "updated", "modified", "content:encoded", "content", "description", "summary"};

// Where the first start tag of each name lies in an item's inner text, from one scan of the item.
// Each lookup reads from its first element on: the same elements a lookup over the whole inner
// text would find.
class ItemLookups {
 public:
  explicit ItemLookups(std::string_view inner) : inner_(inner) {
    xml::first_starts(inner, names, first_);
  }

  bool has(std::size_t name) const { return first_[name] != std::string_view::npos; }

  // The inner text from the first element of that name on.
  std::string_view from_first(std::size_t name) const { return inner_.substr(first_[name]); }

  // The character data of the first element of that name, when not empty.
  std::optional<std::string> first_text_of(std::size_t name) const {
    if (!has(name)) return std::nullopt;
    // Where the element starts is known: it is read without being looked for again.
    std::string text = xml::element_text(
        xml::element_inner(inner_, *xml::next_tag(inner_, first_[name]), names[name]));
    if (text.empty()) return std::nullopt;
    return text;
  }

  // The attributes of the first element of that name (which must exist).
  std::vector<xml::Attr> first_attrs(std::size_t name) const {
    return xml::parse_attrs(xml::next_tag(inner_, first_[name])->attrs);
  }

 private:
  std::string_view inner_;
  std::array<std::size_t, names.size()> first_;
};

bool starts_with_http(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// A link element's reference: its href when rel is absent or "alternate"; without an href, its
// text when not empty. Nothing when the element is passed over.
template <class Text>
std::optional<std::string> link_choice(const std::vector<xml::Attr>& attrs, Text&& text) {
  if (const xml::Attr* href = xml::find_attr(attrs, "href")) {
    const xml::Attr* rel = xml::find_attr(attrs, "rel");
    if (rel != nullptr && rel->value != "alternate") return std::nullopt;
    return href->value;
  }
  return text();
}

std::optional<std::string> link_reference(const ItemLookups& item) {
  if (!item.has(link_name)) return std::nullopt;
  // The first link element decides in nearly every feed; the others are read only when not.
  std::optional<std::string> reference =
      link_choice(item.first_attrs(link_name), [&] { return item.first_text_of(link_name); });
  if (reference) return reference;
  std::vector<xml::Element> links = xml::find_elements(item.from_first(link_name), "link");
  for (std::size_t i = 1; i < links.size() && !reference; ++i) {
    reference = link_choice(links[i].attrs, [&]() -> std::optional<std::string> {
      std::string text = xml::element_text(links[i].inner);
      if (text.empty()) return std::nullopt;
      return text;
    });
  }
  return reference;
}

// The first guid or id element, when it holds an http(s) URL and is not marked as no permalink.
std::optional<std::string> identifier_reference(const ItemLookups& item, std::size_t name) {
  if (!item.has(name)) return std::nullopt;
  std::vector<xml::Attr> attrs = item.first_attrs(name);
  const xml::Attr* permalink = xml::find_attr(attrs, "ispermalink");
  if (permalink != nullptr && permalink->value == "false") return std::nullopt;
  std::optional<std::string> text = item.first_text_of(name);
  if (!text || !starts_with_http(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> item_link(const ItemLookups& item, std::string_view feed_url) {
  std::optional<std::string> reference = link_reference(item);
  if (!reference) reference = identifier_reference(item, guid_name);
  if (!reference) reference = identifier_reference(item, id_name);
  if (!reference) return std::nullopt;
  return url::resolve_link(feed_url, *reference);
}

// The first date candidate that parses; one that does not is no reason to stop.
std::optional<std::string> item_date(const ItemLookups& item) {
  for (std::size_t name = first_date; name < first_date + date_count; ++name) {
    std::optional<std::string> text = item.first_text_of(name);
    if (!text) continue;
    if (std::optional<std::string> stamp = date::parse_date(*text)) return stamp;
  }
  return std::nullopt;
}

// The longest converted content; on equal lengths the later candidate wins.
std::string item_text(const ItemLookups& item) {
  std::string best;
  bool found = false;
  for (std::size_t name = first_content; name < first_content + content_count; ++name) {
    std::optional<std::string> html = item.first_text_of(name);
    if (!html) continue;
    std::string text = page::page_text(*html).text;
    if (!found || text.size() >= best.size()) best = std::move(text);
    found = true;
  }
  return best;
}

void append_items(std::vector<Item>& items, std::string_view document, std::string_view name,
                  std::string_view feed_url) {
  for (const xml::Element& element : xml::find_elements(document, name)) {
    ItemLookups item(element.inner);
    std::optional<std::string> link = item_link(item, feed_url);
    if (!link) continue;
    Item& added = items.emplace_back();
    added.link = std::move(*link);
    added.text = item_text(item);
    if (std::optional<std::string> title = item.first_text_of(title_name)) {
      added.title = text::join_words(*title);
    }
    added.published = item_date(item);
  }
}

}  // namespace

std::vector<Item> read_items(std::string_view document, std::string_view feed_url) {
  std::vector<Item> items;
  // An RSS feed holds no entry, an Atom feed seldom the letters of "item": a search that cannot
  // find anything is not made.
  for (std::string_view name : {"item", "entry"}) {
    if (xml::may_hold_tag(document, name)) append_items(items, document, name, feed_url);
  }
  return items;
}

}  // namespace feed
