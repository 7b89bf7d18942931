// seccomp: the system calls the confined process may make, an allow-list; any other call is
// refused, and named on standard error the first time.
#pragma once

#include <seccomp.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace adapter {

// One test of a call's argument: its bits under `mask` are `value`.
struct ArgumentTest {
  unsigned argument = 0;  // 0 to 5
  std::uint64_t mask = 0;
  std::uint64_t value = 0;
};

// The test of an argument the kernel reads as 32 bits (an int, a request, a flag word): only
// those are compared, so that bits above them can hide nothing.
constexpr ArgumentTest low_bits(unsigned argument, std::uint64_t value) {
  return {argument, 0xffffffffu, value};
}

// The bits of `mask` in the argument are `value`.
constexpr ArgumentTest bits(unsigned argument, std::uint64_t mask, std::uint64_t value) {
  return {argument, mask, value};
}

// A call allowed, or one form of it: every test given must hold (a call of several forms has a
// rule for each).
struct CallRule {
  int call = 0;  // SCMP_SYS(name); a call this machine does not have (a negative number) is skipped
  int tests = 0;
  ArgumentTest test[3] = {};

  template <class... Tests>
  constexpr CallRule(int call_number, Tests... given)
      : call(call_number), tests(sizeof...(given)), test{given...} {}
};

// Loads libseccomp and, through it, a filter on the process and every thread it starts later
// that allows the calls of the program's table (call_filter.cpp) and those of `more`, refuses a
// few forms the libraries are known to try and do without, silently, and traps any other call:
// a handler of SIGSYS answers it with EPERM and, the first time for each call, writes
// "adapter-feed: confinement refused the system call {name}" on standard error; the run goes on.
// Where the kernel has no seccomp, nothing changes. Any other failure (libseccomp missing, a rule
// it refuses, the load) is told, as the reason confinement cannot be set up.
std::expected<void, std::string> filter_calls(std::span<const CallRule> more);

}  // namespace adapter
