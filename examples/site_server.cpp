// Serves a directory on a free loopback port for the demo.
// Usage: site_server DIR PORT_FILE LOG_FILE
// Writes the chosen port to PORT_FILE once it listens, and one line per request to LOG_FILE.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include <httplib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: site_server DIR PORT_FILE LOG_FILE\n";
    return 2;
  }
  std::ofstream log(argv[3], std::ios::app);
  std::mutex log_mutex;

  httplib::Server server;
  if (!server.set_mount_point("/", argv[1])) {
    std::cerr << "site_server: " << argv[1] << " is not a directory\n";
    return 1;
  }
  server.set_logger([&](const httplib::Request& request, const httplib::Response& response) {
    std::lock_guard lock(log_mutex);
    log << request.method << ' ' << request.target << ' ' << response.status << ' '
        << request.get_header_value("User-Agent") << std::endl;
  });

  int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::cerr << "site_server: cannot bind a loopback port\n";
    return 1;
  }
  std::string part = std::string(argv[2]) + ".part";
  std::ofstream(part) << port << '\n';
  std::rename(part.c_str(), argv[2]);
  return server.listen_after_bind() ? 0 : 1;
}
