#include "driver/poll.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "adapter/process.hpp"
#include "adapter/records.hpp"
#include "page/page_text.hpp"

namespace driver {
namespace {

constexpr std::string_view no_text = "no text in the item or at its link";

// The record for an item not seen before: a doc, or a skip saying why not. The item's strings
// move into the record.
adapter::Record item_record(fetch::Fetcher& fetcher, feed::Item& item, const Output& out) {
  auto allowed = fetcher.may(item.link);
  if (!allowed) return adapter::Skip{std::move(item.link), std::move(allowed.error())};
  auto chosen = choose_text(fetcher, item, *allowed, out);
  if (!chosen) return adapter::Skip{std::move(item.link), std::move(chosen.error())};
  return doc_record(std::move(item), std::move(*chosen));
}

}  // namespace

void ShownItems::add(std::span<const std::uint64_t> hashes) {
  if (told_) return;
  hashes_.insert(hashes_.end(), hashes.begin(), hashes.end());
}

std::optional<std::string> ShownItems::end_pass() {
  std::sort(hashes_.begin(), hashes_.end());
  const auto distinct =
      static_cast<std::size_t>(std::unique(hashes_.begin(), hashes_.end()) - hashes_.begin());
  hashes_.clear();
  if (told_ || distinct <= SeenItems::capacity) return std::nullopt;
  told_ = true;
  hashes_.shrink_to_fit();
  return "the feeds showed " + std::to_string(distinct) + " items, more than the " +
         std::to_string(SeenItems::capacity) +
         " that a cursor holds: items will be sent again in every pass; split the feeds across "
         "configurations";
}

adapter::Record doc_record(feed::Item item, ChosenText chosen) {
  adapter::Doc doc;
  doc.address = item.link;
  doc.text = std::move(chosen.text);
  doc.title = std::move(item.title);
  doc.published = std::move(item.published);
  doc.url = std::move(item.link);
  doc.extra.emplace("text_from", chosen.source == TextSource::page ? "page" : "feed");
  return doc;
}

std::expected<std::size_t, std::string> run_pass(CorpusSettings& settings, SeenItems& seen,
                                                 ShownItems& shown, const Output& out) {
  std::size_t read = 0;
  for (const std::string& url : settings.urls) {
    if (process_feed(settings.fetcher, seen, shown, url, out)) ++read;
    // A run that has ended writes nothing more: the host is not there to read it.
    if (const auto& ended = settings.fetcher.ended()) return std::unexpected(*ended);
    // After every feed, read or not: the host may stop the run at any point.
    if (auto written =
            adapter::emit_to(out.records, adapter::Mark{.cursor = seen.cursor(), .plain = true});
        !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  if (auto told = shown.end_pass()) adapter::report_to(out.messages, *told);
  return read;
}

bool process_feed(fetch::Fetcher& fetcher, SeenItems& seen, ShownItems& shown, std::string_view url,
                  const Output& out) {
  auto body = fetcher.fetch_feed(url);
  if (!body) {
    if (!fetcher.ended()) adapter::report_to(out.messages, body.error());
    return false;
  }
  // Relative links are resolved against the URL the feed came from, after any redirect. The items'
  // contents are read from the body, which is kept until the last record is written.
  std::vector<feed::FoundItem> items = feed::find_items(body->body, body->url);
  if (items.empty()) {
    adapter::report_to(out.messages, std::string(url) + ": no items \u2014 is it a feed?");
    return false;
  }
  std::vector<std::uint64_t> hashes(items.size());
  std::ranges::transform(items, hashes.begin(),
                         [](const feed::FoundItem& found) { return item_hash(found); });
  shown.add(hashes);
  // All judged before any is added: adding one may push out the hash of an item further down.
  const std::vector<bool> fresh = new_by_hash(seen, hashes);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!fresh[i]) continue;
    // Counts the item as seen before anything can fail, so it is not tried again.
    seen.is_new(hashes[i]);
    // Only an item not seen before has its text read, and one at a time: a pass that finds
    // nothing new reads no content, and no pass holds the texts of a whole feed.
    feed::Item item = feed::take_item(body->body, items[i]);
    adapter::Record record = item_record(fetcher, item, out);
    if (fetcher.ended()) return false;
    if (auto written = adapter::emit_to(out.records, record); !written) {
      adapter::report_to(out.messages, written.error());
      return false;
    }
  }
  return true;
}

std::expected<ChosenText, std::string> choose_text(fetch::Fetcher& fetcher, feed::Item& item,
                                                   const fetch::AllowedUrl& link,
                                                   const Output& out) {
  TextSource source = TextSource::feed;
  std::string from_page;
  if (item.text.size() < text_threshold) {
    auto body = fetcher.fetch(link, fetch::accepts_page);
    if (!body) {
      if (item.text.empty() || fetcher.ended()) return std::unexpected(std::move(body.error()));
      adapter::report_to(out.messages, body.error());
    } else {
      page::PageText extracted = page::page_text(body->body);
      if (extracted.text.size() > item.text.size()) {
        from_page = std::move(extracted.text);
        source = TextSource::page;
      }
    }
  }
  // Both texts are page_text's, in final shape already: tidying either again would change nothing.
  std::string text = source == TextSource::page ? std::move(from_page) : std::move(item.text);
  if (text.empty()) return std::unexpected(std::string(no_text));
  return ChosenText{std::move(text), source};
}

std::expected<void, std::string> sleep_between_passes(std::uint64_t seconds,
                                                      const fetch::Clock& clock) {
  // In steps of a day, so that no interval overflows the clock's representation.
  constexpr std::uint64_t step = 24 * 60 * 60;
  while (seconds > 0) {
    std::uint64_t now = std::min(seconds, step);
    auto until = clock.now() + std::chrono::seconds(static_cast<std::int64_t>(now));
    if (auto slept = clock.sleep_until(until); !slept) return slept;
    seconds -= now;
  }
  return {};
}

}  // namespace driver
