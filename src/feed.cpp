#include "feed.hpp"

#include <array>

#include "adapter/text.hpp"
#include "adapter/url.hpp"
#include "date/date.hpp"
#include "page/page_text.hpp"
#include "xml/elements.hpp"
#include "xml/tag.hpp"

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
    first_starts(inner, names, first_);
  }

  bool has(std::size_t name) const { return first_[name] != std::string_view::npos; }

  // The inner text from the first element of that name on.
  std::string_view from_first(std::size_t name) const { return inner_.substr(first_[name]); }

  // The character data of the first element of that name, when not empty.
  std::optional<std::string> first_text_of(std::size_t name) const {
    if (!has(name)) return std::nullopt;
    return first_text(from_first(name), names[name]);
  }

  // The attributes of the first element of that name (which must exist).
  std::vector<Attr> first_attrs(std::size_t name) const {
    return parse_attrs(next_tag(inner_, first_[name])->attrs);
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
std::optional<std::string> link_choice(const std::vector<Attr>& attrs, Text&& text) {
  if (const Attr* href = find_attr(attrs, "href")) {
    const Attr* rel = find_attr(attrs, "rel");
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
  std::vector<Element> links = find_elements(item.from_first(link_name), "link");
  for (std::size_t i = 1; i < links.size() && !reference; ++i) {
    reference = link_choice(links[i].attrs, [&]() -> std::optional<std::string> {
      std::string text = element_text(links[i].inner);
      if (text.empty()) return std::nullopt;
      return text;
    });
  }
  return reference;
}

// The first guid or id element, when it holds an http(s) URL and is not marked as no permalink.
std::optional<std::string> identifier_reference(const ItemLookups& item, std::size_t name) {
  if (!item.has(name)) return std::nullopt;
  std::vector<Attr> attrs = item.first_attrs(name);
  const Attr* permalink = find_attr(attrs, "ispermalink");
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
  return adapter::resolve_link(feed_url, *reference);
}

// The first date candidate that parses; one that does not is no reason to stop.
std::optional<std::string> item_date(const ItemLookups& item) {
  for (std::size_t name = first_date; name < first_date + date_count; ++name) {
    std::optional<std::string> text = item.first_text_of(name);
    if (!text) continue;
    if (std::optional<std::string> date = parse_date(*text)) return date;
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
    std::string text = page_text(*html).text;
    if (!found || text.size() >= best.size()) best = std::move(text);
    found = true;
  }
  return best;
}

void append_items(std::vector<Item>& items, std::string_view document, std::string_view name,
                  std::string_view feed_url) {
  for (const Element& element : find_elements(document, name)) {
    ItemLookups item(element.inner);
    std::optional<std::string> link = item_link(item, feed_url);
    if (!link) continue;
    Item& added = items.emplace_back();
    added.link = std::move(*link);
    added.text = item_text(item);
    if (std::optional<std::string> title = item.first_text_of(title_name)) {
      added.title = adapter::join_words(*title);
    }
    added.published = item_date(item);
  }
}

}  // namespace

std::vector<Item> read_items(std::string_view document, std::string_view feed_url) {
  std::vector<Item> items;
  append_items(items, document, "item", feed_url);
  append_items(items, document, "entry", feed_url);
  return items;
}

}  // namespace feed
