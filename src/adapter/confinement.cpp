#include "adapter/confinement.hpp"

#include <limits.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "adapter/call_filter.hpp"
#include "adapter/file_rules.hpp"
#include "adapter/identity.hpp"

namespace adapter {
namespace {

// What name resolution (its modules loaded on first use), the C library, libcurl, OpenSSL and its
// configuration read, and the certificates named.
std::vector<std::string> readable_paths(const std::vector<std::string>& named,
                                        const std::vector<std::string>& added) {
  std::vector<std::string> paths = {"/etc", "/usr", "/lib", "/lib64", "/dev/urandom", "/dev/null",
                                    // Where the resolver's configuration lives on systems whose
                                    // managers replace it: each may hand over to another.
                                    "/run/systemd/resolve", "/run/NetworkManager",
                                    "/run/resolvconf"};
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
  paths.insert(paths.end(), added.begin(), added.end());
  return paths;
}

std::expected<void, std::string> confine_process(const std::vector<std::string>& readable) {
  // Landlock and an unprivileged seccomp filter both need it; it also keeps any set-user-ID
  // program from gaining rights.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return std::unexpected("no_new_privs could not be set: " + std::string(std::strerror(errno)));
  }
  if (auto user = give_up_root(); !user) return user;
  const Additions added = confinement_additions();
  if (auto files = restrict_files(readable_paths(readable, added.readable), added.landlock_abi);
      !files) {
    return files;
  }
  return filter_calls(added.calls);
}

}  // namespace

std::expected<void, std::string> confine(const std::vector<std::string>& readable) {
  if (auto confined = confine_process(readable); !confined) {
    return std::unexpected("confinement cannot be set up: " + confined.error());
  }
  on_confined();
  return {};
}

}  // namespace adapter
