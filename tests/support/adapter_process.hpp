// Starting the built adapter-feed binary the way a host does, and reading what it writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::optional<std::string> binary;     // the program to start; adapter_binary() when absent
  std::optional<std::string> argv0;      // argument zero; the binary's path when absent
  std::vector<std::string> environment;  // "NAME=value" entries set over the test's own
  bool close_stdout = false;             // start the child with descriptor 1 closed
  bool close_stderr = false;             // start the child with descriptor 2 closed
  std::chrono::seconds timeout{120};     // the child is killed after this
  bool stdout_unread = false;            // descriptor 1 is a pipe that nobody reads, from the start
  int stdin_fd = -1;                     // descriptor 0 is this one, not /dev/null, when >= 0
};

struct RunResult {
  int status = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;   // the signal that ended the child, or 0
  std::string out;
  std::string err;
};

// A running adapter: stdout and stderr are pipes read by the test.
class AdapterProcess {
 public:
  AdapterProcess(const std::vector<std::string>& args, const RunOptions& options = {});
  ~AdapterProcess();
  AdapterProcess(const AdapterProcess&) = delete;
  AdapterProcess& operator=(const AdapterProcess&) = delete;

  // Reads until stdout holds at least `count` complete lines (or EOF / the deadline); returns
  // the complete lines read so far.
  std::vector<std::string> wait_for_lines(std::size_t count, std::chrono::seconds deadline);

  // Closes the test's end of the stdout pipe: the host stops reading.
  void close_stdout();

  // Sends a signal (SIGTERM by default) to the child.
  void kill(int signal = 15);

  // Reads everything until the child ends (or the timeout kills it) and reaps it.
  RunResult finish();

  // The same, but the child is killed when it has not ended within `bound` from now.
  RunResult finish_within(std::chrono::seconds bound);

  pid_t pid() const { return pid_; }

 private:
  void pump(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  RunResult result_;
  bool reaped_ = false;
};

// Runs the adapter to its end.
RunResult run_adapter(const std::vector<std::string>& args, const RunOptions& options = {});

// The path of the built binary.
std::string adapter_binary();

// The test build of the program, in which 127.0.0.2 counts as a public address.
std::string seam_binary();

// The test build that, once confined, tries what the rules forbid
// (tests/seam/confinement_tries.cpp).
std::string confinement_tries_binary();

// The same with Landlock no newer than ABI 2, as on Debian 12's own kernel.
std::string confinement_tries_abi2_binary();

// The user the adapter is started as: with ADAPTER_FEED_TEST_USER set to a user id, a test run by
// root starts every adapter as that user (and its group) instead, so that the whole suite runs
// the program unprivileged too (scripts/test). -1 when the adapter runs as the test does.
int adapter_user();

// The user the confined adapter runs as: the one it is started as, unless that is root, which the
// adapter gives up for nobody (65534).
unsigned confined_user();

// Lines of a text, each without its "\n" (a last piece without "\n" is kept).
std::vector<std::string> split_lines(std::string_view text);

}  // namespace testing_support
