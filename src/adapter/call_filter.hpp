// seccomp: the system calls a confined process never makes, refused.
#pragma once

namespace adapter {

// Refuses the process (it and every thread it starts later) the calls that start a program or a
// process, debug another, or administer the kernel, through libseccomp, loaded only here. Without
// libseccomp, without seccomp in the kernel, or where it is refused, nothing changes.
void filter_calls();

}  // namespace adapter
