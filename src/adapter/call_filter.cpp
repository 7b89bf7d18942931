#include "adapter/call_filter.hpp"

#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "load/library.hpp"

namespace adapter {
namespace {

// libseccomp, loaded when a run is confined rather than linked: the handshake and every start
// before the first pass need none of it. Each function the filter is made with, once.
// clang-format off
#define SECCOMP_FUNCTIONS(function, ...)                  \
  function(seccomp_init, __VA_ARGS__)                     \
  function(seccomp_attr_set, __VA_ARGS__)                 \
  function(seccomp_rule_add_array, __VA_ARGS__)           \
  function(seccomp_load, __VA_ARGS__)                     \
  function(seccomp_release, __VA_ARGS__)                  \
  function(seccomp_syscall_resolve_num_arch, __VA_ARGS__)
// clang-format on

struct Seccomp {
  SECCOMP_FUNCTIONS(LOAD_FIELD)
  void* library = nullptr;
};

// The forms of arguments the table tests.
constexpr ArgumentTest not_executable(unsigned argument) {
  return bits(argument, PROT_EXEC, 0);
}
// Executable and not writable at once.
constexpr ArgumentTest executable_only(unsigned argument) {
  return bits(argument, PROT_EXEC | PROT_WRITE, PROT_EXEC);
}
constexpr ArgumentTest from_a_file(unsigned argument) {
  return bits(argument, MAP_ANONYMOUS, 0);
}
// A socket's type without SOCK_NONBLOCK and SOCK_CLOEXEC.
constexpr ArgumentTest socket_type(int type) {
  return bits(1, 0xf, static_cast<std::uint64_t>(type));
}
// What would start a thread in a namespace of its own: nothing the C library asks.
constexpr std::uint64_t new_namespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                         CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

// Every call the running adapter makes (the Release binary, seen with `strace -f` over HTTP and
// HTTPS with a CA file and folder, names from /etc/hosts and from a resolver over UDP and TCP, a
// proxy, IPv6, page fetches, the poll sleep, and both ways a run ends: the done record and the
// host closing its end), each form that reaches beyond the process left out. A C library or
// libcurl of another release that needs one more is told by the line of on_refused: add its rule
// here, in the group it belongs to. `pid` is the process's own.
std::vector<CallRule> allowed_calls(pid_t pid) {
  const auto self = static_cast<std::uint64_t>(pid);
  return {
      // Memory: heap, maps, thread stacks; executable only as the loader maps a file, never later.
      {SCMP_SYS(brk)},
      {SCMP_SYS(mmap), not_executable(2)},
      {SCMP_SYS(mmap), executable_only(2), from_a_file(3)},
      {SCMP_SYS(mprotect), not_executable(2)},
      {SCMP_SYS(munmap)},
      {SCMP_SYS(mremap)},
      {SCMP_SYS(madvise)},
      // Files, as far as Landlock lets them be read; the certificate folder searched again.
      {SCMP_SYS(openat)},
      {SCMP_SYS(read)},
      {SCMP_SYS(pread64)},
      {SCMP_SYS(lseek)},
      {SCMP_SYS(newfstatat)},
      {SCMP_SYS(access)},
      {SCMP_SYS(close)},
      // Records and messages on the descriptors open from the start; requests on sockets.
      {SCMP_SYS(write)},
      {SCMP_SYS(writev)},
      // A descriptor's own flags (libcurl's non-blocking sockets); no F_SETOWN, no lease.
      {SCMP_SYS(fcntl), low_bits(1, F_GETFL)},
      {SCMP_SYS(fcntl), low_bits(1, F_SETFL)},
      {SCMP_SYS(fcntl), low_bits(1, F_GETFD)},
      {SCMP_SYS(fcntl), low_bits(1, F_SETFD)},
      // The bytes waiting on the resolver's socket; no other request (TIOCSTI among them).
      {SCMP_SYS(ioctl), low_bits(1, FIONREAD)},
      // TCP and UDP over IPv4 and IPv6, never raw; the route netlink that lists local addresses.
      {SCMP_SYS(socket), low_bits(0, AF_INET), socket_type(SOCK_STREAM), low_bits(2, 0)},
      {SCMP_SYS(socket), low_bits(0, AF_INET), socket_type(SOCK_STREAM), low_bits(2, IPPROTO_TCP)},
      {SCMP_SYS(socket), low_bits(0, AF_INET), socket_type(SOCK_DGRAM), low_bits(2, 0)},
      {SCMP_SYS(socket), low_bits(0, AF_INET), socket_type(SOCK_DGRAM), low_bits(2, IPPROTO_UDP)},
      {SCMP_SYS(socket), low_bits(0, AF_INET6), socket_type(SOCK_STREAM), low_bits(2, 0)},
      {SCMP_SYS(socket), low_bits(0, AF_INET6), socket_type(SOCK_STREAM), low_bits(2, IPPROTO_TCP)},
      {SCMP_SYS(socket), low_bits(0, AF_INET6), socket_type(SOCK_DGRAM), low_bits(2, 0)},
      {SCMP_SYS(socket), low_bits(0, AF_INET6), socket_type(SOCK_DGRAM), low_bits(2, IPPROTO_UDP)},
      {SCMP_SYS(socket), low_bits(0, AF_NETLINK), socket_type(SOCK_RAW),
       low_bits(2, NETLINK_ROUTE)},
      {SCMP_SYS(socket), low_bits(0, AF_NETLINK), socket_type(SOCK_DGRAM),
       low_bits(2, NETLINK_ROUTE)},
      // libcurl's wake-up pair: a connected stream pair, which cannot be pointed elsewhere.
      {SCMP_SYS(socketpair), low_bits(0, AF_UNIX), socket_type(SOCK_STREAM)},
      // Connections and their traffic; bind for the netlink socket (no listen, no accept).
      {SCMP_SYS(connect)},
      {SCMP_SYS(bind)},
      {SCMP_SYS(getsockname)},
      {SCMP_SYS(getpeername)},
      {SCMP_SYS(getsockopt)},
      {SCMP_SYS(setsockopt)},
      {SCMP_SYS(sendto)},
      {SCMP_SYS(sendmmsg)},
      {SCMP_SYS(recvfrom)},
      {SCMP_SYS(recvmsg)},
      // Waiting: on sockets, the host's reader, threads, between passes; resumed after a stop.
      {SCMP_SYS(poll)},
      {SCMP_SYS(ppoll)},
      {SCMP_SYS(clock_nanosleep)},
      {SCMP_SYS(nanosleep)},
      {SCMP_SYS(futex)},
      {SCMP_SYS(restart_syscall)},
      // The clock, where the vDSO falls back to the kernel.
      {SCMP_SYS(clock_gettime)},
      {SCMP_SYS(gettimeofday)},
      // Threads, in which libcurl resolves names: never a process, nor a namespace of its own.
      {SCMP_SYS(clone), bits(0, CLONE_THREAD | new_namespaces, CLONE_THREAD)},
      {SCMP_SYS(set_robust_list)},
      {SCMP_SYS(rseq)},
      {SCMP_SYS(exit)},
      // Signals: ignored around a transfer, masked by a new thread, handled; sent only to itself.
      {SCMP_SYS(rt_sigaction)},
      {SCMP_SYS(rt_sigprocmask)},
      {SCMP_SYS(rt_sigreturn)},
      {SCMP_SYS(kill), low_bits(0, self)},
      {SCMP_SYS(tgkill), low_bits(0, self)},
      {SCMP_SYS(tkill), low_bits(0, self)},
      // The process's own facts: random bytes for TLS, its id, the machine's name, its limits.
      {SCMP_SYS(getrandom)},
      {SCMP_SYS(getpid)},
      {SCMP_SYS(uname)},
      {SCMP_SYS(prlimit64), low_bits(0, 0)},
      {SCMP_SYS(prlimit64), low_bits(0, self)},
      {SCMP_SYS(exit_group)},
  };
}

// Forms refused without a word, with the error the library meets and handles: the C library's
// probe of nscd at its first lookup opens a Unix socket and falls back when refused (no Unix
// socket at all: service managers and message buses listen on them); clone3, refused as absent,
// sends it back to clone, whose flags the filter reads.
struct QuietRefusal {
  CallRule rule;
  int error;
};
constexpr QuietRefusal quiet_refusals[] = {
    {{SCMP_SYS(socket), low_bits(0, AF_UNIX)}, EPERM},
    {{SCMP_SYS(clone3)}, ENOSYS},
};

// On the machines whose SIGSYS handler can set the result of the call it answers, any other call
// traps; elsewhere it fails with EPERM at once, without a word.
#if defined(__x86_64__) || defined(__aarch64__)
constexpr bool answers_traps = true;
#else
constexpr bool answers_traps = false;
#endif

// The names of the machine's calls, from its kernel headers when the program was built
// (CMakeLists.txt writes the list): ready before any call can be refused.
struct CallName {
  int number;
  const char* name;
};
constexpr CallName call_names[] = {
#include "adapter/call_names.inc"
};

// Whether the refusal of each call has been told, by call number (the last slot for any above).
constexpr int told_slots = 1024;
unsigned char told[told_slots];

constexpr char refused_line[] = "adapter-feed: confinement refused the system call ";

// Copies `text` to `out`, up to `end`; where it ended.
char* put(char* out, const char* end, const char* text) {
  while (*text != '\0' && out < end)
    *out++ = *text++;
  return out;
}

// Answers a trapped call with -EPERM, and writes its line the first time. Only what is
// async-signal-safe: the names and slots are ready, the line is put together on the stack and
// written in one write.
void on_refused(int, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  auto* machine = static_cast<ucontext_t*>(context);
#if defined(__x86_64__)
  machine->uc_mcontext.gregs[REG_RAX] = -EPERM;
#elif defined(__aarch64__)
  machine->uc_mcontext.regs[0] = static_cast<unsigned long long>(-EPERM);
#endif
  const int call = info->si_syscall;
  const int slot = call >= 0 && call < told_slots ? call : told_slots - 1;
  if (__atomic_exchange_n(&told[slot], 1, __ATOMIC_RELAXED) == 0) {
    char line[160];
    char* const end = line + sizeof line - 1;
    char* out = put(line, end, refused_line);
    const char* name = nullptr;
    for (const CallName& known : call_names) {
      if (known.number == call) name = known.name;
    }
    if (name != nullptr) {
      out = put(out, end, name);
    } else {
      out = put(out, end, "numbered ");
      char digits[12];
      int count = 0;
      unsigned value = static_cast<unsigned>(call);
      do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0 && count < 12);
      while (count > 0 && out < end)
        *out++ = digits[--count];
    }
    *out++ = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, out - line);
  }
  errno = saved_errno;
}

// Where the kernel was built without seccomp: the part it lacks, left out without a word.
bool kernel_has_seccomp() {
  return prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0 || errno != EINVAL;
}

std::string error_text(int error) {
  return std::strerror(error);
}

class Filter {
 public:
  explicit Filter(const Seccomp& lib) : lib_(lib) {}
  ~Filter() {
    if (filter_ != nullptr) lib_.seccomp_release(filter_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  std::expected<void, std::string> start() {
    filter_ = lib_.seccomp_init(answers_traps ? SCMP_ACT_TRAP : SCMP_ACT_ERRNO(EPERM));
    if (filter_ == nullptr) return std::unexpected(std::string("libseccomp made no filter"));
    // The kernel's own error from a load, not libseccomp's ECANCELED (libseccomp 2.5 on).
    lib_.seccomp_attr_set(filter_, SCMP_FLTATR_API_SYSRAWRC, 1);
    // The calls in a tree by number rather than in a row: the kernel takes the filter and checks
    // each call against it faster (libseccomp 2.5 on; an older one keeps the row).
    lib_.seccomp_attr_set(filter_, SCMP_FLTATR_CTL_OPTIMIZE, 2);
    return {};
  }

  std::expected<void, std::string> add(const CallRule& rule, std::uint32_t action) {
    if (rule.call < 0) return {};
    scmp_arg_cmp tests[3];
    for (int i = 0; i < rule.tests; ++i) {
      tests[i] = {rule.test[i].argument, SCMP_CMP_MASKED_EQ, rule.test[i].mask, rule.test[i].value};
    }
    const int added = lib_.seccomp_rule_add_array(filter_, action, rule.call,
                                                  static_cast<unsigned>(rule.tests), tests);
    if (added == 0) return {};
    return std::unexpected("libseccomp refused the rule for " + name_of(rule.call) + ": " +
                           error_text(-added));
  }

  std::expected<void, std::string> load() {
    const int loaded = lib_.seccomp_load(filter_);
    if (loaded == 0) return {};
    return std::unexpected("the kernel refused the system call filter: " + error_text(-loaded));
  }

 private:
  std::string name_of(int call) const {
    char* name = lib_.seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
    std::string named = name != nullptr ? name : "call " + std::to_string(call);
    std::free(name);
    return named;
  }

  const Seccomp& lib_;
  scmp_filter_ctx filter_ = nullptr;
};

std::expected<void, std::string> build_and_load(const Seccomp& lib,
                                                std::span<const CallRule> more) {
  Filter filter(lib);
  if (auto started = filter.start(); !started) return started;
  for (const CallRule& rule : allowed_calls(getpid())) {
    if (auto added = filter.add(rule, SCMP_ACT_ALLOW); !added) return added;
  }
  for (const CallRule& rule : more) {
    if (auto added = filter.add(rule, SCMP_ACT_ALLOW); !added) return added;
  }
  for (const QuietRefusal& refusal : quiet_refusals) {
    if (auto added = filter.add(refusal.rule, SCMP_ACT_ERRNO(refusal.error)); !added) return added;
  }
  if (answers_traps) {
    struct sigaction answer {};
    answer.sa_sigaction = on_refused;
    answer.sa_flags = SA_SIGINFO;
    sigemptyset(&answer.sa_mask);
    if (sigaction(SIGSYS, &answer, nullptr) != 0) {
      return std::unexpected("the handler of refused calls could not be set: " + error_text(errno));
    }
  }
  return filter.load();
}

}  // namespace

std::expected<void, std::string> filter_calls(std::span<const CallRule> more) {
  if (!kernel_has_seccomp()) return {};
  auto lib = load::table<Seccomp>("libseccomp.so.2", [](Seccomp& table, auto& missing) {
    SECCOMP_FUNCTIONS(LOAD_FIND, table, missing)
  });
  if (!lib) return std::unexpected(lib.error());
  auto loaded = build_and_load(*lib, more);
  // The filter is the kernel's now.
  load::close(lib->library);
  return loaded;
}

}  // namespace adapter
