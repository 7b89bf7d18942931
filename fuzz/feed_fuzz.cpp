// read_items on any document, against a fixed feed URL: every item it gives is well formed.
#include <string>

#include "feed/feed.hpp"
#include "item_rules.hpp"
#include "support.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace {

// The capitals in the host, the default port and the fragment are all things that normalizing
// deals with, so a link that took them over unchanged would fail the checks below.
constexpr std::string_view feed_url = "https://Feed.Example:443/feeds/rss.xml?x=1#top";

// A missing title or date is not the same as an empty one.
bool same(const feed::Item& a, const feed::Item& b) {
  return a.link == b.link && a.text == b.text && a.title == b.title && a.published == b.published;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return -1;
  std::string_view document = fuzz::as_text(data, size);
  bool utf8 = text::valid_utf8(document);

  auto items = feed::read_items(document, feed_url);
  auto expected = testing_support::items_by_the_rules(document, feed_url);
  // The sizes are compared first, so the loop can index both lists.
  FUZZ_CHECK(items.size() == expected.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    FUZZ_CHECK(same(items[i], expected[i]));
  // Each item needs a tag of its own, so the count of "<" is a ceiling on the number of items.
  std::size_t tags = 0;
  for (char c : document)
    tags += c == '<';
  FUZZ_CHECK(items.size() <= tags);

  for (const feed::Item& item : items) {
    FUZZ_CHECK(fuzz::is_normal_url(item.link));
    // Normalizing again must change nothing, so a link can serve as a stable key.
    FUZZ_CHECK(url::normalize_url(item.link) == item.link);
    FUZZ_CHECK(fuzz::is_tidy(item.text));
    FUZZ_CHECK(item.text.find("\n\n") == std::string::npos);
    if (item.title) {
      FUZZ_CHECK(!item.title->empty());
      FUZZ_CHECK(fuzz::is_joined_words(*item.title));
    }
    if (item.published) FUZZ_CHECK(fuzz::read_timestamp(*item.published).has_value());
    // Broken bytes in the document may pass through to an item, so valid output is asked for only
    // when the input was valid.
    if (utf8) {
      FUZZ_CHECK(text::valid_utf8(item.link));
      FUZZ_CHECK(text::valid_utf8(item.text));
      FUZZ_CHECK(!item.title || text::valid_utf8(*item.title));
    }
  }
  return 0;
}
