/*
 * Fetches a feed and the URLs that follow from it, asking each host's robots.txt first and spacing
 * the requests made for one host. A URL passes through judge_url, which may itself fetch
 * robots.txt, and then paced_get, the one place here that calls the client's get. fetch_feed comes
 * first: it sets for_feed_, the reach that may and both fetch overloads start from. Once the clock
 * or the client reports that the run has ended, ended_ holds the reason and later calls fail with
 * it.
 */
#include "fetch/fetcher.hpp"

#include <algorithm>
#include <optional>

#include "fetch/address_table.hpp"
#include "fetch/host_table.hpp"
#include "fetch/policy.hpp"
#include "fetch/trust.hpp"
#include "fetch/user_agent.hpp"
#include "robots/robots.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace fetch {
namespace {

std::unexpected<std::string> failure(std::string message) {
  return std::unexpected(std::move(message));
}

// The kind can be dropped here: paced_get has already put a run's end in ended_.
std::expected<Fetched, std::string> with_message(std::expected<Fetched, GetFailure> got) {
  if (!got) return failure(std::move(got.error().message));
  return std::move(*got);
}

}  // namespace

struct Fetcher::Hosts {
  HostTable hosts{robots_memory};
  AddressTable addresses;
};

std::expected<Fetcher, std::string> Fetcher::create(std::string_view user_agent, Clock clock) {
  auto token = check_user_agent(user_agent);
  if (!token) return failure(std::move(token.error()));
  auto trust = trust_from(trust_variables());
  if (!trust) return failure(std::move(trust.error()));
  auto client = Client::create(text::trim(user_agent), std::move(*trust));
  if (!client) return failure(std::move(client.error()));
  return Fetcher(std::move(*token), std::move(*client), std::move(clock));
}

Fetcher::Fetcher(std::string robots_token, std::unique_ptr<Client> client, Clock clock)
    : robots_token_(std::move(robots_token)),
      clock_(std::move(clock)),
      client_(std::move(client)),
      hosts_(std::make_unique<Hosts>()) {}
// Defaulted here, where Hosts is complete: destroying hosts_ needs its definition.
Fetcher::Fetcher(Fetcher&&) noexcept = default;
Fetcher& Fetcher::operator=(Fetcher&&) noexcept = default;
Fetcher::~Fetcher() = default;

void Fetcher::set_time_limit(std::chrono::milliseconds limit) {
  client_->set_time_limit(limit);
}

void Fetcher::set_robots_memory(std::size_t bytes) {
  hosts_->hosts.set_limit(bytes);
}

std::expected<Fetched, std::string> Fetcher::fetch_feed(std::string_view url) {
  Reach feed{.named_by_operator = true};
  // The call updates feed, and for_feed_ is replaced even when the fetch fails, so an earlier
  // feed's reach does not carry over.
  auto body = judge_and_get(url, accepts_feed, feed);
  // Until its first request connects, the feed counts as reached at a public address.
  for_feed_ = Reach{.named_by_operator = false, .local = feed.local};
  return body;
}

// Sends a request, and waits its turn for it, when the host's robots.txt is not yet learned or is
// due again.
std::expected<AllowedUrl, std::string> Fetcher::may(std::string_view url) {
  return judge_url(url, for_feed_);
}

std::expected<Fetched, std::string> Fetcher::fetch(std::string_view url, MediaFilter accepts) {
  // A copy, so whatever this call changes in it does not reach the calls after it.
  Reach reach = for_feed_;
  return judge_and_get(url, accepts, reach);
}

std::expected<Fetched, std::string> Fetcher::fetch(const AllowedUrl& allowed, MediaFilter accepts) {
  Reach reach = for_feed_;
  return with_message(paced_get(allowed.host, allowed.url, accepts, reach));
}

std::expected<AllowedUrl, std::string> Fetcher::judge_url(std::string_view url, Reach reach) {
  if (ended_) return failure(*ended_);
  if (url.size() > longest_url) {
    // Masked whole and cut afterwards, so that the cut cannot split the user info before it is
    // masked.
    std::string whole = url::mask_user_info(url);
    std::string start(text::utf8_prefix(whole, shown_of_a_long_url));
    if (start.size() < whole.size()) start += "\u2026";
    return failure(start + " is longer than " + std::to_string(longest_url) + " bytes");
  }
  std::optional<url::UrlView> parts = url::split_url_view(url);
  if (!parts) return failure(url::mask_user_info(url) + " is not a URL");
  if (!text::equal_ignoring_ascii_case(parts->scheme, "http") &&
      !text::equal_ignoring_ascii_case(parts->scheme, "https")) {
    return failure(text::ascii_lowercase(parts->scheme) + " is not a scheme this fetches");
  }
  // Host names ignore case: Example.org and example.org share one entry, one robots.txt and one
  // pace.
  std::string host = text::ascii_lowercase(parts->host);
  // The entry exists before the request, so robots.txt itself is paced.
  Clock::time_point now = clock_.now();
  // state is read again after paced_get and learn, so the entry has to stay in place through both.
  const HostState& state = hosts_->hosts.judged(host, now);
  if (!state.learned || now - *state.learned >= robots_lifetime) {
    // For a URL the operator named, robots.txt's own first request decides its redirects.
    std::string robots_url = text::ascii_lowercase(parts->scheme) + "://" + host + "/robots.txt";
    // This reach is judge_url's own copy, so the robots.txt request leaves named_by_operator set
    // in the caller's for the URL's own first request.
    auto body = paced_get(host, robots_url, &accepts_robots, reach);
    if (ended_) return failure(*ended_);
    // Whatever went wrong, the host stays open until its copy is due again; but a refusal by the
    // address rule is no answer, and a feed that may reach the host asks again.
    if (body || body.error().kind == GetFailure::Kind::failed) {
      // The time is read anew, so the lifetime counts from the end of the request, not from before
      // its wait.
      hosts_->hosts.learn(host,
                          body ? robots::parse_robots(body->body, robots_token_) : robots::Robots{},
                          clock_.now());
    }
  }
  if (!robots::robots_allows(state.rules, parts->path)) {
    return failure(host + "/robots.txt asks that " + std::string(parts->path) + " not be read");
  }
  return AllowedUrl{std::string(url), std::move(host)};
}

std::expected<Fetched, std::string> Fetcher::judge_and_get(std::string_view url,
                                                           MediaFilter accepts, Reach& reach) {
  auto allowed = judge_url(url, reach);
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  return with_message(paced_get(allowed->host, url, accepts, reach));
}

std::expected<Fetched, GetFailure> Fetcher::paced_get(const std::string& host, std::string_view url,
                                                      MediaFilter accepts, Reach& reach) {
  if (ended_) return std::unexpected(GetFailure{GetFailure::Kind::run_ended, *ended_});
  HostState& state = hosts_->hosts.paced(host, clock_.now());
  // Before every request, whether or not the host's turn has come, the clock looks whether the
  // run has ended.
  auto waited = clock_.sleep_until(state.next_request);
  if (!waited) ended_ = std::move(waited.error());
  if (ended_) return std::unexpected(GetFailure{GetFailure::Kind::run_ended, *ended_});
  auto result = client_->get(url, accepts, reach, hosts_->addresses, clock_);
  if (!result && result.error().kind == GetFailure::Kind::run_ended) {
    ended_ = result.error().message;
    return result;
  }
  // A call the address rule refused before it reached anything asked nothing of the host.
  if (result || result.error().kind != GetFailure::Kind::refused_unasked) {
    // The longer of the two counts, from the end of the call: with a crawl_delay of 10 s and a
    // smaller shortest_pause, a call that ends at 100 s puts the next request at 110 s.
    std::chrono::nanoseconds pause =
        std::max<std::chrono::nanoseconds>(state.crawl_delay, shortest_pause);
    state.next_request = clock_.now() + pause;
  }
  return result;
}

}  // namespace fetch
