/*
 * Accepts loopback connections on one thread and gives each a worker, which reads the request
 * head, logs it and runs the handler registered for its target. One mutex guards the handlers and
 * the open descriptors, and also serves the condition variable that pause() waits on. The loops
 * look at the atomic stopping_ flag at least every 50 ms while idle; stop() sets it, shuts the
 * sockets down, wakes paused handlers and joins the threads. The functions at the end build
 * response bytes for handlers to send.
 */
#include "raw_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace testing_support {

RawConnection::RawConnection(int fd, const std::atomic<bool>& stopping, std::mutex& mutex,
                             std::condition_variable& wake)
    : fd_(fd), stopping_(stopping), mutex_(mutex), wake_(wake) {}

bool RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Counts what the kernel accepted, which can be more than the peer has read.
    sent_ += static_cast<std::size_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool RawConnection::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // stop() sets the flag under this same mutex, so its wake-up cannot fall between the check and
  // the wait.
  wake_.wait_for(lock, duration, [&] { return stopping_.load(); });
  return !stopping_;
}

// Only arms the reset: it goes out when serve() closes the descriptor, after the handler has
// returned.
void RawConnection::reset() {
  // A zero linger time makes close() send RST and drop whatever is unsent.
  linger l{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  reset_ = true;
}

void RawConnection::tunnel(int port) {
  int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (upstream < 0 ||
      connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (upstream >= 0) close(upstream);
    return;
  }
  pollfd ends[2] = {{fd_, POLLIN, 0}, {upstream, POLLIN, 0}};
  bool open = true;
  while (open && !stopping_) {
    if (poll(ends, 2, 50) <= 0) continue;
    for (int from = 0; from < 2 && open; ++from) {
      // A hang-up or error also sets revents; recv then reports it and the tunnel ends.
      if (ends[from].revents == 0) continue;
      char buffer[16384];
      ssize_t n = recv(ends[from].fd, buffer, sizeof buffer, 0);
      // Index 1 - from is the opposite end. End of stream, an error or a partial send on either
      // side closes both directions.
      open = n > 0 &&
             ::send(ends[1 - from].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
      // Only bytes going to the client count, as in send().
      if (open && from == 1) sent_ += static_cast<std::size_t>(n);
    }
  }
  close(upstream);
}

RawServer::RawServer() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 in the zeroed address lets the system choose a free one, and getsockname reads it back.
  // Listening already here means that clients can connect before start() and wait in the backlog.
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listen_fd_, 64) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("cannot listen on a loopback port");
  }
  port_ = ntohs(address.sin_port);
}

RawServer::~RawServer() {
  stop();
  if (listen_fd_ >= 0) close(listen_fd_);
}

void RawServer::handle(const std::string& target, RawHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[target] = std::move(handler);
}

void RawServer::start() {
  started_ = true;
  acceptor_ = std::thread([this] { accept_loop(); });
}

void RawServer::stop() {
  if (!started_) return;
  started_ = false;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown wakes a worker blocked on the socket but leaves the descriptor open, since serve()
    // is the one to close it.
    for (int fd : open_fds_)
      shutdown(fd, SHUT_RDWR);
  }
  wake_.notify_all();
  // The acceptor goes first because it alone adds workers; after that the list can be walked
  // without the lock. Holding the lock here would deadlock, as serve() needs it to finish.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& worker : workers_)
    worker.join();
  workers_.clear();
}

std::string RawServer::url(std::string_view path) const {
  return "http://" + host() + std::string(path);
}

std::string RawServer::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void RawServer::accept_loop() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    std::lock_guard lock(mutex_);
    // stop() may already have gone through open_fds_, and a connection added now would miss its
    // shutdown.
    if (stopping_) {
      close(fd);
      break;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void RawServer::serve(int fd) {
  // The request head, read until its blank line (a client that sends none is left alone).
  std::string head;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_ &&
         std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t end = head.find("\r\n\r\n");
  if (end != std::string::npos && !stopping_) {
    SeenRequest request;
    std::size_t first = head.find(' ');
    std::size_t second = head.find(' ', first + 1);
    if (first != std::string::npos && second != std::string::npos) {
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from 4: "/a".
      request.path = head.substr(first + 1, second - first - 1);
    }
    request.headers = header_lines(std::string_view(head).substr(0, end + 4));
    for (const auto& [name, value] : request.headers) {
      if (strcasecmp(name.c_str(), "User-Agent") == 0) request.user_agent = value;
    }
    RawHandler handler;
    {
      // The handler is copied out and run without the lock, because pause() takes the same mutex.
      std::lock_guard lock(mutex_);
      auto found = handlers_.find(request.path);
      if (found != handlers_.end()) handler = found->second;
    }
    const std::size_t place = log_.arrived(request);
    RawConnection connection(fd, stopping_, mutex_, wake_);
    if (handler) {
      handler(request, connection);
    } else {
      connection.send(http_response(404, "text/plain", "not here"));
    }
    log_.handled(place);
  }
  // Removal and close share one lock, so stop() cannot shut down a descriptor number that the
  // system has since given to something else.
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  close(fd);
}

namespace {

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    default:
      return "Status";
  }
}

// Low byte first: 1300 is 0x0514, so two bytes give 0x14, 0x05.
void append_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the constant
    // is applied without a branch.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::string http_head(int status, std::string_view content_type, std::string_view extra_headers) {
  std::string out =
      "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
  if (!content_type.empty()) out += "Content-Type: " + std::string(content_type) + "\r\n";
  out += "Connection: close\r\n";
  out += extra_headers;
  out += "\r\n";
  return out;
}

std::string http_response(int status, std::string_view content_type, std::string_view body,
                          std::string_view extra_headers) {
  std::string headers = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  headers += extra_headers;
  return http_head(status, content_type, headers) + std::string(body);
}

std::string gzip_stored(std::string_view bytes) {
  // The length is given because the zero bytes would otherwise end the string early.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::string_view rest = bytes;
  // A stored block's length field has 16 bits, so 70000 bytes become blocks of 65535 and 4465.
  // Testing at the end gives empty input its one final block.
  do {
    std::size_t n = std::min<std::size_t>(rest.size(), 65535);
    bool last = n == rest.size();
    out += static_cast<char>(last ? 1 : 0);
    append_le(out, static_cast<std::uint32_t>(n), 2);
    // The format repeats the length as its complement: 0x0514 is followed by 0xFAEB.
    append_le(out, static_cast<std::uint32_t>(~n & 0xFFFF), 2);
    out.append(rest.substr(0, n));
    rest.remove_prefix(n);
  } while (!rest.empty());
  append_le(out, crc32(bytes), 4);
  append_le(out, static_cast<std::uint32_t>(bytes.size()), 4);
  return out;
}

}  // namespace testing_support
