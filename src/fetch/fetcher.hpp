// The one object through which every request of the run leaves: polite, paced, checked.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fetch/client.hpp"
#include "fetch/clock.hpp"
#include "fetch/media_type.hpp"

namespace fetch {

// A URL that `may` allowed, and the host key its request is paced under.
struct AllowedUrl {
  std::string url;
  std::string host;
};

class Fetcher {
 public:
  // Applies the User-Agent rule, then configures the HTTP client once for the run. The pacing
  // keeps time by `clock`, and every wait of it tells whether the run has ended. Every failure of a
  // Fetcher is one complete message, to be printed or put in a record unchanged.
  static std::expected<Fetcher, std::string> create(std::string_view user_agent,
                                                    Clock clock = real_clock());

  Fetcher(Fetcher&&) noexcept;
  Fetcher& operator=(Fetcher&&) noexcept;
  ~Fetcher();

  // Begins the requests made for one configured feed, and fetches the feed (`accepts_feed`).
  // Its own first request, and its host's robots.txt's, may connect to any address: the
  // operator named it. Every other connection until the next feed begins, redirects included,
  // may reach a local address only when the feed's own first request did.
  std::expected<Fetched, std::string> fetch_feed(std::string_view url);

  // May this URL be read at all? Learns the host's robots.txt the first time it is seen.
  std::expected<AllowedUrl, std::string> may(std::string_view url);

  // The body of the URL as UTF-8 text, after `may` and the host's pacing, with the URL that
  // answered it (after redirects). Before any feed begins, a request is the caller's own, as a
  // feed's first request is.
  std::expected<Fetched, std::string> fetch(std::string_view url, MediaFilter accepts);
  // The same for a URL that `may` has allowed already: it is not judged a second time.
  std::expected<Fetched, std::string> fetch(const AllowedUrl& allowed, MediaFilter accepts);

  // Why the run ended, once a wait of the clock has told: the call under way was abandoned, and
  // every call since fails with this at once, making no request.
  const std::optional<std::string>& ended() const { return ended_; }

  // The certificates the run trusts: the file and folder the variables named ("" for none), else
  // the system's file and folder as libcurl was built to find them.
  const Trust& trust() const { return client_->trust(); }

  // Test seam: the whole-call limit. The program always uses `call_time_limit`.
  void set_time_limit(std::chrono::milliseconds limit);
  // Test seam: what the robots.txt rules of all hosts may keep together. The program always
  // uses `robots_memory`.
  void set_robots_memory(std::size_t bytes);

 private:
  struct Hosts;  // what is known of each host and address: robots.txt, when each may be asked next
  Fetcher(std::string robots_token, std::unique_ptr<Client> client, Clock clock);

  std::expected<AllowedUrl, std::string> judge_url(std::string_view url, Reach reach);
  std::expected<Fetched, std::string> judge_and_get(std::string_view url, MediaFilter accepts,
                                                    Reach& reach);
  std::expected<Fetched, GetFailure> paced_get(const std::string& host, std::string_view url,
                                               MediaFilter accepts, Reach& reach);

  std::string robots_token_;
  Clock clock_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Hosts> hosts_;
  Reach for_feed_{.named_by_operator = true};  // the requests made for the current feed
  std::optional<std::string> ended_;
};

}  // namespace fetch
