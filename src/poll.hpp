// The poll cycle: one pass over the feeds, one feed's items, one item's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "adapter/records.hpp"
#include "feed.hpp"
#include "fetch/fetcher.hpp"
#include "seen.hpp"
#include "settings.hpp"

namespace feed {

// An item whose own text is shorter than this, in bytes, is worth a look at its linked page.
inline constexpr std::size_t text_threshold = 1200;

// The text a doc record carries, and where it came from: "feed" or "page".
struct ChosenText {
  std::string text;
  std::string_view source;
};

// The doc record of an item with its chosen text.
adapter::Record doc_record(const Item& item, ChosenText chosen);

// Every feed once, in order, each followed by its mark record. Gives the number of feeds read.
// A mark record that cannot be written ends the process.
std::size_t run_pass(CorpusSettings& settings, SeenItems& seen);

// One feed's new items as doc and skip records. False when the feed could not be read or its
// records could not be written.
bool process_feed(Fetcher& fetcher, SeenItems& seen, std::string_view url);

// The item's own text, or its linked page's when that is longer; or the reason to skip the item.
// The link is the item's, already allowed by `may`.
std::expected<ChosenText, std::string> choose_text(Fetcher& fetcher, const Item& item,
                                                   const AllowedUrl& link);

// Blocks for the poll interval, however long it is.
void sleep_between_passes(std::uint64_t seconds);

}  // namespace feed
