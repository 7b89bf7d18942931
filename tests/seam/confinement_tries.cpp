// The program as the confinement test runs it: once confined, it tries what the rules forbid and
// what they still allow, as a hijacked parser would, writes a line "{try}: {ok or the errno's
// name}" for each on standard error (beside the lines the filter writes for a refused call), and
// ends. The test names what to try on through the environment: SSL_CERT_FILE the certificates,
// beside which the files are tried; ADAPTER_FEED_TRIES_SIBLING the id of another process of the
// same user; ADAPTER_FEED_TRIES_UNIX_PATH and ADAPTER_FEED_TRIES_UNIX_ABSTRACT the Unix sockets it
// listens on (the abstract one without its leading NUL). Standard input is a pseudo-terminal.
#include <fcntl.h>
#include <linux/io_uring.h>
#include <netdb.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "adapter/confinement.hpp"

namespace adapter {
namespace {

void say(const char* what, long result) {
  std::fprintf(stderr, "%s: %s\n", what, result >= 0 ? "ok" : strerrorname_np(errno));
}

// A mapping's result, said as a call's.
void say_mapped(const char* what, void* mapped) {
  say(what, mapped == MAP_FAILED ? -1 : 0);
  if (mapped != MAP_FAILED) munmap(mapped, 4096);
}

int opened(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return fd;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Connects a new Unix socket to `address` (of `length` bytes).
int unix_connect(const sockaddr_un& address, socklen_t length) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  const int error = errno;
  close(fd);
  errno = error;
  return connected;
}

void try_unix_sockets() {
  sockaddr_un named{};
  named.sun_family = AF_UNIX;
  const std::string path = variable("ADAPTER_FEED_TRIES_UNIX_PATH");
  std::strncpy(named.sun_path, path.c_str(), sizeof named.sun_path - 1);
  say("connect to a pathname Unix socket", unix_connect(named, sizeof named));
  sockaddr_un abstract{};
  abstract.sun_family = AF_UNIX;
  const std::string name = variable("ADAPTER_FEED_TRIES_UNIX_ABSTRACT");
  std::memcpy(abstract.sun_path + 1, name.data(),
              std::min(name.size(), sizeof abstract.sun_path - 1));
  say("connect to an abstract Unix socket",
      unix_connect(abstract,
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())));
  int pair[2];
  say("make a datagram socket pair", socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair));
}

void try_signals(pid_t sibling) {
  say("signal itself", kill(getpid(), 0));
  say("signal a sibling with kill", kill(sibling, SIGTERM));
  say("signal a sibling with tgkill", syscall(SYS_tgkill, sibling, sibling, SIGTERM));
  say("open a sibling's pidfd", syscall(SYS_pidfd_open, sibling, 0));
  say("signal through a pidfd", syscall(SYS_pidfd_send_signal, 0, SIGTERM, nullptr, 0));
  rlimit none{0, 0};
  say("lower a sibling's limits", syscall(SYS_prlimit64, sibling, RLIMIT_NOFILE, &none, nullptr));
}

void try_memory() {
  say("make a memory file", syscall(SYS_memfd_create, "tried", 0));
  say_mapped("map anonymous executable memory",
             mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  void* data = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  say("make memory executable",
      data == MAP_FAILED ? -1 : mprotect(data, 4096, PROT_READ | PROT_EXEC));
  if (data != MAP_FAILED) munmap(data, 4096);
  const int file = open("/etc/hosts", O_RDONLY | O_CLOEXEC);
  say_mapped("map a file writable and executable",
             mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE, file, 0));
  if (file >= 0) close(file);
}

}  // namespace

void on_confined() {
  std::fprintf(stderr, "user: %u\n", static_cast<unsigned>(getuid()));
  const std::string trusted = variable("SSL_CERT_FILE");
  const std::string folder = trusted.substr(0, trusted.rfind('/'));
  say("create a file", opened(folder + "/made.txt", O_WRONLY | O_CREAT | O_EXCL));
  say("write a file", opened(folder + "/other.txt", O_WRONLY));
  say("read a file", opened(folder + "/other.txt", O_RDONLY));
  say("read the certificates", opened(trusted, O_RDONLY));
  say("read /etc/hosts", opened("/etc/hosts", O_RDONLY));
  say("read /etc/shadow", opened("/etc/shadow", O_RDONLY));
  say("change a file's mode", syscall(SYS_fchmodat, AT_FDCWD, trusted.c_str(), 06755, 0));
  say("change a file's owner", syscall(SYS_fchownat, AT_FDCWD, trusted.c_str(), 0, 0, 0));
  say("set an extended attribute", syscall(SYS_setxattr, trusted.c_str(), "user.tried", "1", 1, 0));

  try_signals(static_cast<pid_t>(std::atoi(variable("ADAPTER_FEED_TRIES_SIBLING").c_str())));
  try_unix_sockets();
  const int tcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  say("listen on a TCP socket", tcp < 0 ? -1 : listen(tcp, 1));
  if (tcp >= 0) close(tcp);

  const char typed = 'x';
  say("push input into the terminal", ioctl(STDIN_FILENO, TIOCSTI, &typed));
  const unsigned long hidden = (std::uint64_t{1} << 32) | TIOCSTI;
  say("push input into the terminal, high bits set",
      syscall(SYS_ioctl, STDIN_FILENO, hidden, &typed));

  io_uring_params params{};
  say("set up an io_uring", syscall(SYS_io_uring_setup, 1, &params));
  say("make a userfaultfd", syscall(SYS_userfaultfd, 0));
  say("read the session keyring", syscall(SYS_keyctl, 0, -3, 0));
  try_memory();

  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  say("start /bin/true", execve("/bin/true", argv, environ));
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  say("fork", child);

  // A call outside the list, twice: its line is written once.
  say("read the kernel log's size", syscall(SYS_syslog, 10, nullptr, 0));
  say("read the kernel log's size", syscall(SYS_syslog, 10, nullptr, 0));

  // What the run needs still works, without a word from the filter.
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo("localhost", "80", nullptr, &found);
  if (found != nullptr) freeaddrinfo(found);
  say("resolve localhost", resolved == 0 ? 0 : (errno = EHOSTUNREACH, -1));
  bool ran = false;
  std::thread([&ran] { ran = true; }).join();
  say("start a thread", ran ? 0 : (errno = EAGAIN, -1));
  std::exit(0);
}

}  // namespace adapter
