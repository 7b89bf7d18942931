#include "poll.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "adapter/process.hpp"
#include "adapter/records.hpp"
#include "page/page_text.hpp"
#include "page/text_shape.hpp"

namespace feed {
namespace {

constexpr std::string_view no_text = "no text in the item or at its link";

// The record for an item not seen before: a doc, or a skip saying why not.
adapter::Record item_record(Fetcher& fetcher, const Item& item) {
  auto allowed = fetcher.may(item.link);
  if (!allowed) return adapter::Skip{item.link, std::move(allowed.error().message)};
  auto chosen = choose_text(fetcher, item, *allowed);
  if (!chosen) return adapter::Skip{item.link, std::move(chosen.error())};
  return doc_record(item, std::move(*chosen));
}

}  // namespace

adapter::Record doc_record(const Item& item, ChosenText chosen) {
  adapter::Doc doc;
  doc.address = item.link;
  doc.text = std::move(chosen.text);
  doc.title = item.title;
  doc.published = item.published;
  doc.url = item.link;
  doc.extra.emplace("text_from", std::string(chosen.source));
  return doc;
}

std::size_t run_pass(CorpusSettings& settings, SeenItems& seen) {
  std::size_t read = 0;
  for (const std::string& url : settings.urls) {
    if (process_feed(settings.fetcher, seen, url)) ++read;
    // After every feed, read or not: the host may stop the run at any point.
    if (auto written = adapter::emit(adapter::Mark{seen.to_cursor()}); !written) {
      adapter::fail(written.error().message);
    }
  }
  return read;
}

bool process_feed(Fetcher& fetcher, SeenItems& seen, std::string_view url) {
  std::vector<Item> items;
  {
    auto body = fetcher.fetch_feed(url);
    if (!body) {
      adapter::report(body.error().message);
      return false;
    }
    items = read_items(*body, url);
  }
  if (items.empty()) {
    adapter::report(std::string(url) + ": no items \u2014 is it a feed?");
    return false;
  }
  for (const Item& item : items) {
    // Counts the item as seen before anything can fail, so it is not tried again.
    if (!seen.is_new(item)) continue;
    if (auto written = adapter::emit(item_record(fetcher, item)); !written) {
      adapter::report(written.error().message);
      return false;
    }
  }
  return true;
}

std::expected<ChosenText, std::string> choose_text(Fetcher& fetcher, const Item& item,
                                                   const AllowedUrl& link) {
  std::string_view candidate = item.text;
  std::string_view source = "feed";
  std::string page;
  if (item.text.size() < text_threshold) {
    auto body = fetcher.fetch(link, accepts_page);
    if (!body) {
      if (item.text.empty()) return std::unexpected(std::move(body.error().message));
      adapter::report(body.error().message);
    } else {
      PageText extracted = page_text(*body);
      if (extracted.text.size() > item.text.size()) {
        page = std::move(extracted.text);
        candidate = page;
        source = "page";
      }
    }
  }
  std::string text;
  if (source == "page") {
    // page_text gives its text in final shape already: tidying it again would change nothing.
    text = std::move(page);
  } else {
    text = tidy_text(candidate);
  }
  if (text.empty()) return std::unexpected(std::string(no_text));
  return ChosenText{std::move(text), source};
}

void sleep_between_passes(std::uint64_t seconds) {
  // In steps of a day, so that no interval overflows the clock's representation.
  constexpr std::uint64_t step = 24 * 60 * 60;
  while (seconds > 0) {
    std::uint64_t now = std::min(seconds, step);
    std::this_thread::sleep_for(std::chrono::seconds(static_cast<std::int64_t>(now)));
    seconds -= now;
  }
}

}  // namespace feed
