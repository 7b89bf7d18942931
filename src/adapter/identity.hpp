// The user the running adapter is: never root once it reads what strangers send.
#pragma once

#include <expected>
#include <string>

namespace adapter {

// When the process runs as root (real or effective user 0), becomes `nobody`: the user and group
// of that name in the password database, else 65534. Drops the supplementary groups, then sets
// the group, then the user, each checked, and checks that root cannot be taken back. Where the
// kernel or a container refuses the change before the group has changed (no CAP_SETGID, an id
// its user namespace does not map), the process stays root without a word: the other layers
// still hold. A change that half succeeds (the group changed, not the user), or that root could
// undo, is told, as the reason confinement cannot be set up. Another user is left as it is.
std::expected<void, std::string> give_up_root();

}  // namespace adapter
