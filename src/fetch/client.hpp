// The HTTP client: one GET at a time, each connection and request judged by the address rule and
// paced by address, the response judged before its body is kept.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "fetch/address_table.hpp"
#include "fetch/clock.hpp"
#include "fetch/media_type.hpp"
#include "fetch/proxy.hpp"
#include "fetch/trust.hpp"
#include "fetch/trust_store.hpp"

namespace fetch {

// Which addresses the connections of one call may reach.
struct Reach {
  // The operator named the URL: its first request may connect anywhere, and where it connects
  // sets `local` for the redirects after it.
  bool named_by_operator = false;
  bool local = false;  // may connect to local addresses
};

// A GET that gave no body, with what its caller needs to know of why.
struct GetFailure {
  enum class Kind {
    failed,           // the network, the server or a check of the response
    refused_local,    // the address rule refused an address after the host was reached
    refused_unasked,  // the address rule refused an address before anything was reached
    run_ended,        // the run ended while the call waited or was under way: `message` says why
  };
  Kind kind = Kind::failed;
  std::string message;  // complete, to be printed or put in a record unchanged
};

// A body, and the URL that answered it: the last redirect's, or the URL asked for when none.
struct Fetched {
  std::string body;
  std::string url;
};

class Client {
 public:
  // Sets the client up once for the run: it sends `user_agent` and trusts `trust`.
  static std::expected<std::unique_ptr<Client>, std::string> create(std::string_view user_agent,
                                                                    Trust trust);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  ~Client();

  // The body of the URL as UTF-8 text, redirects followed, with the URL that answered it. Every
  // connection and request is
  // judged against `reach`, which the operator's URL's first request sets; each address waits
  // for its turn in `addresses`, by `clock`, whose waits also tell when the run has ended: the
  // call is then abandoned, before its next request or while under way.
  std::expected<Fetched, GetFailure> get(std::string_view url, MediaFilter accepts, Reach& reach,
                                         AddressTable& addresses, const Clock& clock);

  // The certificates trusted: the file and folder named, else the system's as libcurl names them.
  const Trust& trust() const { return trust_.trust(); }

  // The whole-call limit. The program always uses `call_time_limit`.
  void set_time_limit(std::chrono::milliseconds limit);

 private:
  Client() = default;

  CURL* handle_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
  ProxyVariables proxies_;
  TrustStore trust_;
};

}  // namespace fetch
