#include "fetch/client.hpp"

#include <algorithm>
#include <optional>

#include "fetch/address.hpp"
#include "fetch/curl.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace fetch {
namespace {

constexpr std::size_t body_limit = 4'194'304;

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
  std::optional<Endpoint> reached{};             // where the request of the latest hop went
  std::chrono::steady_clock::duration waited{};  // for addresses' turns: not part of the limit
  long requested_hop = -1;                       // the latest hop whose request went out
  bool connecting = false;                       // a connection is being opened for the hop
  std::optional<std::string> out_of_time{};      // the time limit stopped the call
};

// The URL of the hop under way, split.
std::optional<url::UrlParts> hop_url(const Transfer& t) {
  char* url = nullptr;
  curl().easy_getinfo(t.handle, CURLINFO_EFFECTIVE_URL, &url);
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
  curl().easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &hop);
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
  t.connecting = true;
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

// Waits for the address's turn. The previous hop of the call ended as this one begins.
void take_turn(Transfer& t, std::optional<Endpoint> to) {
  Clock::time_point now = t.clock.now();
  if (t.reached) t.addresses.ended(*t.reached, now);
  t.reached = to;
  if (!to) return;
  if (std::optional<Clock::time_point> due = t.addresses.due(*to, now)) {
    auto before = std::chrono::steady_clock::now();
    t.clock.sleep_until(*due);
    t.waited += std::chrono::steady_clock::now() - before;
  }
}

// Every request, on a new connection or a reused one, redirects included.
int on_request(void* user, char* primary_ip, char*, int primary_port, int) {
  Transfer& t = *static_cast<Transfer*>(user);
  std::optional<IpAddress> address = literal_address(primary_ip);
  if (!admits(t, address, true)) return CURL_PREREQFUNC_ABORT;
  t.contacted = true;
  t.connecting = false;
  curl().easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &t.requested_hop);
  take_turn(t, endpoint_of(t, address, primary_port));
  return CURL_PREREQFUNC_OK;
}

// The client's own words for a call stopped at the time limit, by how far its last hop got.
std::string timed_out(const Transfer& t, std::chrono::milliseconds active) {
  std::string after = " timed out after " + std::to_string(active.count()) + " milliseconds";
  long hop = 0;
  curl().easy_getinfo(t.handle, CURLINFO_REDIRECT_COUNT, &hop);
  if (t.requested_hop != hop) return (t.connecting ? "Connection" : "Resolving") + after;
  curl_off_t received = 0;
  curl_off_t size = -1;
  curl().easy_getinfo(t.handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl().easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  std::string out = "Operation" + after + " with " + std::to_string(received);
  if (size >= 0) out += " out of " + std::to_string(size);
  return out + " bytes received";
}

// Status and media type of the final response, judged before any of its body is kept.
std::optional<std::string> judge_head(const Transfer& t) {
  long status = 0;
  curl().easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) return t.url + ": " + std::to_string(status);
  std::string type;
  curl_header* header = nullptr;
  if (curl().easy_header(t.handle, "Content-Type", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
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
    curl().easy_getinfo(t.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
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

// Runs the call to its end, or until it has been under way for the time limit, waits for
// addresses' turns left out.
CURLcode perform(CURLM* multi, std::chrono::milliseconds limit, Transfer& t) {
  if (curl().multi_add_handle(multi, t.handle) != CURLM_OK) return CURLE_FAILED_INIT;
  auto started = std::chrono::steady_clock::now();
  CURLcode code = CURLE_FAILED_INIT;
  while (true) {
    int running = 0;
    if (curl().multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      CURLMsg* done = curl().multi_info_read(multi, &queued);
      if (done != nullptr && done->msg == CURLMSG_DONE) code = done->data.result;
      break;
    }
    auto active = std::chrono::steady_clock::now() - started - t.waited;
    if (active >= limit) {
      t.out_of_time = timed_out(t, std::chrono::duration_cast<std::chrono::milliseconds>(active));
      code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - active);
    if (curl().multi_poll(multi, nullptr, 0, static_cast<int>(left.count()), nullptr) != CURLM_OK) {
      break;
    }
  }
  curl().multi_remove_handle(multi, t.handle);
  return code;
}

}  // namespace

std::expected<std::unique_ptr<Client>, std::string> Client::create(std::string_view user_agent,
                                                                   Trust trust) {
  const Curl* lib = load_curl();
  static const CURLcode global =
      lib != nullptr ? lib->global_init(CURL_GLOBAL_DEFAULT) : CURLE_FAILED_INIT;
  std::unique_ptr<Client> client(new Client());
  client->handle_ = global == CURLE_OK ? lib->easy_init() : nullptr;
  client->multi_ = client->handle_ != nullptr ? curl().multi_init() : nullptr;
  client->proxies_ = proxy_variables();
  client->trust_ = TrustStore(std::move(trust));
  if (client->multi_ == nullptr) return std::unexpected("the HTTP client cannot start");
  CURL* h = client->handle_;
  std::string agent(user_agent);
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl().easy_setopt(h, option, value);
  };
  set(CURLOPT_ERRORBUFFER, client->error_);
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 5L);
  // Only the web: neither a feed URL nor a redirect may reach file://, ftp:// and the like.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_OPENSOCKETFUNCTION, &on_open_socket);
  set(CURLOPT_PREREQFUNCTION, &on_request);
  // The proxy of each call is set with it; the client's own reading of NO_PROXY is turned off.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_BUFFERSIZE, 256L * 1024);
  if (code == CURLE_OK) code = client->trust_.configure(h);
  if (code != CURLE_OK) {
    return std::unexpected(std::string("the HTTP client cannot be set up: ") +
                           curl().easy_strerror(code));
  }
  return client;
}

Client::~Client() {
  if (multi_ != nullptr) curl().multi_cleanup(multi_);
  if (handle_ != nullptr) curl().easy_cleanup(handle_);
}

std::expected<std::string, GetFailure> Client::get(std::string_view url, MediaFilter accepts,
                                                   Reach& reach, AddressTable& addresses,
                                                   const Clock& clock) {
  std::string shown_url = url::mask_user_info(url);
  // The client takes a C string: a NUL would silently cut the URL into another one.
  if (url.find('\0') != std::string_view::npos) {
    return failure(shown_url + ": " + curl().easy_strerror(CURLE_URL_MALFORMAT));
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
             .clock = clock};
  std::string request(url);
  error_[0] = '\0';
  curl().easy_setopt(handle_, CURLOPT_URL, request.c_str());
  curl().easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
  curl().easy_setopt(handle_, CURLOPT_WRITEDATA, static_cast<void*>(&t));
  curl().easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&t));
  curl().easy_setopt(handle_, CURLOPT_PREREQDATA, static_cast<void*>(&t));
  CURLcode code = perform(multi_, limit_, t);
  if (t.reached) addresses.ended(*t.reached, clock.now());
  curl().easy_setopt(handle_, CURLOPT_WRITEDATA, nullptr);
  curl().easy_setopt(handle_, CURLOPT_OPENSOCKETDATA, nullptr);
  curl().easy_setopt(handle_, CURLOPT_PREREQDATA, nullptr);
  if (t.refusal) return failure(std::move(*t.refusal));
  if (code != CURLE_OK) {
    if (t.local) {
      return failure(
          shown_url + ": " + *t.local + " is a local address",
          t.contacted ? GetFailure::Kind::refused_local : GetFailure::Kind::refused_unasked);
    }
    if (t.out_of_time) return failure(shown_url + ": " + *t.out_of_time);
    // libcurl says only that the TLS context's callback failed: these are its words for the cause.
    if (code == CURLE_SSL_CACERT_BADFILE && trust_.unusable()) {
      return failure(shown_url + ": " + *trust_.unusable());
    }
    return failure(shown_url + ": " + (error_[0] != '\0' ? error_ : curl().easy_strerror(code)));
  }
  // A response without a body (204, or simply empty) is judged only now.
  if (!t.judged) {
    if (auto refusal = judge_head(t)) return failure(std::move(*refusal));
  }
  if (!text::valid_utf8(t.body)) return failure(shown_url + ": body is not valid UTF-8");
  return std::move(t.body);
}

}  // namespace fetch
