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

// `text` goes in as it is, so it must already be in its JSON form.
inline std::string doc_line(std::string_view url, std::string_view text, std::string_view from,
                            std::optional<std::string_view> title = std::nullopt,
                            std::optional<std::string_view> published = std::nullopt) {
  std::string out = R"({"t":"doc","address":")" + std::string(url) + R"(","text":")";
  out += text;
  out += '"';
  if (title) out += R"(,"title":")" + std::string(*title) + '"';
  if (published) out += R"(,"published":")" + std::string(*published) + '"';
  out += R"(,"url":")" + std::string(url) + R"(","extra":{"text_from":")" + std::string(from) +
         R"("}})";
  return out;
}

inline std::string skip_line(std::string_view url, std::string_view reason) {
  return R"({"t":"skip","address":")" + std::string(url) + R"(","reason":")" + std::string(reason) +
         R"("})";
}

inline std::string mark_line(std::string_view cursor) {
  return R"({"t":"mark","cursor":")" + std::string(cursor) + R"("})";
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
