// What the test builds add to confinement, in place of the program's nothing
// (src/adapter/additions.cpp). Linked into every program of a sanitizer's build, and into the
// confinement tries of every build.
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "adapter/confinement.hpp"

// AddressSanitizer's build, as GCC and clang each tell it.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif

namespace adapter {

Additions confinement_additions() {
  Additions more;
#if defined(ADDRESS_SANITIZER)
  // The sanitizers' own calls, seen with the filter logging instead of trapping (a trap in the
  // tracer below, whose signals are blocked, would end it at once, and leave the process waiting).
  // LeakSanitizer's check at exit stops the threads from a tracer task it clones with exactly
  // these flags (sharing memory, not a thread), which attaches to each thread with ptrace, lists
  // them in /proc and waits for them; a report names functions from the binary itself, on
  // standard error.
  more.readable.push_back("/proc");
  char self[PATH_MAX];
  if (realpath("/proc/self/exe", self) != nullptr) more.readable.push_back(self);
  constexpr std::uint64_t tracer = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED;
  more.calls = {
      {SCMP_SYS(clone), low_bits(0, tracer)},
      {SCMP_SYS(ptrace)},
      {SCMP_SYS(wait4)},
      {SCMP_SYS(prctl)},
      {SCMP_SYS(sigaltstack)},
      {SCMP_SYS(sched_yield)},
      {SCMP_SYS(gettid)},
      {SCMP_SYS(getppid)},
      {SCMP_SYS(open)},
      {SCMP_SYS(getdents)},
      {SCMP_SYS(sched_getaffinity)},
      // Whether memory can be read, asked through a pipe (UndefinedBehaviorSanitizer's check of
      // a virtual call); whether standard error is a terminal, for a report's colours.
      {SCMP_SYS(pipe2)},
      {SCMP_SYS(ioctl), low_bits(1, TCGETS)},
  };
#endif
#if defined(ADAPTER_FEED_TRIES)
  // The tries say which user they run as.
  more.calls.push_back({SCMP_SYS(getuid)});
  // A start-up where a rule cannot be added: libseccomp refuses a test of a seventh argument.
  if (std::getenv("ADAPTER_FEED_TRIES_REFUSED_RULE") != nullptr) {
    more.calls.push_back({SCMP_SYS(getpid), low_bits(6, 0)});
  }
#endif
#if defined(ADAPTER_FEED_TRIES_LANDLOCK_ABI)
  // The Landlock of Debian 12's own kernel.
  more.landlock_abi = ADAPTER_FEED_TRIES_LANDLOCK_ABI;
#endif
  return more;
}

}  // namespace adapter
