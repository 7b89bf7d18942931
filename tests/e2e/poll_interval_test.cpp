// With a poll interval the passes repeat until the host stops the process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "loopback_server.hpp"

namespace testing_support {
namespace {

// The shortest interval allowed; the second pass starts about 31 s after the run.
constexpr std::string_view poll_setting = "poll = \"30s\"\n";
constexpr std::chrono::seconds second_pass_deadline{120};

TEST(PollInterval, SecondPassOverAnUnchangedFeedWritesOnlyItsMark) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(1200);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}, poll_setting));

  AdapterProcess process(adapter_args(config.path()));
  std::vector<std::string> lines = process.wait_for_lines(4, second_pass_deadline);
  process.kill();
  RunResult run = process.finish();

  const std::string mark = mark_line(cursor_of({{a, "", "A"}}));
  EXPECT_EQ(lines,
            (std::vector<std::string>{hello_line, doc_line(a, text, "feed", "A"), mark, mark}));
  // The feed still counts as read: no diagnostic.
  EXPECT_EQ(run.err, "");
  std::vector<SeenRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/robots.txt");
  EXPECT_EQ(requests[1].path, "/feed.xml");
  EXPECT_EQ(requests[2].path, "/feed.xml");
  EXPECT_GE(requests[2].started - requests[1].handled, std::chrono::seconds(30));
}

TEST(PollInterval, PassWithNoFeedReadIsNotFatal) {
  LoopbackServer server;
  server.start();
  const std::string missing = server.url("/feed.xml");
  TempFile config(config_text({missing}, poll_setting));

  AdapterProcess process(adapter_args(config.path()));
  std::vector<std::string> lines = process.wait_for_lines(3, second_pass_deadline);
  process.kill();
  RunResult run = process.finish();

  EXPECT_EQ(lines,
            (std::vector<std::string>{hello_line, mark_line("feed-1:"), mark_line("feed-1:")}));
  const std::string pass_lines = "adapter-feed: " + missing +
                                 ": 404\n"
                                 "adapter-feed: not one of 1 feeds could be read\n";
  // The second pass may have been stopped before its last line.
  EXPECT_TRUE(run.err == pass_lines + pass_lines ||
              run.err == pass_lines + "adapter-feed: " + missing + ": 404\n")
      << run.err;
  EXPECT_EQ(run.signal, 15);
}

TEST(PollInterval, LongestIntervalStillPauses) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(1200);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  // 2^64 - 1 seconds: too long for the clock's own representation.
  TempFile config(config_text({server.url("/feed.xml")}, "poll = \"18446744073709551615\"\n"));

  AdapterProcess process(adapter_args(config.path()));
  std::vector<std::string> first_pass = process.wait_for_lines(3, second_pass_deadline);
  // Without a real pause the next pass would follow within about a second.
  std::vector<std::string> later = process.wait_for_lines(4, std::chrono::seconds(4));
  process.kill();
  RunResult run = process.finish();

  EXPECT_EQ(first_pass, (std::vector<std::string>{hello_line, doc_line(a, text, "feed", "A"),
                                                  mark_line(cursor_of({{a, "", "A"}}))}));
  EXPECT_EQ(later, first_pass);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

}  // namespace
}  // namespace testing_support
