#include "loopback_server.hpp"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

LoopbackServer::LoopbackServer(std::string address) : address_(std::move(address)) {
  // A client that stops reading a response mid-body must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  server_.set_keep_alive_max_count(100);
  server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    SeenRequest seen;
    seen.path = request.target;
    seen.user_agent = request.get_header_value("User-Agent");
    for (const auto& [name, value] : request.headers)
      seen.headers.emplace_back(name, value);
    seen.started = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(seen));
    }
    arrived_.notify_all();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) {
    std::lock_guard lock(mutex_);
    if (!requests_.empty()) requests_.back().handled = std::chrono::steady_clock::now();
  });
  port_ = server_.bind_to_any_port(address_);
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
}

LoopbackServer::~LoopbackServer() {
  stop();
}

void LoopbackServer::serve(const std::string& path, std::string body, std::string content_type,
                           int status) {
  server_.Get(path, [body = std::move(body), content_type = std::move(content_type), status](
                        const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, content_type);
  });
}

void LoopbackServer::handle(const std::string& pattern, httplib::Server::Handler handler) {
  server_.Get(pattern, std::move(handler));
}

void LoopbackServer::start() {
  started_ = true;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  if (!started_) return;
  started_ = false;
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://" + host() + std::string(path);
}

std::string LoopbackServer::host() const {
  return address_ + ":" + std::to_string(port_);
}

std::vector<SeenRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackServer::paths() const {
  std::vector<std::string> out;
  for (const auto& r : requests())
    out.push_back(r.path);
  return out;
}

std::vector<std::string> LoopbackServer::wait_for_paths(std::size_t count,
                                                        std::chrono::seconds deadline) const {
  {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
  }
  return paths();
}

}  // namespace testing_support
