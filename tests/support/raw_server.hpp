// A TCP server on a free loopback port whose handlers write raw bytes: for the misbehaviour an
// HTTP library will not produce (silence after the head, a lying Content-Length, a reset in the
// middle of a body, a body that never ends), and for a CONNECT proxy. One request per
// connection, each connection on its own thread; stop() wakes every handler and closes every
// connection. A client that sends no request head (a TLS client, for one) is read and never
// answered.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "request_log.hpp"

namespace testing_support {

class RawConnection {
 public:
  RawConnection(int fd, const std::atomic<bool>& stopping, std::mutex& mutex,
                std::condition_variable& wake);

  // Writes all of it; false once the peer is gone or the server stops.
  bool send(std::string_view bytes);
  // Waits that long, or less when the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds duration);
  // Ends the connection with a TCP reset rather than an orderly close.
  void reset();
  // Carries bytes both ways between this connection and a new one to 127.0.0.1 at `port`, until
  // either side closes or the server stops: the tunnel a CONNECT proxy opens.
  void tunnel(int port);
  std::size_t sent() const { return sent_; }
  bool is_reset() const { return reset_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  std::mutex& mutex_;
  std::condition_variable& wake_;
  std::size_t sent_ = 0;
  bool reset_ = false;
};

using RawHandler = std::function<void(const SeenRequest&, RawConnection&)>;

class RawServer {
 public:
  RawServer();
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  // The handler for requests whose target is exactly `target`; others get a 404.
  void handle(const std::string& target, RawHandler handler);
  void start();
  void stop();

  int port() const { return port_; }
  std::string url(std::string_view path = "/") const;
  std::string host() const;

  std::vector<SeenRequest> requests() const { return log_.requests(); }
  std::vector<std::string> paths() const { return log_.paths(); }
  // The paths once at least `count` requests have come in, or at the deadline.
  std::vector<std::string> wait_for_paths(std::size_t count, std::chrono::seconds deadline) const {
    return log_.wait_for_paths(count, deadline);
  }
  // Connections accepted so far, with or without a request on them.
  std::size_t connections() const { return connections_; }

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> connections_{0};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, RawHandler> handlers_;
  RequestLog log_;
  std::vector<std::thread> workers_;
  std::vector<int> open_fds_;
  bool started_ = false;
};

// A whole response: status line, Content-Type (unless empty), Content-Length, Connection: close,
// the extra header lines (each ending in "\r\n"), the blank line and the body.
std::string http_response(int status, std::string_view content_type, std::string_view body,
                          std::string_view extra_headers = {});

// The head alone, for handlers that write the body themselves; no Content-Length unless given
// in the extra header lines.
std::string http_head(int status, std::string_view content_type,
                      std::string_view extra_headers = {});

// The bytes in gzip form (stored, not compressed): what a server sends as Content-Encoding gzip.
std::string gzip_stored(std::string_view bytes);

}  // namespace testing_support
