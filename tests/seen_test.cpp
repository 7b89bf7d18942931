#include "driver/seen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace driver {
namespace {

// Seventeen bytes hold sixteen digits and the closing zero byte. The digits are lower-case and
// padded with zeros, as in a cursor: 0xabc becomes 0000000000000abc. The cast makes the argument
// fit `%llx` whatever type `uint64_t` is on the platform.
std::string hex16(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

feed::Item item_with(std::string link, std::optional<std::string> title = std::nullopt,
                     std::optional<std::string> published = std::nullopt) {
  return feed::Item{.link = std::move(link),
                    .text = {},
                    .title = std::move(title),
                    .published = std::move(published)};
}

// The set's size as the items' numbers count.
constexpr int held = static_cast<int>(SeenItems::capacity);

feed::Item numbered(int n) {
  return item_with("https://host.example/item/" + std::to_string(n));
}

// Uses the same key and hash functions as the code under test, so tests built on it check order
// and membership; the hash values themselves are pinned in IsFnv1a64.
std::string hash_of(const feed::Item& item) {
  return hex16(item_hash(item_key(item)));
}

// Items first, first + 1, ... up to last, not included.
std::vector<feed::Item> numbered_items(int first, int last) {
  std::vector<feed::Item> items;
  for (int n = first; n < last; ++n)
    items.push_back(numbered(n));
  return items;
}

// The positions new_items marks as new.
std::vector<std::size_t> new_positions(const SeenItems& seen,
                                       const std::vector<feed::Item>& items) {
  std::vector<bool> fresh = new_items(seen, items);
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    if (fresh[i]) positions.push_back(i);
  }
  return positions;
}

// `last` is not included: (0, 52) gives 0 to 51.
std::vector<std::size_t> positions_from(std::size_t first, std::size_t last) {
  std::vector<std::size_t> positions;
  for (std::size_t i = first; i < last; ++i)
    positions.push_back(i);
  return positions;
}

// Two distinct hashes in the form `to_cursor` writes, so they can stand unchanged both in a cursor
// and in the expected text.
const std::string X = "0123456789abcdef";
const std::string Y = "fedcba9876543210";

TEST(ItemKey, JoinsLinkDateAndTitleWithLineFeeds) {
  feed::Item bare = item_with("a");
  bare.text = "ignored";
  EXPECT_EQ(item_key(bare), "a\n\n");
  feed::Item full{.link = "https://host.example/a",
                  .text = "x",
                  .title = "A title",
                  .published = "2024-03-01T11:00:00Z"};
  EXPECT_EQ(item_key(full), "https://host.example/a\n2024-03-01T11:00:00Z\nA title");
  // An absent date still leaves its line feed, so a title alone cannot be taken for a date alone.
  feed::Item title_only = item_with("l", "t");
  EXPECT_EQ(item_key(title_only), "l\n\nt");
}

TEST(ItemHash, IsFnv1a64) {
  EXPECT_EQ(item_hash("a\n\n"), 0xe5be99190415bda8ULL);
  EXPECT_EQ(item_hash(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(item_hash("a"), 0xaf63dc4c8601ec8cULL);
  // Bytes above 0x7f are hashed as unsigned values.
  EXPECT_NE(item_hash("\xc3\xa9"), item_hash("\x43\x29"));
}

// The prefix must match exactly, or the set starts empty. The rest is cut into pieces of sixteen
// bytes; a piece that is no hex number is dropped without shifting the ones after it, and a short
// last piece is read as a smaller number. A leading plus is accepted, a minus is not. Of a
// repeated value the last place counts: X Y X comes back as Y X.
TEST(SeenItems, FromCursor) {
  struct Case {
    const char* name;
    std::optional<std::string> cursor;
    std::string expected;  // to_cursor() of the rebuilt set
  };
  // Two bytes in UTF-8. After fifteen zeros the cut falls between them and spoils two pieces;
  // after fourteen, both lie in one piece and spoil only that one.
  const std::string e_acute = "\xc3\xa9";
  const Case cases[] = {
      {"no cursor", std::nullopt, "feed-1:"},
      {"empty text", "", "feed-1:"},
      {"shorter than the prefix", "feed-", "feed-1:"},
      {"prefix only", "feed-1:", "feed-1:"},
      {"other version", "feed-2:" + X, "feed-1:"},
      {"prefix in capitals", "FEED-1:" + X, "feed-1:"},
      {"two hashes keep their order", "feed-1:" + X + Y, "feed-1:" + X + Y},
      {"upper-case digits", "feed-1:0123456789ABCDEF", "feed-1:" + X},
      {"short last piece", "feed-1:" + X + "abc", "feed-1:" + X + "0000000000000abc"},
      {"piece with a g", "feed-1:" + X + "0123456789abcdeg" + Y, "feed-1:" + X + Y},
      {"repeated value", "feed-1:" + X + X + Y, "feed-1:" + X + Y},
      {"repeated value later", "feed-1:" + X + Y + X, "feed-1:" + Y + X},
      {"lone plus", "feed-1:" + X + "+", "feed-1:" + X},
      {"lone minus", "feed-1:" + X + "-", "feed-1:" + X},
      {"leading plus", "feed-1:+123456789abcdef", "feed-1:0123456789abcdef"},
      {"short piece with plus", "feed-1:" + X + "+abc", "feed-1:" + X + "0000000000000abc"},
      {"leading minus", "feed-1:-123456789abcdef" + Y, "feed-1:" + Y},
      {"two pluses", "feed-1:++23456789abcdef" + Y, "feed-1:" + Y},
      {"plus inside", "feed-1:01234567+9abcdef" + Y, "feed-1:" + Y},
      {"space in piece", "feed-1: 123456789abcdef" + Y, "feed-1:" + Y},
      {"zero", "feed-1:0000000000000000", "feed-1:0000000000000000"},
      {"cut through a character", "feed-1:000000000000000" + e_acute + "000000000000001" + Y,
       "feed-1:" + Y},
      {"whole character that is no digit", "feed-1:00000000000000" + e_acute + Y, "feed-1:" + Y},
  };
  for (const Case& c : cases) {
    SeenItems seen = SeenItems::from_cursor(c.cursor);
    EXPECT_EQ(seen.to_cursor(), c.expected) << c.name;
  }
}

TEST(SeenItems, SameItemTwiceIsNewOnce) {
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  feed::Item item = item_with("https://host.example/a", "T");
  item.text = "t";
  EXPECT_TRUE(seen.is_new(item));
  EXPECT_FALSE(seen.is_new(item));
  EXPECT_EQ(seen.to_cursor(), "feed-1:" + hash_of(item));
  // The text is no part of the identity; title and date are.
  feed::Item other_text = item;
  other_text.text = "changed";
  EXPECT_FALSE(seen.is_new(other_text));
  feed::Item other_title = item;
  other_title.title = "T2";
  EXPECT_TRUE(seen.is_new(other_title));
  // Copied from `item`, not from `other_title`, so that the date alone makes the key differ.
  feed::Item dated = item;
  dated.published = "2024-03-01T00:00:00Z";
  EXPECT_TRUE(seen.is_new(dated));
}

TEST(SeenItems, NewItemGoesToTheFront) {
  SeenItems seen = SeenItems::from_cursor("feed-1:" + X + Y);
  feed::Item z = numbered(1);
  EXPECT_TRUE(seen.is_new(z));
  EXPECT_EQ(seen.to_cursor(), "feed-1:" + hash_of(z) + X + Y);
}

TEST(SeenItems, ItemSeenAgainKeepsItsPlace) {
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  feed::Item a = numbered(1), b = numbered(2);
  EXPECT_TRUE(seen.is_new(a));
  EXPECT_TRUE(seen.is_new(b));
  EXPECT_FALSE(seen.is_new(a));
  // `a` was asked about last and still stands behind `b`: age counts from the first sighting, and
  // a later one does not refresh it.
  EXPECT_EQ(seen.to_cursor(), "feed-1:" + hash_of(b) + hash_of(a));
}

TEST(SeenItems, ItemFromTheCursorIsNotNew) {
  feed::Item a = numbered(7);
  SeenItems seen = SeenItems::from_cursor("feed-1:" + X + hash_of(a));
  EXPECT_FALSE(seen.is_new(a));
  EXPECT_EQ(seen.to_cursor(), "feed-1:" + X + hash_of(a));
}

TEST(SeenItems, OldestFallsOutAfterCapacity) {
  EXPECT_EQ(SeenItems::capacity, 2048u);  // as documented
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  for (int i = 0; i <= held; ++i)
    ASSERT_TRUE(seen.is_new(numbered(i)));
  std::string cursor = seen.to_cursor();
  ASSERT_EQ(cursor.size(), 7 + 16 * SeenItems::capacity);
  EXPECT_EQ(cursor.substr(7, 16), hash_of(numbered(held)));
  EXPECT_EQ(cursor.substr(cursor.size() - 16), hash_of(numbered(1)));
  EXPECT_EQ(cursor.find(hash_of(numbered(0))), std::string::npos);
  // Item 1 is still known; item 0 is new again, and pushes item 1 out.
  EXPECT_TRUE(seen.is_new(numbered(0)));
  EXPECT_EQ(seen.to_cursor().size(), cursor.size());
  EXPECT_TRUE(seen.is_new(numbered(1)));
  EXPECT_FALSE(seen.is_new(numbered(held)));
}

TEST(SeenItems, AgreesWithAPlainQueueOfDistinctHashes) {
  // Items drawn at random from a few more than fit, so that many come back after falling out.
  std::mt19937 random(7);
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  std::deque<std::string> model;  // newest first
  std::set<std::string> in_model;
  for (int step = 0; step < 60000; ++step) {
    // The range is 552 items wider than the set. A fixed seed with a plain remainder gives the
    // same sequence with any standard library, which a standard distribution would not promise.
    feed::Item item = numbered(static_cast<int>(random() % 2600));
    std::string hash = hash_of(item);
    bool known = in_model.contains(hash);
    ASSERT_EQ(seen.is_new(item), !known) << step;
    // A known item leaves the model as it is, because a repeated sighting must not move a hash to
    // the front.
    if (known) continue;
    model.push_front(hash);
    in_model.insert(hash);
    // At most one hash was added in this step, so removing one restores the limit. The set entry
    // goes first, while `back()` still names it.
    if (model.size() > SeenItems::capacity) {
      in_model.erase(model.back());
      model.pop_back();
    }
  }
  std::string expected = "feed-1:";
  for (const std::string& hash : model)
    expected += hash;
  EXPECT_EQ(seen.to_cursor(), expected);
}

TEST(SeenItems, KeptCursorFollowsEveryChange) {
  // The text a mark writes is kept until the set changes: asked for between steps that add an
  // item, push the oldest out or find one known, it is always the text written afresh.
  std::mt19937 random(11);
  SeenItems seen = SeenItems::from_cursor("feed-1:" + hex16(5) + hex16(9));
  ASSERT_EQ(seen.cursor(), "feed-1:" + hex16(5) + hex16(9));
  for (int step = 0; step < 9000; ++step) {
    const feed::Item item = numbered(static_cast<int>(random() % 2600));
    if (step % 2 == 0) {
      seen.is_new(item);
    } else {
      seen.is_new(item_hash(item));
    }
    if (step % 3 == 0) {
      ASSERT_EQ(seen.cursor(), seen.to_cursor()) << step;
    }
  }
}

TEST(SeenItems, CursorRoundTrip) {
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  for (int i = 0; i < held + 952; ++i)
    seen.is_new(numbered(i));
  std::string cursor = seen.to_cursor();
  SeenItems again = SeenItems::from_cursor(cursor);
  EXPECT_EQ(again.to_cursor(), cursor);
  for (int i = 952; i < held + 952; ++i)
    EXPECT_FALSE(again.is_new(numbered(i))) << i;
  EXPECT_EQ(again.to_cursor(), cursor);
}

TEST(SeenItems, LongCursorKeepsItsNewestHashes) {
  // Two distinct values more than the set holds, written newest first: the last two are dropped.
  std::string cursor = "feed-1:";
  for (std::uint64_t v = 0; v < SeenItems::capacity + 2; ++v)
    cursor += hex16(v * 0x9e3779b97f4a7c15ULL + 1);
  SeenItems seen = SeenItems::from_cursor(cursor);
  EXPECT_EQ(seen.to_cursor(), cursor.substr(0, 7 + 16 * SeenItems::capacity));
}

TEST(NewItems, ItemShownTwiceIsNewOnce) {
  const feed::Item a = numbered(1), b = numbered(2), c = numbered(3);
  SeenItems seen = SeenItems::from_cursor("feed-1:" + hash_of(b));
  // Only the first `a` and the first `c` count as new, at positions 0 and 3; `b` is already in the
  // set.
  const std::vector<feed::Item> items{a, b, a, c, b, c, a};
  EXPECT_EQ(new_items(seen, items),
            (std::vector<bool>{true, false, false, true, false, false, false}));
  // Judging adds nothing.
  EXPECT_EQ(seen.to_cursor(), "feed-1:" + hash_of(b));
  // `contains` takes the hash and records nothing, so it can look into the set without disturbing
  // it.
  EXPECT_TRUE(seen.contains(item_hash(item_key(b))));
  EXPECT_FALSE(seen.contains(item_hash(item_key(a))));
  EXPECT_EQ(new_items(seen, {}), std::vector<bool>{});
}

TEST(NewItems, OnlyItemsThatFellOutAreNewAgain) {
  // After 52 items more than it holds, the set holds the rest: items 0 to 51 fell out.
  SeenItems seen = SeenItems::from_cursor(std::nullopt);
  const std::vector<feed::Item> items = numbered_items(0, held + 52);
  for (const feed::Item& item : items)
    seen.is_new(item);
  EXPECT_EQ(new_positions(seen, items), positions_from(0, 52));
  // Adding them pushes out 52 to 103, which are new the next time the feed is read.
  for (std::size_t i = 0; i < 52; ++i)
    ASSERT_TRUE(seen.is_new(items[i]));
  EXPECT_EQ(new_positions(seen, items), positions_from(52, 104));
}

TEST(NewItems, ItemShownAgainAfterMoreThanTheSetHoldsIsNewOnce) {
  // By the second showing of item 0, the items between would have pushed it out.
  std::vector<feed::Item> items = numbered_items(0, held + 1);
  items.push_back(numbered(0));
  items.push_back(numbered(held));
  EXPECT_EQ(new_positions(SeenItems::from_cursor(std::nullopt), items),
            positions_from(0, held + 1));
}

TEST(NewItems, AgreesWithOneAtATimeWhileNothingFallsOut) {
  // Feeds drawn at random, with repeats, from as many items as the set holds, the last one all of
  // them: no hash ever falls out, and judging first then adding must give what asking one item at
  // a time gave, up to a full set.
  std::mt19937 random(11);
  std::vector<std::vector<feed::Item>> feeds(40);
  for (std::vector<feed::Item>& items : feeds) {
    // The count runs from 0 to 299, so an empty feed is allowed.
    const std::size_t count = random() % 300;
    for (std::size_t i = 0; i < count; ++i)
      items.push_back(numbered(static_cast<int>(random() % SeenItems::capacity)));
  }
  feeds.push_back(numbered_items(0, SeenItems::capacity));
  std::shuffle(feeds.back().begin(), feeds.back().end(), random);

  SeenItems one_at_a_time = SeenItems::from_cursor(std::nullopt);
  // Two separate sets from the same empty start: one is asked item by item, the other is judged
  // per feed and then filled.
  SeenItems judged = one_at_a_time;
  for (std::size_t f = 0; f < feeds.size(); ++f) {
    const std::vector<feed::Item>& items = feeds[f];
    std::vector<bool> expected;
    for (const feed::Item& item : items)
      expected.push_back(one_at_a_time.is_new(item));
    // Must come before the loop that adds, since `new_items` answers for the set as it stood
    // before this feed.
    std::vector<bool> fresh = new_items(judged, items);
    ASSERT_EQ(fresh, expected) << f;
    for (std::size_t i = 0; i < items.size(); ++i) {
      // If a repeat within the feed were marked twice, the second `is_new` would answer false and
      // stop the test here.
      if (fresh[i]) {
        ASSERT_TRUE(judged.is_new(items[i])) << f << " " << i;
      }
    }
    ASSERT_EQ(judged.to_cursor(), one_at_a_time.to_cursor()) << f;
  }
  // Confirms that the last feed really filled the set, so the comparison covered the full range.
  EXPECT_EQ(judged.to_cursor().size(), 7 + 16 * SeenItems::capacity);
}

}  // namespace
}  // namespace driver
