// The items already handled, as a bounded set of hashes that travels in the cursor.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "feed.hpp"

namespace driver {

// link, LF, published, LF, title.
std::string item_key(const feed::Item& item);

// 64-bit FNV-1a of the key's bytes.
std::uint64_t item_hash(std::string_view key);

class SeenItems {
 public:
  static constexpr std::size_t capacity = 2048;

  static SeenItems from_cursor(std::optional<std::string_view> cursor);

  // True when the item was not seen; either way it counts as seen afterwards.
  bool is_new(const feed::Item& item);

  std::string to_cursor() const;

 private:
  bool insert_front(std::uint64_t hash);

  std::deque<std::uint64_t> queue_;  // newest at the front
  std::unordered_set<std::uint64_t> set_;
};

}  // namespace driver
