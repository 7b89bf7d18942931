/*
 * Runs an httplib server, plain or TLS, on a thread of its own and logs the requests it gets. The
 * constructor binds the port, so url() and host() already give the real address while handlers and
 * documents are being set up; start() then listens and stop() joins the thread. The pre-routing
 * handler logs a request and keeps its place in a thread-local variable, by which the post-routing
 * handler marks the same entry as handled.
 */
#include "loopback_server.hpp"

#include <signal.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

// Where the request a server thread is handling stands in its log: httplib runs a request's
// routing handlers one after the other on one thread.
thread_local std::size_t handling = 0;

std::unique_ptr<httplib::Server> tls_server(const TlsIdentity& identity) {
  auto server = std::make_unique<httplib::SSLServer>([identity](SSL_CTX& context) {
    bool ready = SSL_CTX_use_certificate(&context, identity.certificate.get()) == 1 &&
                 SSL_CTX_use_PrivateKey(&context, identity.key.get()) == 1;
    // The add1 call takes a reference of its own, so the identity keeps ownership of its chain.
    for (const Certificate& link : identity.chain)
      ready = ready && SSL_CTX_add1_chain_cert(&context, link.get()) == 1;
    return ready;
  });
  // The SSLServer constructor does not throw when the callback returns false; the failure shows
  // only here.
  if (!server->is_valid()) throw std::runtime_error("cannot set up the TLS server");
  return server;
}

}  // namespace

LoopbackServer::LoopbackServer(std::string address)
    : LoopbackServer(std::move(address), std::make_unique<httplib::Server>(), "http") {}

LoopbackServer::LoopbackServer(const TlsIdentity& identity, std::string address)
    : LoopbackServer(std::move(address), tls_server(identity), "https") {}

LoopbackServer::LoopbackServer(std::string address, std::unique_ptr<httplib::Server> server,
                               std::string scheme)
    : address_(std::move(address)), server_(std::move(server)), scheme_(std::move(scheme)) {
  // A client that stops reading a response mid-body must not end the test process.
  signal(SIGPIPE, SIG_IGN);
  server_->set_keep_alive_max_count(100);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    SeenRequest seen;
    seen.path = request.target;
    seen.user_agent = request.get_header_value("User-Agent");
    for (const auto& [name, value] : request.headers)
      seen.headers.emplace_back(name, value);
    handling = log_.arrived(std::move(seen));
    // Unhandled lets httplib go on to the registered GET handlers.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->set_post_routing_handler(
      [this](const httplib::Request&, httplib::Response&) { log_.handled(handling); });
  port_ = server_->bind_to_any_port(address_);
  if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
}

LoopbackServer::~LoopbackServer() {
  stop();
}

void LoopbackServer::serve(const std::string& path, std::string body, std::string content_type,
                           int status) {
  // The handler owns the body and type and copies them into each response, so the path can be
  // fetched repeatedly.
  server_->Get(path, [body = std::move(body), content_type = std::move(content_type), status](
                         const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, content_type);
  });
}

void LoopbackServer::handle(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Get(pattern, std::move(handler));
}

void LoopbackServer::start() {
  started_ = true;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // httplib's stop() acts only on a running server, so returning earlier could lose a quick stop()
  // and leave its join() waiting.
  while (!server_->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
  // The destructor calls this too, so a second call must do nothing.
  if (!started_) return;
  started_ = false;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(std::string_view path) const {
  return scheme_ + "://" + host() + std::string(path);
}

std::string LoopbackServer::host() const {
  return address_ + ":" + std::to_string(port_);
}

}  // namespace testing_support
