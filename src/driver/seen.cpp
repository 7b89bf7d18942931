#include "driver/seen.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>

#include "text/scan.hpp"
#include "text/text.hpp"

namespace driver {
namespace {

constexpr std::string_view cursor_prefix = "feed-1:";
constexpr std::size_t hash_digits = 16;

// One piece of a cursor as a hash, or nothing when the piece is to be skipped.
std::optional<std::uint64_t> piece_value(std::string_view piece) {
  if (!text::valid_utf8(piece)) return std::nullopt;
  if (piece == "+" || piece == "-") return std::nullopt;
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    int digit = text::hex_value(c);
    if (digit < 0) return std::nullopt;
    // At most 16 digits, so this never overflows.
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// FNV-1a goes on byte by byte: the hash of a key is the hash of its pieces in turn.
std::uint64_t item_hash_add(std::uint64_t hash, std::string_view bytes) {
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// item_hash of the key of these fields, without building it.
std::uint64_t key_hash(std::string_view link, const std::optional<std::string>& published,
                       const std::optional<std::string>& title) {
  std::uint64_t hash = item_hash_add(0xcbf29ce484222325ULL, link);
  hash = item_hash_add(hash, "\n");
  if (published) hash = item_hash_add(hash, *published);
  hash = item_hash_add(hash, "\n");
  if (title) hash = item_hash_add(hash, *title);
  return hash;
}

// A publisher chooses the items, and so their hashes: mixed with a key of the process's own,
// they cannot be made to pile up in one probe run.
std::uint64_t table_key() {
  static const std::uint64_t key = [] {
    std::random_device random;
    return (std::uint64_t{random()} << 32) ^ random();
  }();
  return key;
}

// Fibonacci hashing: the top bits of the product spread any pattern in the low bits.
std::size_t fibonacci_slot(std::uint64_t hash, int bits) {
  return static_cast<std::size_t>(((hash ^ table_key()) * 0x9e3779b97f4a7c15ULL) >> (64 - bits));
}

}  // namespace

std::string item_key(const feed::Item& item) {
  std::string key;
  key.reserve(item.link.size() + 2 + (item.published ? item.published->size() : 0) +
              (item.title ? item.title->size() : 0));
  key += item.link;
  key += '\n';
  if (item.published) key += *item.published;
  key += '\n';
  if (item.title) key += *item.title;
  return key;
}

std::uint64_t item_hash(std::string_view key) {
  return item_hash_add(0xcbf29ce484222325ULL, key);
}

std::uint64_t item_hash(const feed::Item& item) {
  return key_hash(item.link, item.published, item.title);
}

std::uint64_t item_hash(const feed::FoundItem& item) {
  return key_hash(item.link, item.published, item.title);
}

SeenItems SeenItems::from_cursor(std::optional<std::string_view> cursor) {
  SeenItems seen;
  if (!cursor || !cursor->starts_with(cursor_prefix)) return seen;
  std::string_view rest = cursor->substr(cursor_prefix.size());
  // Last piece first, each to the front: the first piece of the text ends up newest.
  std::size_t count = (rest.size() + hash_digits - 1) / hash_digits;
  for (std::size_t i = count; i-- > 0;) {
    std::optional<std::uint64_t> value = piece_value(rest.substr(i * hash_digits, hash_digits));
    if (value) seen.insert_front(*value);
  }
  return seen;
}

bool SeenItems::is_new(const feed::Item& item) {
  return insert_front(item_hash(item));
}

bool SeenItems::is_new(std::uint64_t hash) {
  return insert_front(hash);
}

bool SeenItems::contains(std::uint64_t hash) const {
  return slots_[slot_of(hash)] != 0;
}

std::string SeenItems::to_cursor() const {
  const std::size_t length = cursor_prefix.size() + hash_digits * size_;
  std::string cursor;
  // The size handed to the writer may be more than asked for (libstdc++ 12): `length` is returned.
  cursor.resize_and_overwrite(length, [&](char* out, std::size_t) {
    std::memcpy(out, cursor_prefix.data(), cursor_prefix.size());
    out += cursor_prefix.size();
    // A mark writes up to 32,768 digits: sixteen at a time.
    for (std::size_t i = 0; i < size_; ++i, out += hash_digits)
      text::write_hex64(out, ring_[(front_ + i) % capacity]);
    return length;
  });
  return cursor;
}

const std::string& SeenItems::cursor() {
  if (cursor_stale_) {
    cursor_ = to_cursor();
    cursor_stale_ = false;
  }
  return cursor_;
}

std::size_t SeenItems::home_slot(std::uint64_t hash) {
  return fibonacci_slot(hash, slot_bits);
}

std::size_t SeenItems::slot_of(std::uint64_t hash) const {
  std::size_t slot = home_slot(hash);
  while (slots_[slot] != 0 && ring_[slots_[slot] - 1] != hash)
    slot = (slot + 1) % slots;
  return slot;
}

// Linear probing's deletion: later entries of the probe run move back into the gap, so that no
// lookup stops early at it.
void SeenItems::erase_slot(std::size_t slot) {
  std::size_t gap = slot;
  for (std::size_t next = (gap + 1) % slots; slots_[next] != 0; next = (next + 1) % slots) {
    std::size_t home = home_slot(ring_[slots_[next] - 1]);
    // The entry may fill the gap when its home lies outside (gap, next], cyclically.
    if ((next - home + slots) % slots >= (next - gap + slots) % slots) {
      slots_[gap] = slots_[next];
      gap = next;
    }
  }
  slots_[gap] = 0;
}

// Adds the hash as the newest unless it is already known; keeps at most `capacity`.
bool SeenItems::insert_front(std::uint64_t hash) {
  if (slots_[slot_of(hash)] != 0) return false;
  front_ = (front_ + capacity - 1) % capacity;
  if (size_ == capacity) {
    // The oldest sits where the newest goes.
    erase_slot(slot_of(ring_[front_]));
  } else {
    ++size_;
  }
  ring_[front_] = hash;
  slots_[slot_of(hash)] = static_cast<std::uint16_t>(front_ + 1);
  cursor_stale_ = true;
  return true;
}

std::vector<bool> new_items(const SeenItems& seen, std::span<const feed::Item> items) {
  std::vector<std::uint64_t> hashes(items.size());
  std::ranges::transform(items, hashes.begin(),
                         [](const feed::Item& item) { return item_hash(item); });
  return new_by_hash(seen, hashes);
}

std::vector<bool> new_by_hash(const SeenItems& seen, std::span<const std::uint64_t> hashes) {
  std::vector<bool> fresh(hashes.size());
  std::size_t unseen = 0;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    fresh[i] = !seen.contains(hashes[i]);
    unseen += fresh[i];
  }
  if (unseen < 2) return fresh;
  // The unseen items by hash, in a table at most half full: an item whose hash is there already
  // was shown earlier in the list. A slot holds a position plus one, or 0; a feed body of at most
  // a few MiB holds far fewer than 2^32 items.
  const std::size_t size = std::bit_ceil(2 * unseen);
  const int bits = std::countr_zero(size);
  std::vector<std::uint32_t> table(size);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (!fresh[i]) continue;
    std::size_t slot = fibonacci_slot(hashes[i], bits);
    while (table[slot] != 0 && hashes[table[slot] - 1] != hashes[i])
      slot = (slot + 1) & (size - 1);
    if (table[slot] != 0) {
      fresh[i] = false;
    } else {
      table[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
  return fresh;
}

}  // namespace driver
