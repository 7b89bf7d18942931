// The items of one feed document: RSS 1.0, RSS 2.0 and Atom alike.
// tests/support/item_rules.cpp reads items plainly (which link, title, date and content each item
// takes), and the feed tests and fuzz/feed_fuzz.cpp require read_items to give the same: a new
// rule here must be taught there too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace feed {

struct Item {
  std::string link;  // absolute, in URL normal form
  std::string text;  // plain text of the content, may be empty
  std::optional<std::string> title;
  std::optional<std::string> published;  // timestamp text
};

// An item as found in its document, its text not read yet: a pass reads the text of only the
// items it has not seen, one at a time.
struct FoundItem {
  std::string link;
  std::optional<std::string> title;
  std::optional<std::string> published;
  // Where in the document the inner text of the first element of each content name lies, in the
  // order they are tried; empty where there is none. Offsets, not views, and no room for a text:
  // the list of a 4 MiB feed of tiny items is tens of thousands long.
  struct Span {
    std::uint32_t start = 0, size = 0;
  };
  std::array<Span, 4> contents;
};

// All item elements, then all entry elements; items without a usable link are left out.
// Relative links are resolved against `feed_url`, the URL the document came from.
std::vector<FoundItem> find_items(std::string_view document, std::string_view feed_url);

// The text of an item found in `document`: its longest converted content; on equal lengths the
// later one wins. In final shape, as page_text gives it: tidy_text would change nothing.
std::string read_text(std::string_view document, const FoundItem& found);

// The found item with its text read; its strings move into the item.
Item take_item(std::string_view document, FoundItem& found);

// find_items, each item with its text.
std::vector<Item> read_items(std::string_view document, std::string_view feed_url);

}  // namespace feed
