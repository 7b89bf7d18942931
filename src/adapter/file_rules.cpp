#include "adapter/file_rules.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// Rights of ABIs newer than the kernel headers of Debian 12, which stop at ABI 2.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

namespace adapter {
namespace {

// Every right on files the ABI knows: a handled right is refused wherever no rule grants it.
std::uint64_t handled_rights(long abi) {
  // ABI 1: executing, writing, reading, reading folders, removing and making each kind of file.
  std::uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
  // Linking or renaming into another folder; ABI 1 refuses it always.
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  if (abi >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  return rights;
}

void allow_reading(int ruleset, const std::string& path) {
  if (path.empty()) return;
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct stat about;
  if (fstat(fd, &about) == 0) {
    landlock_path_beneath_attr rule{};
    // A folder's right to be listed is refused on a file.
    rule.allowed_access =
        LANDLOCK_ACCESS_FS_READ_FILE | (S_ISDIR(about.st_mode) ? LANDLOCK_ACCESS_FS_READ_DIR : 0);
    rule.parent_fd = fd;
    syscall(__NR_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  }
  close(fd);
}

}  // namespace

void restrict_files(const std::vector<std::string>& readable) {
  const long abi =
      syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return;
  // Network and scopes stay unhandled: connections and signals are the run's own business.
  landlock_ruleset_attr attributes{};
  attributes.handled_access_fs = handled_rights(abi);
  const long ruleset = syscall(__NR_landlock_create_ruleset, &attributes, sizeof attributes, 0);
  if (ruleset < 0) return;
  for (const std::string& path : readable)
    allow_reading(static_cast<int>(ruleset), path);
  syscall(__NR_landlock_restrict_self, ruleset, 0);
  close(static_cast<int>(ruleset));
}

}  // namespace adapter
