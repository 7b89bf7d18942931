// The program as the confinement test runs it: once confined, it tries in the folder of the
// certificate file that SSL_CERT_FILE names what the rules forbid and what they still allow, writes
// a line "{try}: {ok or the errno's name}" for each on standard error, and ends.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "adapter/confinement.hpp"

namespace adapter {
namespace {

void say(const char* what, int result) {
  std::fprintf(stderr, "%s: %s\n", what, result >= 0 ? "ok" : strerrorname_np(errno));
}

int opened(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return fd;
}

}  // namespace

void on_confined() {
  const char* named = std::getenv("SSL_CERT_FILE");
  const std::string trusted = named != nullptr ? named : "";
  const std::string folder = trusted.substr(0, trusted.rfind('/'));
  say("create a file", opened(folder + "/made.txt", O_WRONLY | O_CREAT | O_EXCL));
  say("write a file", opened(folder + "/other.txt", O_WRONLY));
  say("read a file", opened(folder + "/other.txt", O_RDONLY));
  say("read the certificates", opened(trusted, O_RDONLY));
  say("read /etc/hosts", opened("/etc/hosts", O_RDONLY));
  char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
  say("start /bin/true", execve("/bin/true", argv, environ));
  const pid_t child = fork();
  if (child == 0) _exit(0);
  if (child > 0) waitpid(child, nullptr, 0);
  say("fork", child);
  std::exit(0);
}

}  // namespace adapter
