/*
 * Trades root for an unprivileged user, in an order that matters: supplementary groups and group
 * go first, because setting them takes the privilege that the change of user gives away. The ids
 * are then read back rather than trusted to the return values.
 */
#include "adapter/identity.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace adapter {
namespace {

constexpr uid_t nobody_fallback = 65534;

std::string error_text(int error) {
  return std::strerror(error);
}

// What a container or a user namespace answers when it does not let the process change.
bool refused(int error) {
  return error == EPERM || error == EINVAL;
}

}  // namespace

std::expected<void, std::string> give_up_root() {
  if (getuid() != 0 && geteuid() != 0) return {};
  uid_t uid = nobody_fallback;
  gid_t gid = nobody_fallback;
  // A missing entry and a failed lookup both give null and leave 65534 for both ids.
  if (const passwd* nobody = getpwnam("nobody"); nobody != nullptr) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  if (setgroups(0, nullptr) != 0) {
    if (refused(errno)) return {};
    return std::unexpected("the supplementary groups could not be dropped: " + error_text(errno));
  }
  // A refusal here returns success with the supplementary groups already dropped.
  if (setgid(gid) != 0) {
    if (refused(errno)) return {};
    return std::unexpected("the group could not become " + std::to_string(gid) + ": " +
                           error_text(errno));
  }
  // Even EPERM is an error from here on, since the group has already changed.
  if (setuid(uid) != 0) {
    return std::unexpected("the group became " + std::to_string(gid) +
                           " but the user stayed root: " + error_text(errno));
  }
  uid_t real, effective, saved;
  gid_t real_group, effective_group, saved_group;
  if (getresuid(&real, &effective, &saved) != 0 ||
      getresgid(&real_group, &effective_group, &saved_group) != 0 || real != uid ||
      effective != uid || saved != uid || real_group != gid || effective_group != gid ||
      saved_group != gid) {
    return std::unexpected("the user and group did not all become " + std::to_string(uid) +
                           " and " + std::to_string(gid));
  }
  // This must fail: success would mean the process still holds the privilege to change user.
  if (setuid(0) == 0) return std::unexpected(std::string("root could be taken back"));
  return {};
}

}  // namespace adapter
