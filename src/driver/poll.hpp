// The poll cycle: one pass over the feeds, one feed's items, one item's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/records.hpp"
#include "driver/seen.hpp"
#include "driver/settings.hpp"
#include "feed/feed.hpp"
#include "fetch/clock.hpp"
#include "fetch/fetcher.hpp"

namespace driver {

// An item whose own text is shorter than this, in bytes, is worth a look at its linked page.
inline constexpr std::size_t text_threshold = 1200;

// Where the text of a doc record came from: the item itself, or the page it links to.
enum class TextSource { feed, page };

// The text a doc record carries, and where it came from.
struct ChosenText {
  std::string text;
  TextSource source = TextSource::feed;
};

// Where the poll cycle writes: the records for the host, and the diagnostics the run survives.
struct Output {
  std::FILE* records;
  std::FILE* messages;
};

// The distinct items a pass's feeds show. When a pass shows more than the seen items hold, their
// hashes fall out before their feeds come round again and every pass sends them again: the run
// says so once.
class ShownItems {
 public:
  // The hashes of a feed's items.
  void add(std::span<const std::uint64_t> hashes);
  // The diagnostic, the first time a pass has shown too many; the next pass is counted afresh.
  std::optional<std::string> end_pass();

 private:
  std::vector<std::uint64_t> hashes_;
  bool told_ = false;
};

// The doc record of an item with its chosen text.
adapter::Record doc_record(feed::Item item, ChosenText chosen);

// Every feed once, in order, each followed by its mark record, the items shown counted. Gives the
// number of feeds read, or what ends the run: the failure to write a mark record, or the fetcher's
// end.
std::expected<std::size_t, std::string> run_pass(CorpusSettings& settings, SeenItems& seen,
                                                 ShownItems& shown, const Output& out);

// One feed's new items as doc and skip records. False when the feed could not be read or its
// records could not be written.
bool process_feed(fetch::Fetcher& fetcher, SeenItems& seen, ShownItems& shown, std::string_view url,
                  const Output& out);

// The item's own text, or its linked page's when that is longer; or the reason to skip the item.
// The link is the item's, already allowed by `may`. A page that cannot be read beside a text of
// the item's own is reported. The item's text, as the feed reader gives it, is already tidy; it
// may move into the one chosen.
std::expected<ChosenText, std::string> choose_text(fetch::Fetcher& fetcher, feed::Item& item,
                                                   const fetch::AllowedUrl& link,
                                                   const Output& out);

// Blocks for the poll interval, however long it is, on the clock, whose waits tell when the run
// has to end (the host's reader of the records has gone): the sleep then ends at once with why.
std::expected<void, std::string> sleep_between_passes(std::uint64_t seconds,
                                                      const fetch::Clock& clock);

}  // namespace driver
