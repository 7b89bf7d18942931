// An HTTP server on a free loopback port, for tests that fetch. Each server has its own port, so
// each is its own host to the adapter's pacing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "request_log.hpp"
#include "test_ca.hpp"

namespace testing_support {

class LoopbackServer {
 public:
  // Binds 127.0.0.1 (or another loopback address) on a free port; handlers are added, then
  // start() is called.
  explicit LoopbackServer(std::string address = "127.0.0.1");
  // The same over TLS, presenting the identity: its URLs begin with "https://".
  explicit LoopbackServer(const TlsIdentity& identity, std::string address = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // A fixed answer for GET of that path.
  void serve(const std::string& path, std::string body, std::string content_type = "text/xml",
             int status = 200);
  // Any handler for GET of that path (a regular expression in httplib's syntax).
  void handle(const std::string& pattern, httplib::Server::Handler handler);

  void start();
  void stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or "https://...") followed by the path.
  std::string url(std::string_view path = "/") const;
  // "127.0.0.1:PORT": the host key the adapter uses for this server.
  std::string host() const;

  std::vector<SeenRequest> requests() const { return log_.requests(); }
  std::vector<std::string> paths() const { return log_.paths(); }
  // The paths once at least `count` requests have come in, or at the deadline.
  std::vector<std::string> wait_for_paths(std::size_t count, std::chrono::seconds deadline) const {
    return log_.wait_for_paths(count, deadline);
  }
  httplib::Server& raw() { return *server_; }

 private:
  LoopbackServer(std::string address, std::unique_ptr<httplib::Server> server, std::string scheme);

  std::string address_;
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
  RequestLog log_;
  bool started_ = false;
};

}  // namespace testing_support
