#include "fetch/fetcher.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <optional>
#include <thread>

#include "adapter/text.hpp"
#include "fetch/media_type.hpp"
#include "fetch/url_parts.hpp"
#include "fetch/user_agent.hpp"

namespace feed {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyLimit = 4'194'304;
// Every recipient supports URLs of 8,000 bytes; a longer link is not a real one.
constexpr std::size_t kLongestUrl = 8192;
constexpr std::size_t kShownOfALongUrl = 256;
constexpr std::chrono::milliseconds kTimeLimit{30'000};
constexpr std::chrono::seconds kShortestPause{1};

std::unexpected<FetchError> failure(std::string message) {
  return std::unexpected(FetchError{std::move(message)});
}

// The URL as messages show it: user information (such as a password) becomes "***", so that
// credentials in a configured URL never reach a log.
std::string shown(std::string_view url) {
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  std::size_t start = sep + 3;
  std::size_t end = std::min(url.find('/', start), url.size());
  std::size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start));
  out += "***";
  out += url.substr(start + at);
  return out;
}

// One GET: what the callbacks learn while it runs.
struct Transfer {
  CURL* handle;
  MediaFilter accepts;
  const std::string& url;  // as shown in messages
  bool judged = false;
  std::optional<std::string> refusal;
  std::string body;
};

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
  }
  if (t.refusal) return 0;
  if (n > kBodyLimit - t.body.size()) {
    t.refusal = t.url + ": body is larger than " + std::to_string(kBodyLimit) + " bytes";
    return 0;
  }
  t.body.append(data, n);
  return n;
}

}  // namespace

struct Fetcher::Client {
  CURL* handle = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  ~Client() {
    if (handle != nullptr) curl_easy_cleanup(handle);
  }

  std::expected<std::string, FetchError> get(std::string_view url, MediaFilter accepts) {
    std::string shown_url = shown(url);
    // The client takes a C string: a NUL would silently cut the URL into another one.
    if (url.find('\0') != std::string_view::npos) {
      return failure(shown_url + ": " + curl_easy_strerror(CURLE_URL_MALFORMAT));
    }
    Transfer t{handle, accepts, shown_url, false, std::nullopt, {}};
    std::string request(url);
    error[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_URL, request.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    CURLcode code = curl_easy_perform(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
    if (t.refusal) return failure(std::move(*t.refusal));
    if (code != CURLE_OK) {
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

std::expected<Fetcher, FetchError> Fetcher::create(std::string_view user_agent) {
  auto token = check_user_agent(user_agent);
  if (!token) return failure(std::move(token.error()));

  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  auto client = std::make_unique<Client>();
  client->handle = global == CURLE_OK ? curl_easy_init() : nullptr;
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
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(kTimeLimit.count()));
  // Only the web: neither a feed URL nor a redirect may reach file://, ftp:// and the like.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_WRITEFUNCTION, &on_body);
  if (code != CURLE_OK) {
    return failure(std::string("the HTTP client cannot be set up: ") + curl_easy_strerror(code));
  }
  return Fetcher(std::move(*token), std::move(client));
}

Fetcher::Fetcher(std::string robots_token, std::unique_ptr<Client> client)
    : robots_token_(std::move(robots_token)), client_(std::move(client)) {}
Fetcher::Fetcher(Fetcher&&) noexcept = default;
Fetcher& Fetcher::operator=(Fetcher&&) noexcept = default;
Fetcher::~Fetcher() = default;

void Fetcher::set_time_limit(std::chrono::milliseconds limit) {
  curl_easy_setopt(client_->handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
}

std::expected<AllowedUrl, FetchError> Fetcher::may(std::string_view url) {
  if (url.size() > kLongestUrl) {
    std::string whole = shown(url);
    std::string start(adapter::utf8_prefix(whole, kShownOfALongUrl));
    if (start.size() < whole.size()) start += "\u2026";
    return failure(start + " is longer than " + std::to_string(kLongestUrl) + " bytes");
  }
  std::optional<UrlParts> parts = split_url(url);
  if (!parts) return failure(shown(url) + " is not a URL");
  if (parts->scheme != "http" && parts->scheme != "https") {
    return failure(parts->scheme + " is not a scheme this fetches");
  }
  auto [entry, added] = hosts_.try_emplace(parts->host);
  if (added) {
    // The entry exists before the request, so robots.txt itself is paced.
    entry->second.next_request = Clock::now();
    auto body = paced_get(parts->host, parts->scheme + "://" + parts->host + "/robots.txt",
                          &accepts_robots);
    // Whatever went wrong, the host stays open and robots.txt is not asked for again.
    if (body) {
      Robots robots = parse_robots(*body, robots_token_);
      entry->second.rules = std::move(robots.rules);
      entry->second.crawl_delay = robots.crawl_delay;
    }
  }
  if (!robots_allows(entry->second.rules, parts->path)) {
    return failure(parts->host + "/robots.txt asks that " + parts->path + " not be read");
  }
  return AllowedUrl{url, std::move(parts->host)};
}

std::expected<std::string, FetchError> Fetcher::fetch(std::string_view url, MediaFilter accepts) {
  auto allowed = may(url);
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  return fetch(*allowed, accepts);
}

std::expected<std::string, FetchError> Fetcher::fetch(const AllowedUrl& allowed,
                                                      MediaFilter accepts) {
  return paced_get(allowed.host, allowed.url, accepts);
}

std::expected<std::string, FetchError> Fetcher::paced_get(const std::string& host,
                                                          std::string_view url,
                                                          MediaFilter accepts) {
  auto entry = hosts_.find(host);
  if (entry != hosts_.end() && entry->second.next_request > Clock::now()) {
    std::this_thread::sleep_until(entry->second.next_request);
  }
  auto result = client_->get(url, accepts);
  if (entry != hosts_.end()) {
    std::chrono::nanoseconds pause =
        std::max<std::chrono::nanoseconds>(entry->second.crawl_delay, kShortestPause);
    entry->second.next_request = Clock::now() + pause;
  }
  return result;
}

}  // namespace feed
