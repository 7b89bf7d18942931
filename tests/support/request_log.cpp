/*
 * Splits a request head into header pairs and keeps a log of requests that server threads write
 * while a test reads. `arrived` hands out an index that `handled` later uses to stamp the same
 * entry; entries are appended and not removed, so the index stays good. One mutex guards the list,
 * and readers get copies.
 */
#include "request_log.hpp"

namespace testing_support {

std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = head.find("\r\n");  // past the request line
  // After a last line without CRLF, `at` is npos and ends the loop.
  while (at != std::string_view::npos && at + 2 < head.size()) {
    at += 2;
    std::size_t end = head.find("\r\n", at);
    std::string_view line = head.substr(at, end == std::string_view::npos ? end : end - at);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ')
      value.remove_prefix(1);
    // Without a colon the whole line becomes the name and the value is empty.
    out.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    at = end;
  }
  return out;
}

std::size_t RequestLog::arrived(SeenRequest request) {
  request.started = std::chrono::steady_clock::now();
  std::size_t place;
  {
    std::lock_guard lock(mutex_);
    place = requests_.size();
    requests_.push_back(std::move(request));
  }
  arrived_.notify_all();
  return place;
}

void RequestLog::handled(std::size_t place) {
  std::lock_guard lock(mutex_);
  requests_[place].handled = std::chrono::steady_clock::now();
}

std::vector<SeenRequest> RequestLog::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> RequestLog::paths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const SeenRequest& r : requests_)
    out.push_back(r.path);
  return out;
}

std::vector<std::string> RequestLog::wait_for_paths(std::size_t count,
                                                    std::chrono::seconds deadline) const {
  {
    std::unique_lock lock(mutex_);
    // The result is ignored: at the deadline the caller gets fewer than `count` paths.
    arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
  }
  // `paths` locks the mutex itself, so the lock above must be released first.
  return paths();
}

}  // namespace testing_support
