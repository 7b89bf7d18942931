#include "adapter/confinement.hpp"

#include <limits.h>
#include <sys/prctl.h>

#include <cstdlib>

#include "adapter/call_filter.hpp"
#include "adapter/file_rules.hpp"

namespace adapter {
namespace {

// What name resolution (its modules loaded on first use), the C library, libcurl, OpenSSL and its
// configuration read, and the certificates named.
std::vector<std::string> readable_paths(const std::vector<std::string>& named) {
  std::vector<std::string> paths = {"/etc", "/usr", "/lib", "/lib64", "/dev/urandom", "/dev/null"};
  // The resolver's files are often links out of /etc (into /run), and are replaced whole when
  // they change: the folders that hold them stay readable, not the files of today.
  for (const char* file : {"/etc/resolv.conf", "/etc/hosts"}) {
    char real[PATH_MAX];
    if (realpath(file, real) == nullptr) continue;
    const std::string path = real;
    const std::size_t slash = path.rfind('/');
    paths.push_back(slash > 0 ? path.substr(0, slash) : path);
  }
  paths.insert(paths.end(), named.begin(), named.end());
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer's check at exit reads the threads and maps of the process in /proc
  // (call_filter.cpp leaves it its tracer), and a report names functions from the binary itself.
  // Reports go to standard error: a file of ASAN_OPTIONS=log_path could not be made.
  paths.push_back("/proc");
  char self[PATH_MAX];
  if (realpath("/proc/self/exe", self) != nullptr) paths.push_back(self);
#endif
  return paths;
}

}  // namespace

void confine(const std::vector<std::string>& readable) {
  // Landlock and an unprivileged seccomp filter both need it; it also keeps any set-user-ID
  // program from gaining rights.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  restrict_files(readable_paths(readable));
  filter_calls();
  on_confined();
}

}  // namespace adapter
