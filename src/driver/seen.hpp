// The items already handled, as a bounded set of hashes that travels in the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed.hpp"

namespace driver {

// link, LF, published, LF, title.
std::string item_key(const feed::Item& item);

// 64-bit FNV-1a of the key's bytes.
std::uint64_t item_hash(std::string_view key);

// item_hash(item_key(item)), without building the key.
std::uint64_t item_hash(const feed::Item& item);
// The same for an item as found.
std::uint64_t item_hash(const feed::FoundItem& item);

class SeenItems {
 public:
  static constexpr std::size_t capacity = 2048;

  static SeenItems from_cursor(std::optional<std::string_view> cursor);

  // True when the item was not seen; either way it counts as seen afterwards.
  bool is_new(const feed::Item& item);
  // The same for an item's hash.
  bool is_new(std::uint64_t hash);

  // True when the hash is held; adds nothing.
  bool contains(std::uint64_t hash) const;

  std::string to_cursor() const;

  // to_cursor(), written again only after the set has changed: a pass that finds nothing new
  // marks every feed with the same text.
  const std::string& cursor();

 private:
  bool insert_front(std::uint64_t hash);
  static std::size_t home_slot(std::uint64_t hash);
  // The slot that holds the hash, or the empty slot where it would go.
  std::size_t slot_of(std::uint64_t hash) const;
  void erase_slot(std::size_t slot);

  // A ring of the hashes, newest at ring_[front_], and an open-addressing table over it: each of
  // a pass's thousands of items costs no allocation. A slot holds a ring position plus one, or 0.
  static constexpr int slot_bits = 12;
  static constexpr std::size_t slots = std::size_t{1} << slot_bits;
  static_assert(slots >= 2 * capacity, "a table at most half full keeps probe runs short");
  std::array<std::uint64_t, capacity> ring_{};
  std::array<std::uint16_t, slots> slots_{};
  std::size_t front_ = 0;
  std::size_t size_ = 0;
  std::string cursor_;
  bool cursor_stale_ = true;
};

// Which of a feed's items are new to the set as it stands: those not seen, each the first time the
// list shows it. Judging the whole feed first keeps a new item that pushes out the hash of one
// further down from making that one new again, and so on down the feed.
std::vector<bool> new_items(const SeenItems& seen, std::span<const feed::Item> items);
// The same for the items' hashes, in their order.
std::vector<bool> new_by_hash(const SeenItems& seen, std::span<const std::uint64_t> hashes);

}  // namespace driver
