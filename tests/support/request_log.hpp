// What a test server was asked, in order: shared by the loopback HTTP server and the raw one, so
// that every test reads requests the same way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct SeenRequest {
  std::string path;  // the request target: path with query, as sent
  std::string user_agent;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, names in their case
  std::chrono::steady_clock::time_point started;
  std::chrono::steady_clock::time_point handled;  // when its answer was done
};

// A request head's header lines, up to its blank line, as name and value pairs.
std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head);

class RequestLog {
 public:
  // A request has come in now; gives its place in the log for `handled`.
  std::size_t arrived(SeenRequest request);
  // Its answer is done now.
  void handled(std::size_t place);

  std::vector<SeenRequest> requests() const;
  std::vector<std::string> paths() const;
  // The paths once at least `count` requests have come in, or at the deadline.
  std::vector<std::string> wait_for_paths(std::size_t count, std::chrono::seconds deadline) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<SeenRequest> requests_;
};

}  // namespace testing_support
