/*
 * Runs the adapter as a child process for a test, gathers its standard output and standard error
 * through two pipes, and tells how it ended. The constructor forks and executes; pump then moves
 * bytes from the pipes into result_, driven by both wait_for_lines and finish. A descriptor of -1
 * marks a pipe as closed, and reaped_ marks a child whose exit has been collected. A child that
 * finish has not reaped is killed and reaped by the destructor.
 */
#include "adapter_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testing_support {

std::string adapter_binary() {
  return ADAPTER_FEED_BINARY;
}

std::string seam_binary() {
  return ADAPTER_FEED_SEAM_BINARY;
}

std::string confinement_tries_binary() {
  return ADAPTER_FEED_TRIES_BINARY;
}

std::string confinement_tries_abi2_binary() {
  return ADAPTER_FEED_TRIES_ABI2_BINARY;
}

// Gives -1 for "do not switch user": the variable is unset or empty, or the test is not root and
// so could not switch.
int adapter_user() {
  const char* named = std::getenv("ADAPTER_FEED_TEST_USER");
  if (named == nullptr || *named == '\0' || geteuid() != 0) return -1;
  return std::atoi(named);
}

unsigned confined_user() {
  const int user = adapter_user();
  const unsigned started = user >= 0 ? static_cast<unsigned>(user) : geteuid();
  // As root with no user named, 0 becomes 65534; a test started as user 1001 stays 1001.
  return started == 0 ? 65534 : started;
}

namespace {

// The test's environment with the entries of `changes` set over it, ready for execve.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    bool replaced = false;
    for (const std::string& change : changes) {
      // The name keeps its '=', so a change to "PATH=" leaves "PATHS=x" alone. Each change needs
      // an '=': without one the name is empty and matches every entry.
      std::string_view name = std::string_view(change).substr(0, change.find('=') + 1);
      replaced = replaced || text.starts_with(name);
    }
    if (!replaced) out.emplace_back(text);
  }
  out.insert(out.end(), changes.begin(), changes.end());
  return out;
}

}  // namespace

AdapterProcess::AdapterProcess(const std::vector<std::string>& args, const RunOptions& options) {
  int out[2], err[2];
  // Close-on-exec drops the pipes' own descriptors in the adapter; the copies dup2 makes stay
  // open. Otherwise close_stdout would not end the pipe.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::string binary = options.binary ? *options.binary : adapter_binary();
  std::vector<std::string> argv_text;
  argv_text.push_back(options.argv0 ? *options.argv0 : binary);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_text, which must not change before the exec.
  for (auto& a : argv_text)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before fork: the child of a process with threads may not allocate.
  std::vector<std::string> env_text = environment_with(options.environment);
  std::vector<char*> env;
  for (auto& e : env_text)
    env.push_back(e.data());
  env.push_back(nullptr);

  // Opened by the test's user: the one the adapter is started as may not reach the build's folder.
  const int user = adapter_user();
  const int program = user >= 0 ? open(binary.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (user >= 0 && program < 0) throw std::runtime_error("cannot open " + binary);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int null_in = options.stdin_fd >= 0 ? options.stdin_fd : open("/dev/null", O_RDONLY);
    dup2(null_in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (options.close_stdout) close(1);
    // With its reading end closed, this pipe makes the adapter's writes to standard output fail.
    if (options.stdout_unread) {
      int unread[2];
      if (pipe(unread) != 0) _exit(126);
      close(unread[0]);
      dup2(unread[1], 1);
      close(unread[1]);
    }
    if (options.close_stderr) close(2);
    // An ignored signal stays ignored across exec, so the default is put back.
    signal(SIGPIPE, SIG_DFL);
    if (user >= 0) {
      const auto id = static_cast<uid_t>(user);
      // Groups go first: after setuid the child no longer has the right to change them.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
      fexecve(program, argv.data(), env.data());
      _exit(127);
    }
    execve(binary.c_str(), argv.data(), env.data());
    _exit(127);
  }
  if (program >= 0) close(program);
  // While the parent held a writing end, its reads would never meet the end of the output.
  close(out[1]);
  close(err[1]);
  out_fd_ = out[0];
  err_fd_ = err[0];
  deadline_ = std::chrono::steady_clock::now() + options.timeout;
}

AdapterProcess::~AdapterProcess() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Waits once, then reads at most once from each ready pipe.
void AdapterProcess::pump(int timeout_ms) {
  pollfd fds[2];
  int n = 0;
  if (out_fd_ >= 0) fds[n++] = {out_fd_, POLLIN, 0};
  if (err_fd_ >= 0) fds[n++] = {err_fd_, POLLIN, 0};
  if (n == 0) return;
  if (poll(fds, n, timeout_ms) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    bool is_out = fds[i].fd == out_fd_;
    if (got > 0) {
      (is_out ? result_.out : result_.err).append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of file or a real error retires the pipe, which lets the loops around pump end; after
      // EINTR it stays for the next call.
      close(fds[i].fd);
      (is_out ? out_fd_ : err_fd_) = -1;
    }
  }
}

// Nothing is consumed: each call counts from the start of the output, and may return fewer lines
// or more than asked.
std::vector<std::string> AdapterProcess::wait_for_lines(std::size_t count,
                                                        std::chrono::seconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  auto complete = [&] {
    std::size_t lines = 0;
    for (char c : result_.out)
      lines += c == '\n';
    return lines;
  };
  while (complete() < count && out_fd_ >= 0 && std::chrono::steady_clock::now() < until) {
    pump(100);
  }
  std::string_view text = result_.out;
  // Drops an unfinished last line: "a\nb" is cut to "a\n".
  text = text.substr(0, text.rfind('\n') == std::string_view::npos ? 0 : text.rfind('\n') + 1);
  return split_lines(text);
}

void AdapterProcess::close_stdout() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

void AdapterProcess::kill(int signal) {
  // Once reaped, the id may belong to another process.
  if (!reaped_) ::kill(pid_, signal);
}

RunResult AdapterProcess::finish() {
  // Reading comes before waiting, since a child blocked on a full pipe would never exit.
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    if (std::chrono::steady_clock::now() >= deadline_) {
      ::kill(pid_, SIGKILL);
      break;
    }
    pump(100);
  }
  int status = 0;
  while (true) {
    // A child can close both outputs and run on, so the deadline is checked here too.
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) break;
    if (std::chrono::steady_clock::now() >= deadline_) ::kill(pid_, SIGKILL);
    usleep(10000);
  }
  reaped_ = true;
  if (WIFEXITED(status)) {
    result_.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  // Whatever is still in the pipes after exit.
  while (out_fd_ >= 0 || err_fd_ >= 0)
    pump(0);
  return result_;
}

RunResult AdapterProcess::finish_within(std::chrono::seconds bound) {
  // Can only shorten the deadline: with 5 seconds left, a bound of 10 changes nothing.
  deadline_ = std::min(deadline_, std::chrono::steady_clock::now() + bound);
  return finish();
}

RunResult run_adapter(const std::vector<std::string>& args, const RunOptions& options) {
  AdapterProcess process(args, options);
  return process.finish();
}

// "a\n\nb" gives "a", "" and "b"; a final line feed adds no empty line.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.emplace_back(text);
      break;
    }
    lines.emplace_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace testing_support
