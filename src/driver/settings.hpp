// The corpus settings: feed URLs, poll interval, User-Agent (and the Fetcher built from it).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/config.hpp"
#include "fetch/fetcher.hpp"

namespace driver {

struct CorpusSettings {
  std::vector<std::string> urls;      // at least one, as written
  std::optional<std::uint64_t> poll;  // seconds, at least 30
  fetch::Fetcher fetcher;
};

// Validates urls, then poll, then user_agent, then builds the Fetcher, which keeps time by
// `clock`; the first failure wins.
std::expected<CorpusSettings, std::string> read_corpus_settings(
    const adapter::Config& config, fetch::Clock clock = fetch::real_clock());

// No feed is asked for more often than this, in seconds.
inline constexpr std::uint64_t shortest_poll = 30;

// A time like "5m": seconds, at least `shortest_poll`; or the message.
std::expected<std::uint64_t, std::string> parse_poll(std::string_view text);

}  // namespace driver
