#include "fetch/client.hpp"

#include <algorithm>
#include <optional>

#include "fetch/address.hpp"
#include "fetch/curl.hpp"
#include "fetch/policy.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace fetch {
namespace {

// libcurl calls the progress callback about every 200 ms while an answer is awaited, and at every
// read while one arrives: the run is looked at no more often than this.
constexpr std::chrono::milliseconds progress_look_interval{100};

std::unexpected<GetFailure> failure(std::string message,
                                    GetFailure::Kind kind = GetFailure::Kind::failed) {
  return std::unexpected(GetFailure{kind, std::move(message)});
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
  AddressTable& addresses;
  const Clock& clock;
  std::optional<Endpoint> reached{};   // where the request of the latest hop went
  std::optional<std::string> ended{};  // why the run ended while the call was under way
  Clock::time_point next_look{};       // when the progress callback looks at the run again
};

// The URL of the hop under way, split.
std::optional<url::UrlParts> hop_url(const Transfer& t) {
  char* url = nullptr;
  curl().curl_easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url);
  return url::split_url(url != nullptr ? url : "");
}

// Judges the hop under way before it connects to `address` or, when `used`, before its request
// goes out on a connection to it (new or reused), so that neither a name that resolves anew nor
// a kept connection escapes the rule. Through a proxy the address is the proxy's.
bool admits(Transfer& t, std::optional<IpAddress> address, bool used) {
  Destination to;
  if (t.proxied) {
    std::optional<url::UrlParts> parts = hop_url(t);
    if (!parts) return false;
    to = destination_by_name(url::cut_port(parts->host).name);
  } else {
    if (!address) return false;
    to = destination_of(*address);
  }
  long hop = 0;
  curl().curl_easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &hop);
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

// Where the hop's request goes. Through a proxy only a literal address in the hop's URL tells:
// a name has the pause of its host alone.
std::optional<Endpoint> endpoint_of(const Transfer& t, std::optional<IpAddress> address, int port) {
  if (!t.proxied) {
    if (!address) return std::nullopt;
    return Endpoint(*address, port);
  }
  std::optional<url::UrlParts> parts = hop_url(t);
  if (!parts) return std::nullopt;
  std::optional<IpAddress> literal = literal_address(url::cut_port(parts->host).name);
  if (!literal) return std::nullopt;
  return Endpoint(*literal, host_port(parts->host, parts->scheme));
}

// Waits until `until`, or less when the run ends meanwhile; false then. Given a time already
// past, it only looks.
bool wait_until(Transfer& t, Clock::time_point until) {
  if (t.ended) return false;
  auto waited = t.clock.sleep_until(until);
  if (!waited) t.ended = std::move(waited.error());
  return waited.has_value();
}

// Waits for the address's turn. The previous hop of the call ended as this one begins.
bool take_turn(Transfer& t, std::optional<Endpoint> to) {
  Clock::time_point now = t.clock.now();
  if (t.reached) t.addresses.ended(*t.reached, now);
  t.reached = to;
  std::optional<Clock::time_point> due = to ? t.addresses.due(*to, now) : std::nullopt;
  return wait_until(t, due.value_or(now));
}

// Every request, on a new connection or a reused one, redirects included.
int on_request(void* user, char* primary_ip, char*, int primary_port, int) {
  Transfer& t = *static_cast<Transfer*>(user);
  std::optional<IpAddress> address = literal_address(primary_ip);
  if (!admits(t, address, true)) return CURL_PREREQFUNC_ABORT;
  t.contacted = true;
  if (!take_turn(t, endpoint_of(t, address, primary_port))) return CURL_PREREQFUNC_ABORT;
  return CURL_PREREQFUNC_OK;
}

// Called at least once a second while the call is under way: a run that has ended abandons it.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Transfer& t = *static_cast<Transfer*>(user);
  const Clock::time_point now = t.clock.now();
  if (now < t.next_look) return 0;
  t.next_look = now + progress_look_interval;
  return wait_until(t, now) ? 0 : 1;
}

// Status and media type of the final response, judged before any of its body is kept.
std::optional<std::string> judge_head(const Transfer& t) {
  long status = 0;
  curl().curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return t.url + ": " + std::to_string(status);
  std::string type;
  curl_header* header = nullptr;
  if (curl().curl_easy_header(t.handle, "Content-Type", 0, CURLH_HEADER, -1, &header) ==
      CURLHE_OK) {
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
    curl().curl_easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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

}  // namespace

std::expected<std::unique_ptr<Client>, std::string> Client::create(std::string_view user_agent,
                                                                   Trust trust) {
  if (auto lib = load_curl(); !lib) return std::unexpected(lib.error());
  static const CURLcode global = curl().curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<Client> client(new Client());
  client->handle_ = global == CURLE_OK ? curl().curl_easy_init() : nullptr;
  client->proxies_ = proxy_variables();
  client->trust_ = TrustStore(std::move(trust));
  if (client->handle_ == nullptr) return std::unexpected("the HTTP client cannot start");
  CURL* h = client->handle_;
  std::string agent(user_agent);
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl().curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_ERRORBUFFER, client->error_);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, most_redirects);
  // The whole call, from resolving the name to the end of the body, redirects and the waits for
  // each address's turn included.
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(call_time_limit.count()));
  // Only the web: neither a feed URL nor a redirect may reach file://, ftp:// and the like.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  set(CURLOPT_PREREQFUNCTION, &on_request);
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_NOPROGRESS, 0L);
  // The process ignores SIGPIPE from its start, and the threaded resolver needs no alarm: without
  // this, libcurl sets and restores the SIGPIPE handler some nine times a request.
  set(CURLOPT_NOSIGNAL, 1L);
  // The proxy of each call is set with it; the client's own reading of NO_PROXY is turned off.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_BUFFERSIZE, 256L * 1024);
  if (code == CURLE_OK) code = client->trust_.configure(h);
  if (code != CURLE_OK) {
    return std::unexpected(std::string("the HTTP client cannot be set up: ") +
                           curl().curl_easy_strerror(code));
  }
  return client;
}

Client::~Client() {
  if (handle_ != nullptr) curl().curl_easy_cleanup(handle_);
}

void Client::set_time_limit(std::chrono::milliseconds limit) {
  curl().curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
}

std::expected<Fetched, GetFailure> Client::get(std::string_view url, MediaFilter accepts,
                                               Reach& reach, AddressTable& addresses,
                                               const Clock& clock) {
  std::string shown_url = url::mask_user_info(url);
  // The client takes a C string: a NUL would silently cut the URL into another one.
  if (url.find('\0') != std::string_view::npos) {
    return failure(shown_url + ": " + curl().curl_easy_strerror(CURLE_URL_MALFORMAT));
  }
  // The proxy is chosen here, not by the client, so that the rule knows which calls it carries;
  // it carries their redirects too.
  std::optional<url::UrlParts> parts = url::split_url(url);
  std::string proxy =
      parts ? proxy_for(proxies_, parts->scheme, url::cut_port(parts->host).name) : std::string();
  Transfer t{.handle = handle_,
             .accepts = accepts,
             .url = shown_url,
             .reach = reach,
             .proxied = !proxy.empty(),
             .addresses = addresses,
             .clock = clock,
             // The run was looked at before this call: the request's own check looks again.
             .next_look = clock.now() + progress_look_interval};
  std::string request(url);
  error_[0] = '\0';
  curl().curl_easy_setopt(handle_, CURLOPT_URL, request.c_str());
  curl().curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
  curl().curl_easy_setopt(handle_, CURLOPT_WRITEDATA, static_cast<void*>(&t));
  curl().curl_easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&t));
  curl().curl_easy_setopt(handle_, CURLOPT_PREREQDATA, static_cast<void*>(&t));
  curl().curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, static_cast<void*>(&t));
  CURLcode code = curl().curl_easy_perform(handle_);
  if (t.reached) addresses.ended(*t.reached, clock.now());
  curl().curl_easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
  curl().curl_easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, nullptr);
  curl().curl_easy_setopt(handle_, CURLOPT_PREREQDATA, nullptr);
  curl().curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, nullptr);
  if (t.ended) return failure(std::move(*t.ended), GetFailure::Kind::run_ended);
  if (t.refusal) return failure(std::move(*t.refusal));
  if (code != CURLE_OK) {
    if (t.local) {
      return failure(
          shown_url + ": " + *t.local + " is a local address",
          t.contacted ? GetFailure::Kind::refused_local : GetFailure::Kind::refused_unasked);
    }
    // libcurl says only that the TLS context's callback failed: these are its words for the cause.
    if (code == CURLE_SSL_CACERT_BADFILE && trust_.unusable()) {
      return failure(shown_url + ": " + *trust_.unusable());
    }
    return failure(shown_url + ": " +
                   (error_[0] != '\0' ? error_ : curl().curl_easy_strerror(code)));
  }
  // A response without a body (204, or simply empty) is judged only now.
  if (!t.judged) {
    if (auto refusal = judge_head(t)) return failure(std::move(*refusal));
  }
  if (!text::valid_utf8(t.body)) return failure(shown_url + ": body is not valid UTF-8");
  // Without a redirect, the URL as asked for, not as libcurl spells it again.
  long redirects = 0;
  curl().curl_easy_getinfo(handle_, CURLINFO_REDIRECT_COUNT, &redirects);
  char* answered = nullptr;
  if (redirects > 0) curl().curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &answered);
  return Fetched{std::move(t.body), answered != nullptr ? answered : std::string(url)};
}

}  // namespace fetch
