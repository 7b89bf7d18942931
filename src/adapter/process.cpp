#include "adapter/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "text/text.hpp"

namespace adapter {
namespace {

constexpr std::string_view message_prefix = "adapter-feed: ";

bool stdout_closed = false;

// Keeps a closed standard descriptor taken by /dev/null, so that no file or socket opened later
// gets its number and receives records or messages meant for the host. True when it was closed.
bool hold_with_dev_null(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return true;
}

// Unicode control characters (C0, DEL and C1) in a UTF-8 text, as byte length, or 0.
std::size_t control_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x20 || b == 0x7F) return 1;
  if (b == 0xC2 && i + 1 < s.size()) {
    auto next = static_cast<unsigned char>(s[i + 1]);
    if (next >= 0x80 && next <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

void prepare_process() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (hold_with_dev_null(fd) && fd == 1) stdout_closed = true;
  }
  std::signal(SIGPIPE, SIG_IGN);
  // Records leave line by line; emit flushes each one anyway.
  std::setvbuf(stdout, nullptr, _IOLBF, 1 << 16);
}

bool standard_output_was_closed() {
  return stdout_closed;
}

std::expected<void, std::string> wait_watching_reader(int fd,
                                                      std::chrono::steady_clock::time_point until) {
  using std::chrono::milliseconds;
  // No events asked for: poll then reports only what it always reports, an error (a pipe without
  // reader) or a hang-up (a socket without peer). A file or terminal reports neither and is slept
  // on for the whole timeout.
  pollfd watched{fd, 0, 0};
  while (true) {
    const auto left = std::chrono::ceil<milliseconds>(until - std::chrono::steady_clock::now());
    const int timeout = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
    const int ready = ::poll(&watched, 1, timeout);
    if (ready > 0 && (watched.revents & (POLLERR | POLLHUP)) != 0) {
      // What a write to it fails with, SIGPIPE being ignored.
      return std::unexpected(std::string(std::strerror(EPIPE)));
    }
    if (ready != 0 && !(ready < 0 && errno == EINTR)) {
      // Nothing to watch (a descriptor poll cannot take): the wait is a plain one.
      std::this_thread::sleep_until(until);
      return {};
    }
    if (std::chrono::steady_clock::now() >= until) return {};
  }
}

std::string one_line(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < message.size();) {
    std::size_t n = control_at(message, i);
    if (n == 0) {
      ++i;
      continue;
    }
    out.append(message.substr(start, i - start));
    unsigned code = n == 1 ? static_cast<unsigned char>(message[i])
                           : static_cast<unsigned char>(message[i + 1]);
    switch (code) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        text::append_u00(out, static_cast<unsigned char>(code));
    }
    i += n;
    start = i;
  }
  out.append(message.substr(start));
  return out;
}

void report(std::string_view message) {
  report_to(stderr, message);
}

void report_to(std::FILE* stream, std::string_view message) {
  std::string line;
  line.reserve(message_prefix.size() + message.size() + 1);
  line += message_prefix;
  line += one_line(message);
  line += '\n';
  // One write, so the line is never split by another writer.
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void fail(std::string_view message) {
  std::fflush(stdout);
  report(message);
  std::exit(1);
}

}  // namespace adapter
