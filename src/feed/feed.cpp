#include "feed/feed.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include <sys/mman.h>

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

// The names whose length is the index, as bits: a tag is compared only with the names that its
// whole name or its local part is as long as.
constexpr std::array<std::uint32_t, 16> names_of_length = [] {
  std::array<std::uint32_t, 16> masks{};
  for (std::size_t i = 0; i < names.size(); ++i)
    masks[names[i].size()] |= 1u << i;
  return masks;
}();

std::uint32_t names_as_long_as(std::string_view tag_name) {
  const std::size_t colon = tag_name.rfind(':');
  const std::size_t local = colon == std::string_view::npos ? 0 : tag_name.size() - colon - 1;
  std::uint32_t mask = 0;
  if (tag_name.size() < names_of_length.size()) mask |= names_of_length[tag_name.size()];
  if (local < names_of_length.size()) mask |= names_of_length[local];
  return mask;
}

// One item and the first element of each name in it, from one walk over the item's tags: the
// walk that finds the item's end tag also finds where each name's first element starts and ends.
// The elements are those that a search of the item's inner text would find.
class ItemFields {
 public:
  ItemFields(std::string_view document, const xml::Tag& start_tag, std::string_view wanted) {
    const std::size_t inner_start = start_tag.end;
    std::size_t inner_end = start_tag.self_closing ? start_tag.end : document.size();
    std::size_t scan = start_tag.end;
    std::size_t depth = 1;
    std::uint32_t missing = (1u << names.size()) - 1;
    std::uint32_t open = 0;
    while (!start_tag.self_closing) {
      std::optional<xml::Tag> t = xml::next_tag(document, scan);
      if (!t) break;
      scan = t->end;
      if (t->name.empty()) continue;  // CDATA
      const std::uint32_t candidates = names_as_long_as(t->name);
      if (!t->self_closing && xml::name_matches(t->name, wanted)) {
        if (!t->closing) {
          ++depth;
        } else if (--depth == 0) {
          inner_end = t->start;
          break;
        }
      }
      // Elements open within the item end at their own matching end tag.
      for (std::uint32_t bits = open & candidates; !t->self_closing && bits != 0;
           bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (!xml::name_matches(t->name, names[i])) continue;
        if (!t->closing) {
          ++fields_[i].depth;
        } else if (--fields_[i].depth == 0) {
          fields_[i].inner_end = t->start;
          open &= ~(1u << i);
        }
      }
      if (t->closing) continue;
      for (std::uint32_t bits = missing & candidates; bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (!xml::name_matches(t->name, names[i])) continue;
        missing &= ~(1u << i);
        Field& field = fields_[i];
        field.start = t->start;
        field.attrs = t->attrs;
        field.inner_start = t->end;
        field.inner_end = t->end;
        if (!t->self_closing) {
          field.depth = 1;
          open |= 1u << i;
        }
      }
    }
    // An element left open runs to the item's end, as the item runs to the document's.
    for (std::uint32_t bits = open; bits != 0; bits &= bits - 1)
      fields_[std::countr_zero(bits)].inner_end = inner_end;
    found_ = ~missing & ((1u << names.size()) - 1);
    for (std::uint32_t bits = found_; bits != 0; bits &= bits - 1) {
      Field& field = fields_[std::countr_zero(bits)];
      field.start -= inner_start;
      field.inner_start -= inner_start;
      field.inner_end -= inner_start;
    }
    inner_ = document.substr(inner_start, inner_end - inner_start);
    next = std::max(scan, inner_end);
  }

  // Where the search for the next item goes on.
  std::size_t next = 0;

  bool has(std::size_t name) const { return (found_ >> name & 1) != 0; }

  // The inner text from the first element of that name on.
  std::string_view from_first(std::size_t name) const { return inner_.substr(fields_[name].start); }

  // The inner text of the first element of that name; empty when there is none.
  std::string_view first_inner(std::size_t name) const {
    if (!has(name)) return {};
    const Field& field = fields_[name];
    return inner_.substr(field.inner_start, field.inner_end - field.inner_start);
  }

  // The character data of the first element of that name, when not empty: a view into the
  // document, or into `scratch` where references had to be decoded.
  std::optional<std::string_view> first_text_of(std::size_t name, std::string& scratch) const {
    if (!has(name)) return std::nullopt;
    const std::string_view text = xml::element_text_in(first_inner(name), scratch);
    if (text.empty()) return std::nullopt;
    return text;
  }

  // The attributes of the first element of that name (which must exist).
  std::vector<xml::Attr> first_attrs(std::size_t name) const {
    return xml::parse_attrs(fields_[name].attrs);
  }

 private:
  // Set as each name's first element is found; the fields of the names not found are never read,
  // and so never written.
  struct Field {
    std::size_t start;  // of its start tag
    std::string_view attrs;
    std::size_t inner_start, inner_end;
    std::size_t depth;
  };
  std::string_view inner_;
  std::uint32_t found_ = 0;
  std::array<Field, names.size()> fields_;
};

bool starts_with_http(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// A link element's reference: its href when rel is absent or "alternate"; without an href, its
// text when not empty. Nothing when the element is passed over. A view into the attributes, the
// document or `scratch`.
std::optional<std::string_view> link_choice(const std::vector<xml::Attr>& attrs,
                                            std::string_view inner, std::string& scratch) {
  if (const xml::Attr* href = xml::find_attr(attrs, "href")) {
    const xml::Attr* rel = xml::find_attr(attrs, "rel");
    if (rel != nullptr && rel->value != "alternate") return std::nullopt;
    return href->value;
  }
  const std::string_view text = xml::element_text_in(inner, scratch);
  if (text.empty()) return std::nullopt;
  return text;
}

// Where an item's reference is read from: the attributes and text kept while it is resolved.
struct Reading {
  std::vector<xml::Attr> attrs;
  std::string scratch;
};

std::optional<std::string_view> link_reference(const ItemFields& item, Reading& reading) {
  if (!item.has(link_name)) return std::nullopt;
  // The first link element decides in nearly every feed; the others are read only when not.
  reading.attrs = item.first_attrs(link_name);
  std::optional<std::string_view> reference =
      link_choice(reading.attrs, item.first_inner(link_name), reading.scratch);
  if (reference) return reference;
  std::vector<xml::Element> links = xml::find_elements(item.from_first(link_name), "link");
  for (std::size_t i = 1; i < links.size(); ++i) {
    reading.attrs = std::move(links[i].attrs);
    reference = link_choice(reading.attrs, links[i].inner, reading.scratch);
    if (reference) return reference;
  }
  return std::nullopt;
}

// The first guid or id element, when it holds an http(s) URL and is not marked as no permalink.
std::optional<std::string_view> identifier_reference(const ItemFields& item, std::size_t name,
                                                     std::string& scratch) {
  if (!item.has(name)) return std::nullopt;
  std::vector<xml::Attr> attrs = item.first_attrs(name);
  const xml::Attr* permalink = xml::find_attr(attrs, "ispermalink");
  if (permalink != nullptr && permalink->value == "false") return std::nullopt;
  std::optional<std::string_view> text = item.first_text_of(name, scratch);
  if (!text || !starts_with_http(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> item_link(const ItemFields& item, std::string_view feed_url) {
  Reading reading;
  std::optional<std::string_view> reference = link_reference(item, reading);
  if (!reference) reference = identifier_reference(item, guid_name, reading.scratch);
  if (!reference) reference = identifier_reference(item, id_name, reading.scratch);
  if (!reference) return std::nullopt;
  return url::resolve_link(feed_url, *reference);
}

// The first date candidate that parses; one that does not is no reason to stop.
std::optional<std::string> item_date(const ItemFields& item, std::string& scratch) {
  for (std::size_t name = first_date; name < first_date + date_count; ++name) {
    std::optional<std::string_view> text = item.first_text_of(name, scratch);
    if (!text) continue;
    if (std::optional<std::string> stamp = date::parse_date(*text)) return stamp;
  }
  return std::nullopt;
}

// The room of the item list is written once, front to back; the kernel is asked for each stretch
// of it just before the items reach it, so that a list of megabytes costs a call for every 256 KiB
// and not a page fault for every 4 KiB. Only advice: where the kernel lacks it, pages fault in as
// they are written.
class ListRoom {
 public:
  // Before an item is added to `items`.
  void before_adding(const std::vector<FoundItem>& items) {
    const auto data = reinterpret_cast<std::uintptr_t>(items.data());
    const std::uintptr_t item_end = data + (items.size() + 1) * sizeof(FoundItem);
    if (data == data_ && item_end <= asked_) return;
    constexpr std::uintptr_t page = 4096, stretch = 64 * page;
    const std::uintptr_t from = (item_end - sizeof(FoundItem)) & ~(page - 1);
    const std::uintptr_t room_end = (data + items.capacity() * sizeof(FoundItem)) & ~(page - 1);
    const std::uintptr_t end = std::min(room_end, from + stretch);
    if (end > from) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE);
    data_ = data;
    asked_ = std::max(end, item_end);
  }

 private:
  std::uintptr_t data_ = 0;
  std::uintptr_t asked_ = 0;  // the end of the room asked for
};

void append_items(std::vector<FoundItem>& items, ListRoom& room, std::string_view document,
                  std::string_view name, std::string_view feed_url) {
  // Decoded texts are read one at a time: one buffer serves them all.
  std::string scratch;
  std::size_t pos = 0;
  while (std::optional<xml::Tag> tag = xml::next_tag(document, pos)) {
    pos = tag->end;
    if (tag->closing || !xml::name_matches(tag->name, name)) continue;
    ItemFields item(document, *tag, name);
    pos = item.next;
    std::optional<std::string> link = item_link(item, feed_url);
    if (!link) continue;
    room.before_adding(items);
    FoundItem& added = items.emplace_back();
    added.link = std::move(*link);
    if (std::optional<std::string_view> title = item.first_text_of(title_name, scratch)) {
      added.title = text::join_words(*title);
    }
    added.published = item_date(item, scratch);
    for (std::size_t i = 0; i < content_count; ++i) {
      const std::string_view inner = item.first_inner(first_content + i);
      if (inner.empty()) continue;
      added.contents[i] = {static_cast<std::uint32_t>(inner.data() - document.data()),
                           static_cast<std::uint32_t>(inner.size())};
    }
  }
}

// The text of one content: nothing when element_text gives it no HTML. Plain text and a CDATA
// section are read in place, escaped markup by a walk that decodes it as it goes; only what
// neither reads is decoded into `decoded` first.
std::optional<std::string> content_text(std::string_view inner, std::string& decoded) {
  if (std::optional<std::string_view> html = xml::element_text_view(inner)) {
    if (html->empty()) return std::nullopt;
    return page::main_text(*html);
  }
  if (std::optional<page::EscapedText> escaped = page::escaped_main_text(inner)) {
    if (escaped->blank) return std::nullopt;
    return std::move(escaped->text);
  }
  decoded = xml::element_text(inner);
  if (decoded.empty()) return std::nullopt;
  return page::main_text(decoded);
}

}  // namespace

std::string read_text(std::string_view document, const FoundItem& found) {
  std::string best;
  std::string decoded;
  bool found_one = false;
  for (const FoundItem::Span content : found.contents) {
    if (content.size == 0) continue;
    std::optional<std::string> text =
        content_text(document.substr(content.start, content.size), decoded);
    if (!text) continue;
    if (!found_one || text->size() >= best.size()) best = std::move(*text);
    found_one = true;
  }
  return best;
}

Item take_item(std::string_view document, FoundItem& found) {
  return Item{.link = std::move(found.link),
              .text = read_text(document, found),
              .title = std::move(found.title),
              .published = std::move(found.published)};
}

std::vector<Item> read_items(std::string_view document, std::string_view feed_url) {
  std::vector<FoundItem> found = find_items(document, feed_url);
  std::vector<Item> items;
  items.reserve(found.size());
  for (FoundItem& one : found)
    items.push_back(take_item(document, one));
  return items;
}

std::vector<FoundItem> find_items(std::string_view document, std::string_view feed_url) {
  std::vector<FoundItem> items;
  // Offsets of 32 bits: no body read is that long.
  if (document.size() > UINT32_MAX) return items;
  // No item is shorter than a start tag and a link: room that is never written costs no memory,
  // and a list of thousands is then never moved as it grows.
  items.reserve(document.size() / 64);
  ListRoom room;
  // An RSS feed holds no entry, an Atom feed seldom the letters of "item": a search that cannot
  // find anything is not made.
  for (std::string_view name : {"item", "entry"}) {
    if (xml::may_hold_tag(document, name)) append_items(items, room, document, name, feed_url);
  }
  return items;
}

}  // namespace feed
