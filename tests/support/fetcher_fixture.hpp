// A fetcher as the program makes one, and its answers as one line each, for the tests of the
// fetcher and of its HTTP client.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "fetch/fetcher.hpp"

namespace testing_support {

inline constexpr const char* kAgent = "TestBot/1.0 (+https://example.org/bot)";

inline fetch::Fetcher make_fetcher(std::string_view agent = kAgent) {
  auto fetcher = fetch::Fetcher::create(agent);
  if (!fetcher) throw std::runtime_error(fetcher.error());
  return std::move(*fetcher);
}

// The body as "fetched: " and the body, or the message.
inline std::string fetch_error(fetch::Fetcher& fetcher, const std::string& url,
                               fetch::MediaFilter accepts) {
  auto got = fetcher.fetch(url, accepts);
  if (got) return "fetched: " + got->body;
  return got.error();
}

inline std::string feed_error(fetch::Fetcher& fetcher, const std::string& url) {
  auto got = fetcher.fetch_feed(url);
  if (got) return "fetched: " + got->body;
  return got.error();
}

}  // namespace testing_support
