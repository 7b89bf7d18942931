// Once its configuration is read the process is confined: it may read the system's files and the
// certificates named, and nothing else; it may write no file, start no program, fork no process.
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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
  unsigned int action = SECCOMP_RET_ERRNO;
  return syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
}

TEST(Confinement, RefusesWhatTheRulesForbid) {
  if (!offers_landlock()) GTEST_SKIP() << "this kernel offers no Landlock";
  if (!offers_seccomp()) GTEST_SKIP() << "this kernel offers no seccomp filter";
  TestCa ca;
  TempFile trusted(ca.pem(), "ca.pem");
  std::ofstream(trusted.dir() + "/other.txt") << "not certificates\n";
  LoopbackServer server;
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));
  RunOptions options;
  options.binary = confinement_tries_binary();
  options.environment = trust_environment(trusted.path());

  RunResult run = run_adapter(adapter_args(config.path()), options);

  struct Case {
    std::string what;
    std::string outcome;
  };
  const Case cases[] = {
      {"create a file", "EACCES"}, {"write a file", "EACCES"},
      {"read a file", "EACCES"},   {"read the certificates", "ok"},
      {"read /etc/hosts", "ok"},   {"start /bin/true", "EPERM"},
      {"fork", "EPERM"},
  };
  std::string expected;
  for (const Case& c : cases)
    expected += c.what + ": " + c.outcome + "\n";
  EXPECT_EQ(run.err, expected);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.paths(), std::vector<std::string>{});
  std::ifstream made(trusted.dir() + "/made.txt");
  EXPECT_FALSE(made.is_open());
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
  if (!offers_seccomp()) GTEST_SKIP() << "this kernel offers no seccomp filter";
  EXPECT_NE(status.find("\nSeccomp:\t2\n"), std::string::npos) << status;
}

}  // namespace
}  // namespace testing_support
