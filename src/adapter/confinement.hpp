// The process confined once it has read its configuration: from the first request on it is not
// root, reads only what name resolution, the C library, the TLS library and its certificates
// need, writes nothing but the descriptors it already holds, and makes only the system calls of
// its table (src/adapter/call_filter.cpp), none of them reaching beyond the process.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "adapter/call_filter.hpp"

namespace adapter {

// Sets no_new_privs, gives up root (identity.hpp), then confines with as much as the kernel
// offers of Landlock (file_rules.hpp: files read only beneath the system's folders and
// `readable`, an empty entry naming nothing; no TCP port bound; no signal or abstract Unix socket
// beyond the process) and of a seccomp filter (call_filter.hpp). What the kernel lacks, or a
// container refuses of giving up root, is left out without a word: the run goes on as before.
// Any other failure gives "confinement cannot be set up: {reason}", for the run to end with.
std::expected<void, std::string> confine(const std::vector<std::string>& readable);

// What a test build adds to confinement. The program's own (additions.cpp) adds nothing: the
// rules that ship are the ones the suite runs.
struct Additions {
  std::vector<std::string> readable;  // beside the system's folders and those named
  std::vector<CallRule> calls;        // allowed beside the program's table
  long landlock_abi = 0;              // the highest Landlock ABI used, or 0 for the kernel's
};
Additions confinement_additions();

// Called by confine once it is done. The program does nothing there; a test build tries what the
// rules forbid.
void on_confined();

}  // namespace adapter
