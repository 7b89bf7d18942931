#include "feed.hpp"

#include <array>

#include "adapter/text.hpp"
#include "adapter/url.hpp"
#include "date/date.hpp"
#include "fetch/url_parts.hpp"
#include "page/page_text.hpp"
#include "xml/elements.hpp"

namespace feed {
namespace {

constexpr std::array<std::string_view, 6> date_names{"pubDate", "published", "dc:date",
                                                     "date",    "updated",   "modified"};
constexpr std::array<std::string_view, 4> content_names{"content:encoded", "content", "description",
                                                        "summary"};

bool starts_with_http(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// A link element's reference: its href when rel is absent or "alternate", else its text.
std::optional<std::string> link_reference(std::string_view inner) {
  for (const Element& link : find_elements(inner, "link")) {
    if (const Attr* href = find_attr(link.attrs, "href")) {
      const Attr* rel = find_attr(link.attrs, "rel");
      if (rel == nullptr || rel->value == "alternate") return href->value;
      continue;
    }
    std::string text = element_text(link.inner);
    if (!text.empty()) return text;
  }
  return std::nullopt;
}

// The first guid or id element, when it holds an http(s) URL and is not marked as no permalink.
std::optional<std::string> identifier_reference(std::string_view inner, std::string_view name) {
  std::vector<Element> found = find_elements(inner, name);
  if (found.empty()) return std::nullopt;
  const Element& first = found.front();
  const Attr* permalink = find_attr(first.attrs, "ispermalink");
  if (permalink != nullptr && permalink->value == "false") return std::nullopt;
  std::string text = element_text(first.inner);
  if (!starts_with_http(text)) return std::nullopt;
  return text;
}

std::optional<std::string> item_link(std::string_view inner, std::string_view feed_url) {
  std::optional<std::string> reference = link_reference(inner);
  if (!reference) reference = identifier_reference(inner, "guid");
  if (!reference) reference = identifier_reference(inner, "id");
  if (!reference) return std::nullopt;
  return resolve_link(feed_url, *reference);
}

std::optional<std::string> item_date(std::string_view inner) {
  for (std::string_view name : date_names) {
    std::optional<std::string> text = first_text(inner, {name});
    if (!text) continue;
    if (std::optional<std::string> date = parse_date(*text)) return date;
  }
  return std::nullopt;
}

// The longest converted content; on equal lengths the later candidate wins.
std::string item_text(std::string_view inner) {
  std::string best;
  bool found = false;
  for (std::string_view name : content_names) {
    std::optional<std::string> html = first_text(inner, {name});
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
    std::optional<std::string> link = item_link(element.inner, feed_url);
    if (!link) continue;
    Item item;
    item.link = std::move(*link);
    item.text = item_text(element.inner);
    if (std::optional<std::string> title = first_text(element.inner, {"title"})) {
      item.title = adapter::join_words(*title);
    }
    item.published = item_date(element.inner);
    items.push_back(std::move(item));
  }
}

}  // namespace

std::vector<Item> read_items(std::string_view document, std::string_view feed_url) {
  std::vector<Item> items;
  append_items(items, document, "item", feed_url);
  append_items(items, document, "entry", feed_url);
  return items;
}

std::optional<std::string> resolve_link(std::string_view feed_url, std::string_view reference) {
  reference = adapter::trim(reference);
  if (reference.empty()) return std::nullopt;

  std::size_t colon = reference.find(':');
  bool absolute = colon != std::string_view::npos && colon != 0;
  for (std::size_t i = 0; absolute && i < colon; ++i) {
    char c = reference[i];
    absolute = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '-' || c == '.';
  }
  if (absolute) return adapter::normalize_url(reference);

  std::optional<UrlParts> base = split_url(feed_url);
  if (!base) return std::nullopt;
  // The feed URL's query is no part of its host or directory, even when it holds a "/".
  std::string_view host = base->host;
  std::string_view path = base->path;
  if (std::size_t q = host.find('?'); q != std::string_view::npos) {
    host = host.substr(0, q);
    path = "/";
  }
  path = path.substr(0, path.find('?'));

  std::string joined;
  joined.reserve(base->scheme.size() + host.size() + path.size() + reference.size() + 4);
  if (reference.starts_with("//")) {
    joined.append(base->scheme).append(":").append(reference);
  } else if (reference.starts_with("/")) {
    joined.append(base->scheme).append("://").append(host).append(reference);
  } else {
    std::string_view directory = path.substr(0, path.rfind('/'));
    joined.append(base->scheme).append("://").append(host).append(directory);
    joined.append("/").append(reference);
  }
  return adapter::normalize_url(joined);
}

}  // namespace feed
