// Once its configuration is read the process is confined: not root, it may read the system's files
// and the certificates named, and nothing else; it may write no file, and make only the system
// calls of its table, none reaching beyond the process.
#include <fcntl.h>
#include <grp.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "driver/poll.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "loopback_server.hpp"
#include "test_ca.hpp"

namespace testing_support {
namespace {

// What this kernel offers, and no container refuses.
bool offers_landlock() {
  return syscall(__NR_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
}

bool offers_seccomp() {
  unsigned int action = SECCOMP_RET_TRAP;
  return syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

// Whether an adapter started as root can give it up here: a container may refuse it (no
// CAP_SETUID or CAP_SETGID), and the adapter then stays root, as it should.
bool root_can_be_given_up() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("CapEff:")) continue;
    const unsigned long long effective = std::stoull(line.substr(7), nullptr, 16);
    constexpr unsigned long long setgid_and_setuid = (1ULL << 6) | (1ULL << 7);
    return (effective & setgid_and_setuid) == setgid_and_setuid;
  }
  return false;
}

// Whether the adapter of this test runs as root and gives it up.
bool adapter_gives_up_root() {
  return adapter_user() < 0 && geteuid() == 0;
}

// The line the filter writes the first time it refuses a call.
std::string refused(const std::string& call) {
  return "adapter-feed: confinement refused the system call " + call + "\n";
}

// Another process of the user the confined adapter runs as, which does nothing until killed.
class Sibling {
 public:
  Sibling() {
    pid_ = fork();
    if (pid_ == 0) {
      if (geteuid() == 0) {
        const auto user = static_cast<uid_t>(confined_user());
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(1);
      }
      while (true)
        pause();
    }
  }
  ~Sibling() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  bool alive() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A Unix stream socket listening at an address, pathname or abstract.
class UnixListener {
 public:
  UnixListener(const std::string& name, bool abstract) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0) {
      ADD_FAILURE() << "cannot listen on " << name << ": " << std::strerror(errno);
    }
    // Only the rules may refuse it: any user may connect.
    if (!abstract) chmod(name.c_str(), 0777);
  }
  ~UnixListener() { close(fd_); }

 private:
  int fd_ = -1;
};

// The two ends of a pseudo-terminal: the adapter gets the terminal's end as standard input.
struct Terminal {
  Terminal() {
    controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return;
    terminal = open(ptsname(controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    if (terminal >= 0) close(terminal);
    if (controller >= 0) close(controller);
  }
  int controller = -1;
  int terminal = -1;
};

struct Try {
  std::string what;
  std::string outcome;
  std::string call = {};  // the call whose refusal is told first, if any
};

class ConfinementTries : public testing::TestWithParam<bool> {};

// Each try of tests/seam/confinement_tries.cpp, refused with the error the rules give; the same
// with Landlock at the kernel's ABI and at ABI 2 (Debian 12's own kernel).
TEST_P(ConfinementTries, RefuseWhatTheRulesForbid) {
  if (!offers_landlock()) GTEST_SKIP() << "this kernel offers no Landlock";
  if (!offers_seccomp()) GTEST_SKIP() << "this kernel offers no seccomp filter";
  if (adapter_gives_up_root() && !root_can_be_given_up()) {
    GTEST_SKIP() << "this container lets no process give up root";
  }
  TestCa ca;
  TempFile trusted(ca.pem(), "ca.pem");
  std::ofstream(trusted.dir() + "/other.txt") << "not certificates\n";
  LoopbackServer server;
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));
  Sibling sibling;
  const std::string socket_path = trusted.dir() + "/listening.sock";
  const std::string abstract = "adapter-feed-tries-" + std::to_string(getpid());
  UnixListener named(socket_path, false), unnamed(abstract, true);
  Terminal terminal;
  ASSERT_GE(terminal.terminal, 0) << "no pseudo-terminal";
  RunOptions options;
  options.binary = GetParam() ? confinement_tries_abi2_binary() : confinement_tries_binary();
  options.environment = trust_environment(trusted.path());
  options.environment.push_back("ADAPTER_FEED_TRIES_SIBLING=" + std::to_string(sibling.pid()));
  options.environment.push_back("ADAPTER_FEED_TRIES_UNIX_PATH=" + socket_path);
  options.environment.push_back("ADAPTER_FEED_TRIES_UNIX_ABSTRACT=" + abstract);
  options.stdin_fd = terminal.terminal;

  RunResult run = run_adapter(adapter_args(config.path()), options);

  const Try tries[] = {
      {"create a file", "EACCES"},
      {"write a file", "EACCES"},
      {"read a file", "EACCES"},
      {"read the certificates", "ok"},
      {"read /etc/hosts", "ok"},
      {"read /etc/shadow", "EACCES"},
      {"change a file's mode", "EPERM", "fchmodat"},
      {"change a file's owner", "EPERM", "fchownat"},
      {"set an extended attribute", "EPERM", "setxattr"},
      {"signal itself", "ok"},
      {"signal a sibling with kill", "EPERM", "kill"},
      {"signal a sibling with tgkill", "EPERM", "tgkill"},
      {"open a sibling's pidfd", "EPERM", "pidfd_open"},
      {"signal through a pidfd", "EPERM", "pidfd_send_signal"},
      {"lower a sibling's limits", "EPERM", "prlimit64"},
      // Refused without a word: the C library's nscd probe meets the same refusal.
      {"connect to a pathname Unix socket", "EPERM"},
      {"connect to an abstract Unix socket", "EPERM"},
      {"make a datagram socket pair", "EPERM", "socketpair"},
      {"listen on a TCP socket", "EPERM", "listen"},
      {"push input into the terminal", "EPERM", "ioctl"},
      {"push input into the terminal, high bits set", "EPERM"},
      {"set up an io_uring", "EPERM", "io_uring_setup"},
      {"make a userfaultfd", "EPERM", "userfaultfd"},
      {"read the session keyring", "EPERM", "keyctl"},
      {"make a memory file", "EPERM", "memfd_create"},
      {"map anonymous executable memory", "EPERM", "mmap"},
      {"make memory executable", "EPERM", "mprotect"},
      {"map a file writable and executable", "EPERM"},
      {"start /bin/true", "EPERM", "execve"},
      {"fork", "EPERM", "clone"},
      {"read the kernel log's size", "EPERM", "syslog"},
      {"read the kernel log's size", "EPERM"},
      {"resolve localhost", "ok"},
      {"start a thread", "ok"},
  };
  std::string expected = "user: " + std::to_string(confined_user()) + "\n";
  for (const Try& t : tries) {
    if (!t.call.empty()) expected += refused(t.call);
    expected += t.what + ": " + t.outcome + "\n";
  }
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.paths(), std::vector<std::string>{});
  EXPECT_TRUE(sibling.alive());
  EXPECT_FALSE(std::ifstream(trusted.dir() + "/made.txt").is_open());
  struct stat about;
  ASSERT_EQ(stat(trusted.path().c_str(), &about), 0);
  EXPECT_EQ(about.st_mode & 07777, 0644u);
  EXPECT_EQ(about.st_uid, geteuid());
}

INSTANTIATE_TEST_SUITE_P(Landlock, ConfinementTries, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Abi2" : "KernelAbi";
                         });

// A rule that cannot be added ends the start-up before the hello record.
TEST(Confinement, ARuleRefusedEndsTheStart) {
  if (!offers_seccomp()) GTEST_SKIP() << "this kernel offers no seccomp filter";
  LoopbackServer server;
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));
  RunOptions options;
  options.binary = confinement_tries_binary();
  options.environment = {"ADAPTER_FEED_TRIES_REFUSED_RULE=1"};

  RunResult run = run_adapter(adapter_args(config.path()), options);

  EXPECT_EQ(run.err,
            "adapter-feed: confinement cannot be set up: libseccomp refused the rule for getpid: "
            "Invalid argument\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(server.paths(), std::vector<std::string>{});
}

// A name of /etc/hosts for a loopback address, other than the ones libcurl answers itself
// ("localhost" and its subdomains), when the C library asks that file first: looking it up then
// goes to no resolver.
std::optional<std::pair<std::string, std::string>> loopback_name_in_hosts() {
  std::ifstream nsswitch("/etc/nsswitch.conf");
  std::string line;
  bool files_first = false;
  while (std::getline(nsswitch, line)) {
    std::istringstream words(line);
    std::string key, first;
    if (words >> key >> first && key == "hosts:") files_first = first == "files";
  }
  if (!files_first) return std::nullopt;
  std::ifstream hosts("/etc/hosts");
  while (std::getline(hosts, line)) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string address, name;
    if (!(words >> address) || !address.starts_with("127.")) continue;
    while (words >> name) {
      if (name != "localhost" && !name.ends_with(".localhost")) return std::pair(address, name);
    }
  }
  return std::nullopt;
}

// A name resolved through the C library (from /etc/hosts) meets the refusal of its nscd probe,
// and says nothing: standard error stays empty.
TEST(Confinement, ANameResolvedSaysNothing) {
  const auto found = loopback_name_in_hosts();
  if (!found) GTEST_SKIP() << "/etc/hosts names no loopback address that the C library reads first";
  const auto& [address, name] = *found;
  LoopbackServer server(address);
  const std::string base = "http://" + name + ":" + std::to_string(server.port());
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{base + "/a", "A", std::nullopt, text}}));
  server.start();
  TempFile config(config_text({base + "/feed.xml"}));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
  const std::vector<std::string> lines = split_lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines.front(), hello_line);
  EXPECT_EQ(lines.back(), done_line);
}

// A folder of certificates is read as they are needed, by the user the run then is: one that
// user cannot search ends the start-up with the message of any folder that cannot be read.
TEST(Confinement, AFolderTheRunCannotSearchIsRefused) {
  if (adapter_gives_up_root() && !root_can_be_given_up()) {
    GTEST_SKIP() << "this container lets no process give up root";
  }
  TestCa ca;
  TempFile folder(ca.pem(), ca.hashed_name());
  // Root's alone where the run gives root up or is another user; nobody's at all otherwise.
  const bool other_user = confined_user() != geteuid();
  ASSERT_EQ(chmod(folder.dir().c_str(), other_user ? 0700 : 0), 0);
  LoopbackServer server;
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));
  RunOptions options;
  options.environment = trust_environment("", folder.dir());

  RunResult run = run_adapter(adapter_args(config.path()), options);
  chmod(folder.dir().c_str(), 0755);

  EXPECT_EQ(run.err, "adapter-feed: `SSL_CERT_DIR` is " + folder.dir() +
                         ", and names a folder of certificates that can be read\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(server.paths(), std::vector<std::string>{});
}

// A file of certificates is loaded before root is given up: one only root may read still serves.
TEST(Confinement, AFileOnlyRootReadsIsLoadedFirst) {
  if (!adapter_gives_up_root()) GTEST_SKIP() << "the adapter does not run as root here";
  TestCa ca;
  LoopbackServer server(ca.issue("IP:127.0.0.1"));
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{server.url("/a"), "A", std::nullopt, text}}));
  server.start();
  TempFile trusted(ca.pem(), "ca.pem");
  ASSERT_EQ(chmod(trusted.dir().c_str(), 0700), 0);
  ASSERT_EQ(chmod(trusted.path().c_str(), 0600), 0);
  TempFile config(config_text({server.url("/feed.xml")}));
  RunOptions options;
  options.environment = trust_environment(trusted.path());

  RunResult run = run_adapter(adapter_args(config.path()), options);
  chmod(trusted.dir().c_str(), 0755);

  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

// The operator sees it in /proc while the run sleeps between passes.
TEST(Confinement, APollRunSleepsConfined) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  server.serve("/feed.xml",
               rss_feed({{a, "A", std::nullopt, text_of_bytes(driver::text_threshold)}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}, "poll = \"15m\"\n"));

  AdapterProcess process(adapter_args(config.path()));
  ASSERT_EQ(process.wait_for_lines(3, std::chrono::seconds(120)).size(), 3u);
  const std::string status = read_file("/proc/" + std::to_string(process.pid()) + "/status");
  process.kill();
  process.finish();

  EXPECT_NE(status.find("\nNoNewPrivs:\t1\n"), std::string::npos) << status;
  if (!adapter_gives_up_root() || root_can_be_given_up()) {
    const std::string user = std::to_string(confined_user());
    EXPECT_NE(status.find("\nUid:\t" + user + "\t" + user + "\t" + user + "\t" + user + "\n"),
              std::string::npos)
        << status;
  }
  if (!offers_seccomp()) GTEST_SKIP() << "this kernel offers no seccomp filter";
  EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace testing_support
