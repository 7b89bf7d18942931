// SeenItems::from_cursor on any text, against a plain reading of the cursor rules: the set it
// rebuilds writes back as the reference does, reads back as itself, and stays bounded.
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_set>

#include "driver/seen.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

// 7 is the length of "feed-1:", and each hash takes 16 hex digits.
constexpr std::size_t max_cursor = 7 + 16 * driver::SeenItems::capacity;

// Leading zeros are kept, since entries are told apart by width alone: 10 becomes
// "000000000000000a". The buffer has one byte more for the terminator.
std::string hex16(std::uint64_t v) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
  return buffer;
}

// Pieces are read from last to first and each is pushed to the front, which restores the written
// order. Of a repeated hash the last copy therefore stays: A B A gives B A.
std::string reference_cursor(std::string_view cursor) {
  std::deque<std::uint64_t> queue;
  std::unordered_set<std::uint64_t> set;
  if (cursor.starts_with("feed-1:")) {
    std::string_view rest = cursor.substr(7);
    // Rounds up, so a short tail counts as a piece: 17 characters make two pieces, the second of
    // one character.
    std::size_t pieces = (rest.size() + 15) / 16;
    for (std::size_t k = pieces; k-- > 0;) {
      std::string_view piece = rest.substr(k * 16, 16);
      // A cut every 16 bytes can split a character, which makes the piece invalid. A lone "+" must
      // go here, or it would be read below as 0 with no digits.
      if (!text::valid_utf8(piece) || piece == "+" || piece == "-") continue;
      if (piece.starts_with('+')) piece.remove_prefix(1);
      std::uint64_t value = 0;
      bool hex = true;
      for (char c : piece) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) hex = false;
        // At most 16 digits of 4 bits each are read, so the value cannot overflow.
        value = value * 16 + static_cast<std::uint64_t>(d < 0 ? 0 : d);
      }
      if (!hex || !set.insert(value).second) continue;
      queue.push_front(value);
      // The back holds what stood last in the text. It leaves the set too, so the same hash may be
      // taken again from an earlier piece.
      while (queue.size() > driver::SeenItems::capacity) {
        set.erase(queue.back());
        queue.pop_back();
      }
    }
  }
  std::string out = "feed-1:";
  for (std::uint64_t v : queue)
    out += hex16(v);
  return out;
}

// The prefix test comes first because the subtraction of 7 would wrap around on a shorter text.
bool is_cursor_shape(std::string_view c) {
  if (!c.starts_with("feed-1:") || (c.size() - 7) % 16 != 0 || c.size() > max_cursor) return false;
  for (char ch : c.substr(7)) {
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  }
  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 7; i < c.size(); i += 16) {
    if (!seen.insert(c.substr(i, 16)).second) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);

  driver::SeenItems seen = driver::SeenItems::from_cursor(text);
  std::string cursor = seen.to_cursor();
  FUZZ_CHECK(is_cursor_shape(cursor));
  FUZZ_CHECK(cursor == reference_cursor(text));
  // A written cursor is already in normal form, so another round trip must not change it.
  FUZZ_CHECK(driver::SeenItems::from_cursor(cursor).to_cursor() == cursor);

  // A new item goes to the front; asking again changes nothing.
  feed::Item item{.link = "https://host.example/" + std::to_string(size),
                  .text = {},
                  .title = {},
                  .published = {}};
  std::string front = hex16(driver::item_hash(driver::item_key(item)));
  bool fresh = true;
  for (std::size_t i = 7; i < cursor.size(); i += 16)
    fresh = fresh && cursor.substr(i, 16) != front;
  // is_new also records the item, so `cursor`, taken before this call, is the state to compare
  // with.
  FUZZ_CHECK(seen.is_new(item) == fresh);
  std::string after = seen.to_cursor();
  FUZZ_CHECK(is_cursor_shape(after));
  if (fresh) {
    // At full capacity the new entry makes the text 16 characters too long, and the cut removes
    // exactly the last hash.
    std::string expected = "feed-1:" + front + cursor.substr(7);
    if (expected.size() > max_cursor) expected.resize(max_cursor);
    FUZZ_CHECK(after == expected);
  } else {
    // A known item keeps its place; it is not moved to the front.
    FUZZ_CHECK(after == cursor);
  }
  FUZZ_CHECK(!seen.is_new(item));
  FUZZ_CHECK(driver::SeenItems::from_cursor(std::nullopt).to_cursor() == "feed-1:");
  return 0;
}
