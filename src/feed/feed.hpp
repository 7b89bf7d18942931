// The items of one feed document: RSS 1.0, RSS 2.0 and Atom alike.
// tests/support/item_rules.cpp reads items plainly (which link, title, date and content each item
// takes), and the feed tests and fuzz/feed_fuzz.cpp require read_items to give the same: a new
// rule here must be taught there too.
#pragma once

#include <functional>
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

// Told an item's link, title and date, says whether its text is wanted.
using WantsText = std::function<bool(const Item&)>;

// All item elements, then all entry elements; items without a usable link are left out.
// Relative links are resolved against `feed_url`, the URL the document came from. An item whose
// text `wants_text` does not want is given an empty one, its content never read; without
// `wants_text`, every text is read.
std::vector<Item> read_items(std::string_view document, std::string_view feed_url,
                             const WantsText& wants_text = {});

}  // namespace feed
