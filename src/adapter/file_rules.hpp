// Landlock: files the process may read from here on, nothing anywhere it may write, no TCP port it
// may bind, no signal or abstract Unix socket beyond itself.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace adapter {

// Refuses the process, through the highest Landlock ABI the kernel offers (no higher than
// `highest_abi` when that is above 0), everything that ABI lets a ruleset handle: every right on
// files, a newer one the kernel reports included, except reading the files and folders of
// `readable` (a folder: all beneath it; a path that cannot be opened is skipped); from ABI 4,
// binding a TCP port (connecting stays free); from ABI 6, signals to other processes and abstract
// Unix sockets. A right or scope the kernel refuses is left out alone. Descriptors already open
// keep what they had. Without Landlock (ENOSYS, EOPNOTSUPP), nothing changes; any other failure
// is told, as the reason confinement cannot be set up.
std::expected<void, std::string> restrict_files(const std::vector<std::string>& readable,
                                                long highest_abi);

}  // namespace adapter
