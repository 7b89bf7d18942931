// The numbers of polite fetching, each named once: the code, its tests and its benches use the
// names. What robots.txt itself may ask (its Crawl-delay) and how much of it is read are the
// robots.txt reader's own.
#pragma once

#include <chrono>
#include <cstddef>

namespace fetch {

// A request to a host, or to an address, starts at least this long after the previous request to
// it ended.
#ifndef ADAPTER_FEED_BENCH_PAUSE_MS
inline constexpr std::chrono::seconds shortest_pause{1};
#else
// Only bench_short_pause, a program of the benchmarks, is built with a pause of its own.
inline constexpr std::chrono::milliseconds shortest_pause{ADAPTER_FEED_BENCH_PAUSE_MS};
#endif

// One call, from resolving the name to the end of the body, redirects and the waits for an
// address's turn included; and how many redirects it follows.
inline constexpr std::chrono::milliseconds call_time_limit{30'000};
inline constexpr long most_redirects = 5;

// The largest body taken, robots.txt's included.
inline constexpr std::size_t body_limit = 4'194'304;

// Every recipient supports URLs of 8,000 bytes; a longer link is not a real one. A refusal shows
// only its start.
inline constexpr std::size_t longest_url = 8192;
inline constexpr std::size_t shown_of_a_long_url = 256;

// What the robots.txt rules of all hosts may keep together, and how long one copy serves.
inline constexpr std::size_t robots_memory = 32 * 1024 * 1024;
inline constexpr std::chrono::hours robots_lifetime{24};

}  // namespace fetch
