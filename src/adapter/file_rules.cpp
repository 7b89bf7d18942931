#include "adapter/file_rules.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

// What Landlock brought after ABI 2, where the kernel headers of Debian 12 stop.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#endif
#ifndef LANDLOCK_SCOPE_SIGNAL
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
#endif

namespace adapter {
namespace {

// The attributes of a ruleset as ABI 6 has them (the headers of Debian 12 know only the first).
// A kernel is given only the fields its ABI knows.
struct Handled {
  std::uint64_t fs = 0;      // rights on files (ABI 1)
  std::uint64_t net = 0;     // rights on TCP ports (ABI 4)
  std::uint64_t scoped = 0;  // what may not reach beyond the process's domain (ABI 6)
};

std::size_t size_for(long abi) {
  if (abi >= 6) return sizeof(Handled);
  if (abi >= 4) return offsetof(Handled, scoped);
  return offsetof(Handled, net);
}

// ABI 1's rights: executing, writing, reading, reading folders, removing and making each kind of
// file.
constexpr std::uint64_t first_rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;

// What each later ABI brought, the newest last.
struct Later {
  long abi;
  std::uint64_t Handled::*field;
  std::uint64_t bit;
};
constexpr Later later[] = {
    // Linking or renaming into another folder (refused always under ABI 1).
    {2, &Handled::fs, LANDLOCK_ACCESS_FS_REFER},
    {3, &Handled::fs, LANDLOCK_ACCESS_FS_TRUNCATE},
    // No TCP port granted: binding one is refused; connecting is not handled, so stays free.
    {4, &Handled::net, LANDLOCK_ACCESS_NET_BIND_TCP},
    {5, &Handled::fs, LANDLOCK_ACCESS_FS_IOCTL_DEV},
    {6, &Handled::scoped, LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET},
    {6, &Handled::scoped, LANDLOCK_SCOPE_SIGNAL},
};
constexpr long newest_known = 6;

long create_ruleset(const Handled& handled, long abi) {
  return syscall(__NR_landlock_create_ruleset, &handled, size_for(abi), 0);
}

// Whether the kernel takes a ruleset handling these.
bool takes(const Handled& handled, long abi) {
  const long ruleset = create_ruleset(handled, abi);
  if (ruleset < 0) return false;
  close(static_cast<int>(ruleset));
  return true;
}

Handled handled_at(long abi) {
  Handled handled{.fs = first_rights};
  for (const Later& right : later) {
    if (abi >= right.abi) handled.*right.field |= right.bit;
  }
  // Rights on files newer than this program, each the next bit: refused too.
  if (abi > newest_known) {
    for (std::uint64_t bit = LANDLOCK_ACCESS_FS_IOCTL_DEV << 1; bit != 0; bit <<= 1) {
      if (!takes(Handled{.fs = bit}, abi)) break;
      handled.fs |= bit;
    }
  }
  return handled;
}

// A ruleset handling what the ABI knows; what the kernel refuses of it is left out, one at a time.
std::expected<long, std::string> make_ruleset(long abi) {
  Handled handled = handled_at(abi);
  long ruleset = create_ruleset(handled, abi);
  if (ruleset < 0 && errno == EINVAL) {
    for (const Later& right : later) {
      if (abi < right.abi) continue;
      Handled alone{.fs = first_rights};
      alone.*right.field |= right.bit;
      if (!takes(alone, abi)) handled.*right.field &= ~right.bit;
    }
    ruleset = create_ruleset(handled, abi);
  }
  if (ruleset < 0) {
    return std::unexpected("Landlock refused a ruleset: " + std::string(std::strerror(errno)));
  }
  return ruleset;
}

std::expected<void, std::string> allow_reading(int ruleset, const std::string& path) {
  if (path.empty()) return {};
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat about;
  std::expected<void, std::string> added;
  if (fstat(fd, &about) == 0) {
    landlock_path_beneath_attr rule{};
    // A folder's right to be listed is refused on a file.
    rule.allowed_access =
        LANDLOCK_ACCESS_FS_READ_FILE | (S_ISDIR(about.st_mode) ? LANDLOCK_ACCESS_FS_READ_DIR : 0);
    rule.parent_fd = fd;
    if (syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0) {
      added =
          std::unexpected("Landlock refused the rule for " + path + ": " + std::strerror(errno));
    }
  }
  close(fd);
  return added;
}

}  // namespace

std::expected<void, std::string> restrict_files(const std::vector<std::string>& readable,
                                                long highest_abi) {
  long abi = syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 0) {
    // Not built into the kernel, or not enabled at boot: the part the kernel lacks.
    if (errno == ENOSYS || errno == EOPNOTSUPP) return {};
    return std::unexpected("Landlock's ABI could not be read: " +
                           std::string(std::strerror(errno)));
  }
  if (highest_abi > 0 && abi > highest_abi) abi = highest_abi;
  auto ruleset = make_ruleset(abi);
  if (!ruleset) return std::unexpected(ruleset.error());
  const int fd = static_cast<int>(*ruleset);
  std::expected<void, std::string> done;
  for (const std::string& path : readable) {
    done = allow_reading(fd, path);
    if (!done) break;
  }
  if (done && syscall(__NR_landlock_restrict_self, fd, 0) != 0) {
    done = std::unexpected("Landlock could not restrict the process: " +
                           std::string(std::strerror(errno)));
  }
  close(fd);
  return done;
}

}  // namespace adapter
