#include "seen.hpp"

#include "adapter/text.hpp"

namespace driver {
namespace {

constexpr std::string_view cursor_prefix = "feed-1:";
constexpr std::size_t hash_digits = 16;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One piece of a cursor as a hash, or nothing when the piece is to be skipped.
std::optional<std::uint64_t> piece_value(std::string_view piece) {
  if (!adapter::valid_utf8(piece)) return std::nullopt;
  if (piece == "+" || piece == "-") return std::nullopt;
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    int digit = hex_value(c);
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
  // item_hash(item_key(item)), without building the key for every item.
  std::uint64_t hash = item_hash(item.link);
  hash = item_hash_add(hash, "\n");
  if (item.published) hash = item_hash_add(hash, *item.published);
  hash = item_hash_add(hash, "\n");
  if (item.title) hash = item_hash_add(hash, *item.title);
  return insert_front(hash);
}

std::string SeenItems::to_cursor() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string cursor;
  cursor.reserve(cursor_prefix.size() + hash_digits * queue_.size());
  cursor += cursor_prefix;
  for (std::uint64_t hash : queue_) {
    for (int shift = 60; shift >= 0; shift -= 4)
      cursor += digits[(hash >> shift) & 0xf];
  }
  return cursor;
}

// Adds the hash as the newest unless it is already known; keeps at most `capacity`.
bool SeenItems::insert_front(std::uint64_t hash) {
  if (!set_.insert(hash).second) return false;
  queue_.push_front(hash);
  while (queue_.size() > capacity) {
    set_.erase(queue_.back());
    queue_.pop_back();
  }
  return true;
}

}  // namespace driver
