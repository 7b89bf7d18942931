#include "adapter/call_filter.hpp"

#include <sched.h>
#include <seccomp.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

#include "load/library.hpp"

namespace adapter {
namespace {

// libseccomp, loaded when a run is confined rather than linked: the handshake and every start
// before the first pass need none of it. Each function the filter is made with, once.
// clang-format off
#define SECCOMP_FUNCTIONS(function, ...)        \
  function(seccomp_init, __VA_ARGS__)           \
  function(seccomp_rule_add_array, __VA_ARGS__) \
  function(seccomp_load, __VA_ARGS__)           \
  function(seccomp_release, __VA_ARGS__)
// clang-format on

struct Seccomp {
  SECCOMP_FUNCTIONS(LOAD_FIELD)
  void* library = nullptr;
};

// None when libseccomp or one of its functions is missing: the run then goes unfiltered.
std::optional<Seccomp> load_seccomp() {
  auto table = load::table<Seccomp>("libseccomp.so.2", [](Seccomp& table, auto& missing) {
    SECCOMP_FUNCTIONS(LOAD_FIND, table, missing)
  });
  if (!table) return std::nullopt;
  return *table;
}

// Under AddressSanitizer, LeakSanitizer's check at exit stops the threads from a tracer task: it
// clones one with exactly these flags (sharing memory, not a thread), which attaches to each
// thread with ptrace and reads /proc (confinement.cpp keeps /proc readable then).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool leak_checked = true;
#else
constexpr bool leak_checked = false;
#endif
constexpr std::uint64_t tracer_flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED;

// What the program never does: start a program or a process, reach into another's memory, mount,
// change namespaces or root, or load programs or modules into the kernel.
constexpr int refused[] = {
    SCMP_SYS(execve),
    SCMP_SYS(execveat),
    SCMP_SYS(fork),
    SCMP_SYS(vfork),
    SCMP_SYS(process_vm_readv),
    SCMP_SYS(process_vm_writev),
    SCMP_SYS(mount),
    SCMP_SYS(umount2),
    SCMP_SYS(bpf),
    SCMP_SYS(perf_event_open),
    SCMP_SYS(kexec_load),
    SCMP_SYS(init_module),
    SCMP_SYS(finit_module),
    SCMP_SYS(delete_module),
    SCMP_SYS(pivot_root),
    SCMP_SYS(chroot),
    SCMP_SYS(setns),
    SCMP_SYS(unshare),
};

bool add_rules(const Seccomp& lib, scmp_filter_ctx filter) {
  auto refuse = [&](int call, int error, const scmp_arg_cmp* test = nullptr) {
    return lib.seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(error), call, test ? 1 : 0, test) == 0;
  };
  for (int call : refused) {
    if (!refuse(call, EPERM)) return false;
  }
  if (!leak_checked && !refuse(SCMP_SYS(ptrace), EPERM)) return false;
  // clone3 hides its flags in memory the filter cannot read: refused as absent, it sends the C
  // library back to clone, whose flags it can.
  if (!refuse(SCMP_SYS(clone3), ENOSYS)) return false;
  // clone with CLONE_THREAD starts a thread (the resolver's); without it, a process.
  if (!leak_checked) {
    const scmp_arg_cmp process{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
    return refuse(SCMP_SYS(clone), EPERM, &process);
  }
  // One comparison of an argument per rule: a clone without CLONE_THREAD is refused by the rule
  // of any flag in which it differs from the tracer's. The kernel reads 32 bits of them.
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint64_t flag = std::uint64_t{1} << bit;
    if (flag == CLONE_THREAD) continue;
    const scmp_arg_cmp differs{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD | flag,
                               (tracer_flags & flag) ^ flag};
    if (!refuse(SCMP_SYS(clone), EPERM, &differs)) return false;
  }
  return true;
}

}  // namespace

void filter_calls() {
  const std::optional<Seccomp> lib = load_seccomp();
  if (!lib) return;
  // The native ABI only: libseccomp's filter kills a call made through another (i386, x32), so
  // none of these rules can be gone round that way.
  scmp_filter_ctx filter = lib->seccomp_init(SCMP_ACT_ALLOW);
  if (filter != nullptr) {
    if (add_rules(*lib, filter)) lib->seccomp_load(filter);
    lib->seccomp_release(filter);
  }
  // The filter is the kernel's now.
  load::close(lib->library);
}

}  // namespace adapter
