#include "fetch/fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "adapter/text.hpp"
#include "adapter/url.hpp"
#include "fetch/address.hpp"
#include "fetch/media_type.hpp"
#include "fetch/proxy.hpp"
#include "fetch/robots.hpp"
#include "fetch/trust.hpp"
#include "fetch/trust_store.hpp"
#include "fetch/user_agent.hpp"

namespace fetch {
namespace {

constexpr std::size_t body_limit = 4'194'304;
// Every recipient supports URLs of 8,000 bytes; a longer link is not a real one.
constexpr std::size_t longest_url = 8192;
constexpr std::size_t shown_of_a_long_url = 256;
constexpr std::chrono::milliseconds time_limit{30'000};
constexpr std::chrono::seconds shortest_pause{1};

std::unexpected<std::string> failure(std::string message) {
  return std::unexpected(std::move(message));
}

// One GET: what the callbacks learn while it runs.
struct Transfer {
  CURL* handle;
  MediaFilter accepts;
  const std::string& url;  // as shown in messages
  Reach& reach;
  bool proxied;  // a proxy carries every hop, so only the host of each hop's URL is known
  bool judged = false;
  std::optional<std::string> refusal{};
  std::string body{};
  std::optional<std::string> local{};  // the first local address refused, as shown
  bool contacted = false;              // a connection was opened, or a request sent
};

// Judges the hop under way before it connects to `address` or, when `used`, before its request
// goes out on a connection to it (new or reused), so that neither a name that resolves anew nor
// a kept connection escapes the rule. Through a proxy the address is the proxy's.
bool admits(Transfer& t, std::optional<IpAddress> address, bool used) {
  Destination to;
  if (t.proxied) {
    char* hop_url = nullptr;
    curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &hop_url);
    std::optional<adapter::UrlParts> parts = adapter::split_url(hop_url != nullptr ? hop_url : "");
    if (!parts) return false;
    to = destination_by_name(host_name(parts->host));
  } else {
    if (!address) return false;
    to = destination_of(*address);
  }
  long hop = 0;
  curl_easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &hop);
  if (hop == 0 && t.reach.named_by_operator) {
    if (used) t.reach.local = to.local;
  } else if (to.local && !t.reach.local) {
    if (!t.local) t.local = std::move(to.shown);
    return false;
  }
  if (used) t.local.reset();
  return true;
}

// Every new connection: a refused address is never connected to, so no port is probed.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (!admits(t, socket_address(&address->addr), false)) return CURL_SOCKET_BAD;
  t.contacted = true;
  return socket(address->family, address->socktype, address->protocol);
}

// Every request, on a new connection or a reused one, redirects included.
int on_request(void* user, char* primary_ip, char*, int, int) {
  Transfer& t = *static_cast<Transfer*>(user);
  if (!admits(t, literal_address(primary_ip), true)) return CURL_PREREQFUNC_ABORT;
  t.contacted = true;
  return CURL_PREREQFUNC_OK;
}

// Status and media type of the final response, judged before any of its body is kept.
std::optional<std::string> judge_head(const Transfer& t) {
  long status = 0;
  curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return t.url + ": " + std::to_string(status);
  std::string type;
  curl_header* header = nullptr;
  if (curl_easy_header(t.handle, "Content-Type", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
    type = media_type(header->value);
  }
  if (!t.accepts(type)) return t.url + ": " + type + " is not what was asked for";
  return std::nullopt;
}

// Returning less than was handed stops the transfer: a refused response is not downloaded.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t.judged) {
    t.judged = true;
    t.refusal = judge_head(t);
    // Room for the announced body at once: growing a string of megabytes step by step copies
    // it and touches fresh pages several times over.
    curl_off_t announced = -1;
    curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (!t.refusal && announced > 0) {
      t.body.reserve(std::min(static_cast<std::size_t>(announced), body_limit));
    }
  }
  if (t.refusal) return 0;
  if (n > body_limit - t.body.size()) {
    t.refusal = t.url + ": body is larger than " + std::to_string(body_limit) + " bytes";
    return 0;
  }
  t.body.append(data, n);
  return n;
}

// What is known of one host (name with port).
struct HostState {
  bool robots_learned = false;
  RobotsRules rules;
  std::chrono::nanoseconds crawl_delay{0};
  Clock::time_point next_request{};
};

}  // namespace

struct Fetcher::Hosts {
  std::map<std::string, HostState, std::less<>> states;
};

struct Fetcher::Client {
  CURL* handle = nullptr;
  char error[CURL_ERROR_SIZE] = {};
  ProxyVariables proxies;
  TrustStore trust;

  ~Client() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }

  // `contacted` tells whether a connection was opened or a request sent; `refused_local` whether
  // the call failed because the address rule refused an address.
  std::expected<std::string, std::string> get(std::string_view url, MediaFilter accepts,
                                              Reach& reach, bool& contacted, bool& refused_local) {
    std::string shown_url = adapter::mask_user_info(url);
    contacted = false;
    refused_local = false;
    // The client takes a C string: a NUL would silently cut the URL into another one.
    if (url.find('\0') != std::string_view::npos) {
      return failure(shown_url + ": " + curl_easy_strerror(CURLE_URL_MALFORMAT));
    }
    // The proxy is chosen here, not by the client, so that the rule knows which calls it carries;
    // it carries their redirects too.
    std::optional<adapter::UrlParts> parts = adapter::split_url(url);
    std::string proxy =
        parts ? proxy_for(proxies, parts->scheme, host_name(parts->host)) : std::string();
    Transfer t{.handle = handle,
               .accepts = accepts,
               .url = shown_url,
               .reach = reach,
               .proxied = !proxy.empty()};
    std::string request(url);
    error[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, request.c_str());
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &t);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &t);
    CURLcode code = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, nullptr);
    contacted = t.contacted;
    if (t.refusal) return failure(std::move(*t.refusal));
    if (code != CURLE_OK) {
      if (t.local) {
        refused_local = true;
        return failure(shown_url + ": " + *t.local + " is a local address");
      }
      return failure(shown_url + ": " + (error[0] != '\0' ? error : curl_easy_strerror(code)));
    }
    // A response without a body (204, or simply empty) is judged only now.
    if (!t.judged) {
      if (auto refusal = judge_head(t)) return failure(std::move(*refusal));
    }
    if (!adapter::valid_utf8(t.body)) return failure(shown_url + ": body is not valid UTF-8");
    return std::move(t.body);
  }
};

std::expected<Fetcher, std::string> Fetcher::create(std::string_view user_agent, Clock clock) {
  auto token = check_user_agent(user_agent);
  if (!token) return failure(std::move(token.error()));
  auto trust = trust_from(trust_variables());
  if (!trust) return failure(std::move(trust.error()));

  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  auto client = std::make_unique<Client>();
  client->handle = global == CURLE_OK ? curl_easy_init() : nullptr;
  client->proxies = proxy_variables();
  client->trust = TrustStore(std::move(*trust));
  if (client->handle == nullptr) return failure("the HTTP client cannot start");
  CURL* h = client->handle;
  std::string agent(adapter::trim(user_agent));
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_ERRORBUFFER, client->error);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  // Only the web: neither a feed URL nor a redirect may reach file://, ftp:// and the like.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  set(CURLOPT_PREREQFUNCTION, &on_request);
  // The proxy of each call is set with it; the client's own reading of NO_PROXY is turned off.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_BUFFERSIZE, 256L * 1024);
  if (code == CURLE_OK) code = client->trust.configure(h);
  if (code != CURLE_OK) {
    return failure(std::string("the HTTP client cannot be set up: ") + curl_easy_strerror(code));
  }
  return Fetcher(std::move(*token), std::move(client), std::move(clock));
}

Fetcher::Fetcher(std::string robots_token, std::unique_ptr<Client> client, Clock clock)
    : robots_token_(std::move(robots_token)),
      clock_(std::move(clock)),
      client_(std::move(client)),
      hosts_(std::make_unique<Hosts>()) {}
Fetcher::Fetcher(Fetcher&&) noexcept = default;
Fetcher& Fetcher::operator=(Fetcher&&) noexcept = default;
Fetcher::~Fetcher() = default;

void Fetcher::set_time_limit(std::chrono::milliseconds limit) {
  curl_easy_setopt(client_->handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
}

std::expected<std::string, std::string> Fetcher::fetch_feed(std::string_view url) {
  Reach feed{.named_by_operator = true};
  auto body = fetch(url, accepts_feed, feed);
  // Until its first request connects, the feed counts as reached at a public address.
  for_feed_ = Reach{.named_by_operator = false, .local = feed.local};
  return body;
}

std::expected<AllowedUrl, std::string> Fetcher::may(std::string_view url) {
  return may(url, for_feed_);
}

std::expected<std::string, std::string> Fetcher::fetch(std::string_view url, MediaFilter accepts) {
  Reach reach = for_feed_;
  return fetch(url, accepts, reach);
}

std::expected<std::string, std::string> Fetcher::fetch(const AllowedUrl& allowed,
                                                       MediaFilter accepts) {
  Reach reach = for_feed_;
  bool refused_local = false;
  return paced_get(allowed.host, allowed.url, accepts, reach, refused_local);
}

std::expected<AllowedUrl, std::string> Fetcher::may(std::string_view url, Reach reach) {
  if (url.size() > longest_url) {
    std::string whole = adapter::mask_user_info(url);
    std::string start(adapter::utf8_prefix(whole, shown_of_a_long_url));
    if (start.size() < whole.size()) start += "\u2026";
    return failure(start + " is longer than " + std::to_string(longest_url) + " bytes");
  }
  std::optional<adapter::UrlView> parts = adapter::split_url_view(url);
  if (!parts) return failure(adapter::mask_user_info(url) + " is not a URL");
  if (!adapter::equal_ignoring_ascii_case(parts->scheme, "http") &&
      !adapter::equal_ignoring_ascii_case(parts->scheme, "https")) {
    return failure(adapter::ascii_lowercase(parts->scheme) + " is not a scheme this fetches");
  }
  std::string host = adapter::ascii_lowercase(parts->host);
  auto [entry, added] = hosts_->states.try_emplace(host);
  // The entry exists before the request, so robots.txt itself is paced.
  if (added) entry->second.next_request = clock_.now();
  if (!entry->second.robots_learned) {
    // For a URL the operator named, robots.txt's own first request decides its redirects.
    bool refused_local = false;
    std::string robots_url = adapter::ascii_lowercase(parts->scheme) + "://" + host + "/robots.txt";
    auto body = paced_get(host, robots_url, &accepts_robots, reach, refused_local);
    // Whatever went wrong, the host stays open and robots.txt is not asked for again; but a
    // refusal by the address rule is no answer, and a feed that may reach the host asks again.
    entry->second.robots_learned = !refused_local;
    if (body) {
      Robots robots = parse_robots(*body, robots_token_);
      entry->second.rules = std::move(robots.rules);
      entry->second.crawl_delay = robots.crawl_delay;
    }
  }
  if (!robots_allows(entry->second.rules, parts->path)) {
    return failure(host + "/robots.txt asks that " + std::string(parts->path) + " not be read");
  }
  return AllowedUrl{url, std::move(host)};
}

std::expected<std::string, std::string> Fetcher::fetch(std::string_view url, MediaFilter accepts,
                                                       Reach& reach) {
  auto allowed = may(url, reach);
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  bool refused_local = false;
  return paced_get(allowed->host, url, accepts, reach, refused_local);
}

std::expected<std::string, std::string> Fetcher::paced_get(const std::string& host,
                                                           std::string_view url,
                                                           MediaFilter accepts, Reach& reach,
                                                           bool& refused_local) {
  auto entry = hosts_->states.find(host);
  if (entry != hosts_->states.end() && entry->second.next_request > clock_.now()) {
    clock_.sleep_until(entry->second.next_request);
  }
  bool contacted = false;
  auto result = client_->get(url, accepts, reach, contacted, refused_local);
  // A call the address rule refused before it reached anything asked nothing of the host.
  bool asked = contacted || !refused_local;
  if (entry != hosts_->states.end() && asked) {
    std::chrono::nanoseconds pause =
        std::max<std::chrono::nanoseconds>(entry->second.crawl_delay, shortest_pause);
    entry->second.next_request = clock_.now() + pause;
  }
  return result;
}

}  // namespace fetch
