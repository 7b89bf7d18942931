// A bad setting ends the run at start-up with the fatal error line, before any record.
#include <gtest/gtest.h>

#include <chrono>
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

// A `user_agent` line that passes its check, added to the cases that test another setting so that
// nothing else in the file is at fault. It is wrapped in `std::string` at each use because `+`
// does not join a string with a `std::string_view`.
constexpr std::string_view agent = "user_agent = \"MyBot/1.0 (+https://example.org/bot)\"\n";

struct Case {
  std::string settings;  // the file beside its corpus line
  // The text between the `adapter-feed: ` prefix and the line's final newline.
  std::string message;
};

// The cases also fix how a poll time is split: the leading digits are the number and the rest,
// less any space before it, is the unit. So `5 minutes` is refused for the unit `minutes`, and
// `1.5h` for `.5h`, because the digits stop at the point. No digits at all, or too many to hold,
// gives the general message instead.
TEST(Settings, FatalLineForEachBadSetting) {
  const Case cases[] = {
      {std::string(agent), "this corpus needs a `urls` naming at least one feed"},
      {"urls = []\n" + std::string(agent), "this corpus needs a `urls` naming at least one feed"},
      {"urls = \"x\"\n" + std::string(agent), "`urls` is \"x\", and is a list of strings"},
      {"urls = [\"a\", 3]\n" + std::string(agent), "`urls` holds 3, and holds strings"},
      {"urls = [\"a\"]\npoll = \"m\"\n" + std::string(agent),
       "`poll` is m, and is a time like `5m`"},
      {"urls = [\"a\"]\npoll = \"  \"\n" + std::string(agent),
       "`poll` is , and is a time like `5m`"},
      {"urls = [\"a\"]\npoll = \"99999999999999999999\"\n" + std::string(agent),
       "`poll` is 99999999999999999999, and is a time like `5m`"},
      {"urls = [\"a\"]\npoll = \"5 minutes\"\n" + std::string(agent),
       "`poll` is in minutes, and is in s, m or h"},
      {"urls = [\"a\"]\npoll = \"29s\"\n" + std::string(agent),
       "`poll` is 29s; 30s is the shortest this asks a publisher for"},
      // The poll step comes before the user_agent step.
      {"urls = [\"a\"]\npoll = \"1.5h\"\n", "`poll` is in .5h, and is in s, m or h"},
      {"urls = [\"a\"]\n", "this corpus needs a `user_agent`"},
      {"urls = [\"a\"]\nuser_agent = 1\n", "this corpus needs a `user_agent`"},
      {"urls = [\"a\"]\nuser_agent = \" /1.0 (+https://example.org/bot) \"\n",
       "`user_agent` is /1.0 (+https://example.org/bot), and begins with a name — "
       "`ExampleBot/1.0 (+https://example.org/bot)`"},
      // A header value cannot hold a line break or a NUL: the line shows them escaped.
      {"urls = [\"a\"]\nuser_agent = \"Bot/1.0 (+https://x.example)\\r\\nX-Injected: 1\"\n",
       "`user_agent` is Bot/1.0 (+https://x.example)\\r\\nX-Injected: 1, and holds a control "
       "character"},
      {"urls = [\"a\"]\nuser_agent = \"Bot/1.0\\u0000 (+https://x.example)\"\n",
       "`user_agent` is Bot/1.0\\u0000 (+https://x.example), and holds a control character"},
      {"urls = [\"a\"]\nuser_agent = \"MyBot/1.0 (+HTTPS://EXAMPLE.ORG)\"\n",
       "`user_agent` is MyBot/1.0 (+HTTPS://EXAMPLE.ORG), and carries no way to reach you. A "
       "publisher who wants this stopped has only one other option, which is to block you "
       "without asking"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    // The corpus line comes first in each file, so the fault lies in the case's own settings.
    TempFile config("corpus = \"tests\"\n" + c.settings);
    RunResult run = run_adapter(adapter_args(config.path()));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so a second message after the first would fail too.
    EXPECT_EQ(run.err, "adapter-feed: " + c.message + "\n");
  }
}

struct TrustCase {
  std::vector<std::string> environment;
  std::string message;
};

// A certificate variable that names nothing readable, or a file OpenSSL does not load whole, ends
// the run at start-up: no request is made.
TEST(Settings, FatalLineForAnUnreadableCertificateVariable) {
  // The server serves no page; it is here to record any request that a run makes.
  LoopbackServer server;
  server.start();
  // The file can be read but stops after its opening line, so only loading it fails. It also
  // stands in where a folder is wanted, and its folder where a file is wanted.
  TempFile file("-----BEGIN CERTIFICATE-----\n", "ca.pem");
  // In the third case `SSL_CERT_FILE` holds the broken file as well, yet the message is about
  // `CURL_CA_BUNDLE`, which fixes which of the two is reported.
  const TrustCase cases[] = {
      {trust_environment("/etc/missing.pem"),
       "`SSL_CERT_FILE` is /etc/missing.pem, and names a file of certificates that can be read"},
      {trust_environment("", "", file.path()),
       "`CURL_CA_BUNDLE` is " + file.path() + ", which OpenSSL cannot load: bad end line"},
      {trust_environment(file.path(), "", file.dir()),
       "`CURL_CA_BUNDLE` is " + file.dir() + ", and names a file of certificates that can be read"},
      {trust_environment("", file.path()),
       "`SSL_CERT_DIR` is " + file.path() +
           ", and names a folder of certificates that can be read"},
  };
  TempFile config(config_text({server.url("/feed.xml")}));
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.message);
    RunOptions options;
    options.environment = c.environment;
    RunResult run = run_adapter(adapter_args(config.path()), options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "adapter-feed: " + c.message + "\n");
  }
  // Checked once after the loop, so a request from any of the runs fails the test.
  EXPECT_TRUE(server.paths().empty());
}

// A number is not a poll interval: the run makes one pass and ends by itself.
TEST(Settings, IntegerPollMeansOnePass) {
  LoopbackServer server;
  // The item's text is 100 bytes over the threshold, so its linked page is not needed and `/one`
  // stays out of the expected paths.
  server.serve("/feed.xml", rss_feed({{server.url("/one"), "One", std::nullopt,
                                       text_of_bytes(driver::text_threshold + 100)}}));
  server.start();
  TempFile config("corpus = \"tests\"\npoll = 300\n" + std::string(agent) + "urls = [\"" +
                  server.url("/feed.xml") + "\"]\n");
  RunOptions options;
  // A run that took 300 as an interval would go on polling; the timeout bounds the wait.
  options.timeout = std::chrono::seconds(60);
  RunResult run = run_adapter(adapter_args(config.path()), options);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = split_lines(run.out);
  // Stops the test here on empty output, since `back()` on an empty vector is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), done_line);
  // The exact list proves the single pass: a second one would add another `/feed.xml`.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

}  // namespace
}  // namespace testing_support
