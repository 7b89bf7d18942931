// Feed documents, pages and configuration files for end-to-end runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct FeedItem {
  std::string link;
  std::optional<std::string> title;
  std::optional<std::string> pub_date;
  std::optional<std::string> description;  // written as it is: escape markup yourself
};

// An RSS 2.0 document holding the items in order.
inline std::string rss_feed(const std::vector<FeedItem>& items) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel>"
      "<title>Test feed</title><link>http://feed.example/</link>"
      "<description>A feed for tests</description>\n";
  for (const FeedItem& item : items) {
    out += "<item>";
    if (item.title) out += "<title>" + *item.title + "</title>";
    out += "<link>" + item.link + "</link>";
    if (item.pub_date) out += "<pubDate>" + *item.pub_date + "</pubDate>";
    if (item.description) out += "<description>" + *item.description + "</description>";
    out += "</item>\n";
  }
  out += "</channel></rss>\n";
  return out;
}

// Words of the pattern, repeated and cut to exactly `bytes` bytes, with no space at either end.
inline std::string text_of_bytes(std::size_t bytes, std::string_view pattern = "lorem ipsum ") {
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes)
    out += pattern.substr(0, bytes - out.size());
  if (!out.empty() && out.back() == ' ') out.back() = 'x';
  return out;
}

// A character repeated `count` times.
inline std::string repeated(std::string_view character, std::size_t count) {
  std::string out;
  out.reserve(character.size() * count);
  for (std::size_t i = 0; i < count; ++i)
    out += character;
  return out;
}

// A page whose main text is exactly `text`.
inline std::string html_page(std::string_view text) {
  return "<html><body><p>" + std::string(text) + "</p></body></html>";
}

inline constexpr std::string_view test_user_agent = "FeedTestBot/1.0 (+https://tests.example/bot)";

// A configuration naming the feeds; `more` is added as it is (poll, cursor, ...).
inline std::string config_text(const std::vector<std::string>& urls, std::string_view more = {}) {
  std::string out = "corpus = \"tests\"\nuser_agent = \"" + std::string(test_user_agent) + "\"\n";
  out += "urls = [";
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0) out += ", ";
    out += "\"" + urls[i] + "\"";
  }
  out += "]\n";
  out += more;
  return out;
}

}  // namespace testing_support
