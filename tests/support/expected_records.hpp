// The record lines a run should write, spelt out byte for byte.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/seen.hpp"

namespace testing_support {

inline const std::string hello_line =
    R"({"t":"hello","interface":1,"adapter":"tarvex/feed","ends":false,"divisible":false,)"
    R"("address_space":"global","indexing":{"mode":"keywords","terms":15},)"
    R"("catalog_version":"feed-1"})";

inline const std::string done_line = R"({"t":"done","complete":false})";

// A doc record as a run writes it, its fields in the record's order; a field not named takes the
// value most records have.
struct ExpectedDoc {
  std::string url{};   // its address and its url
  std::string text{};  // as it is, so already in its JSON form
  std::optional<std::string> title{};
  std::optional<std::string> published{};
  std::string from = "feed";  // where the text came from: "feed" or "page"
};

inline std::string doc_line(const ExpectedDoc& doc) {
  std::string out = R"({"t":"doc","address":")" + doc.url + R"(","text":")" + doc.text + '"';
  if (doc.title) out += R"(,"title":")" + *doc.title + '"';
  if (doc.published) out += R"(,"published":")" + *doc.published + '"';
  out += R"(,"url":")" + doc.url + R"(","extra":{"text_from":")" + doc.from + R"("}})";
  return out;
}

inline std::string skip_line(std::string_view url, std::string_view reason) {
  return R"({"t":"skip","address":")" + std::string(url) + R"(","reason":")" + std::string(reason) +
         R"("})";
}

inline std::string mark_line(std::string_view cursor) {
  return R"({"t":"mark","cursor":")" + std::string(cursor) + R"("})";
}

// The diagnostic of the first pass whose feeds showed more distinct items than a cursor holds.
inline std::string too_many_line(std::size_t shown) {
  return "adapter-feed: the feeds showed " + std::to_string(shown) + " items, more than the " +
         std::to_string(driver::SeenItems::capacity) +
         " that a cursor holds: items will be sent again in every pass; split the feeds across "
         "configurations\n";
}

// The identity of an item: link, date and title as the reader gives them.
struct ItemId {
  std::string link;
  std::string published;  // timestamp text, or empty
  std::string title;      // or empty
};

// The cursor holding these items, newest first.
inline std::string cursor_of(const std::vector<ItemId>& newest_first) {
  std::string out = "feed-1:";
  for (const ItemId& id : newest_first) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx",
                  static_cast<unsigned long long>(
                      driver::item_hash(id.link + "\n" + id.published + "\n" + id.title)));
    out += digits;
  }
  return out;
}

// The value of the cursor in a mark line, or empty when the line is no mark.
inline std::string cursor_in(std::string_view line) {
  constexpr std::string_view head = R"({"t":"mark","cursor":")";
  if (!line.starts_with(head) || !line.ends_with("\"}")) return {};
  line.remove_prefix(head.size());
  line.remove_suffix(2);
  return std::string(line);
}

// The lines as a stream: each followed by its line feed.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines)
    out += line + "\n";
  return out;
}

inline std::vector<std::string> adapter_args(const std::string& config_path) {
  return {"--tarvex-interface", "1", "--config", config_path};
}

}  // namespace testing_support
