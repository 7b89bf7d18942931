/*
 * Turns the adapter's configuration into the settings a run works from, handing the first failure
 * back as a message instead of settings. The poll interval is split into leading digits and a
 * unit, multiplied out to seconds and held to a lower bound. The fetcher comes last because it
 * needs the accepted user agent, and it takes over the clock.
 */
#include "driver/settings.hpp"

#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "text/text.hpp"

namespace driver {
namespace {

std::string not_a_time(std::string_view text) {
  return "`poll` is " + std::string(text) + ", and is a time like `5m`";
}

// Seconds per unit, or 0 for a unit this does not know.
std::uint64_t unit_seconds(std::string_view unit) {
  // Matched exactly, case included: `5M` is refused. A bare number counts as seconds.
  if (unit.empty() || unit == "s" || unit == "sec" || unit == "secs") return 1;
  if (unit == "m" || unit == "min" || unit == "mins") return 60;
  if (unit == "h" || unit == "hr" || unit == "hrs") return 3600;
  return 0;
}

}  // namespace

std::expected<std::uint64_t, std::string> parse_poll(std::string_view text) {
  std::string_view t = text::trim(text);
  std::size_t digits = 0;
  while (digits < t.size() && text::is_digit(t[digits]))
    ++digits;
  // Signs are not digits, so `-5m` ends here.
  if (digits == 0) return std::unexpected(not_a_time(t));
  std::uint64_t n = 0;
  auto [end, error] = std::from_chars(t.data(), t.data() + digits, n);
  // With digits only, the one error left is a number past 64 bits.
  if (error != std::errc()) return std::unexpected(not_a_time(t));
  std::string_view unit = text::trim(t.substr(digits));
  std::uint64_t per_unit = unit_seconds(unit);
  // `1.5m` fails here: the digits stop at the point, leaving `.5m` as the unit.
  if (per_unit == 0) {
    return std::unexpected("`poll` is in " + std::string(unit) + ", and is in s, m or h");
  }
  // A product past 64 bits would wrap into a meaningless interval.
  if (n > std::numeric_limits<std::uint64_t>::max() / per_unit) {
    return std::unexpected(not_a_time(t));
  }
  std::uint64_t seconds = n * per_unit;
  // Compared after the unit is applied: `1m` gives 60 and passes, while `10` and `0h` are refused.
  if (seconds < shortest_poll) {
    return std::unexpected("`poll` is " + std::string(t) + "; " + std::to_string(shortest_poll) +
                           "s is the shortest this asks a publisher for");
  }
  return seconds;
}

std::expected<CorpusSettings, std::string> read_corpus_settings(const adapter::Config& config,
                                                                fetch::Clock clock) {
  auto urls = adapter::string_list(config, "urls");
  if (!urls) return std::unexpected(std::move(urls.error()));
  if (urls->empty()) {
    return std::unexpected(std::string("this corpus needs a `urls` naming at least one feed"));
  }

  // Stays empty when optional_string gives nothing; a malformed `poll` is an error, not a fallback
  // to empty.
  std::optional<std::uint64_t> poll;
  if (std::optional<std::string_view> text = adapter::optional_string(config, "poll")) {
    auto seconds = parse_poll(*text);
    if (!seconds) return std::unexpected(std::move(seconds.error()));
    poll = *seconds;
  }

  auto user_agent = adapter::require_string(config, "user_agent");
  if (!user_agent) return std::unexpected(std::move(user_agent.error()));

  auto fetcher = fetch::Fetcher::create(*user_agent, std::move(clock));
  if (!fetcher) return std::unexpected(std::move(fetcher.error()));

  return CorpusSettings{std::move(*urls), poll, std::move(*fetcher)};
}

}  // namespace driver
