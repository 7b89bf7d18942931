// The process confined once it has read its configuration: from the first request on it reads
// only what name resolution, the C library, the TLS library and its certificates need, writes
// nothing but the descriptors it already holds, and starts no program or process.
#pragma once

#include <string>
#include <vector>

namespace adapter {

// Sets no_new_privs, then as much as the kernel offers of Landlock (files: read only beneath the
// system's folders and `readable`, an empty entry naming nothing) and of a seccomp filter (no
// program started, no process forked, no debugging or kernel administration). What the kernel or
// a container does not allow is left out without a word: the run goes on as before.
void confine(const std::vector<std::string>& readable);

// Called by confine once it is done. The program does nothing there; a test build tries what the
// rules forbid.
void on_confined();

}  // namespace adapter
