// With a poll interval the passes repeat until the host stops the process.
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

namespace testing_support {
namespace {

// 2^64 - 1 seconds: too long for the clock's own representation, and no second pass comes in a
// test's time. The passes that follow one another are shown on a clock of the tests' own.
constexpr std::string_view longest_poll = "poll = \"18446744073709551615\"\n";
constexpr std::chrono::seconds first_pass_deadline{120};

// A run with the longest poll interval: the lines of its first pass, then those it has written
// `quiet` later, when it is stopped; a run that pauses has written nothing more.
struct FirstPass {
  std::vector<std::string> lines, later;
  RunResult run;
};

FirstPass first_pass_then_quiet(const TempFile& config, std::size_t lines,
                                std::chrono::seconds quiet) {
  AdapterProcess process(adapter_args(config.path()));
  FirstPass pass;
  pass.lines = process.wait_for_lines(lines, first_pass_deadline);
  pass.later = process.wait_for_lines(lines + 1, quiet);
  process.kill();
  pass.run = process.finish();
  return pass;
}

// Without a feed read the run goes on to its pause instead of ending: it lives until stopped.
TEST(PollInterval, PassWithNoFeedReadIsNotFatal) {
  LoopbackServer server;
  server.start();
  const std::string missing = server.url("/feed.xml");
  TempFile config(config_text({missing}, longest_poll));

  FirstPass pass = first_pass_then_quiet(config, 2, std::chrono::seconds(2));

  EXPECT_EQ(pass.lines, (std::vector<std::string>{hello_line, mark_line("feed-1:")}));
  EXPECT_EQ(pass.later, pass.lines);
  EXPECT_EQ(pass.run.err, "adapter-feed: " + missing +
                              ": 404\n"
                              "adapter-feed: not one of 1 feeds could be read\n");
  EXPECT_EQ(pass.run.signal, 15);
}

TEST(PollInterval, LongestIntervalStillPauses) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}, longest_poll));

  // Without a real pause the next pass would follow within about a second.
  FirstPass pass = first_pass_then_quiet(config, 3, std::chrono::seconds(4));

  EXPECT_EQ(pass.lines,
            (std::vector<std::string>{hello_line, doc_line({.url = a, .text = text, .title = "A"}),
                                      mark_line(cursor_of({{a, "", "A"}}))}));
  EXPECT_EQ(pass.later, pass.lines);
  EXPECT_EQ(pass.run.err, "");
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

// A host that closes its end of standard output during the sleep is noticed then, not at the next
// record a poll interval later: the run ends as a failed write ends it, and the publisher is asked
// for nothing more.
TEST(PollInterval, AHostGoneDuringTheSleepEndsTheRunAtOnce) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}, "poll = \"15m\"\n"));

  AdapterProcess process(adapter_args(config.path()));
  std::vector<std::string> first_pass = process.wait_for_lines(3, first_pass_deadline);
  ASSERT_EQ(first_pass,
            (std::vector<std::string>{hello_line, doc_line({.url = a, .text = text, .title = "A"}),
                                      mark_line(cursor_of({{a, "", "A"}}))}));
  process.close_stdout();
  const std::vector<std::string> asked_before = server.paths();
  // Killed if it still runs then: a close that went unnoticed would keep it asleep for 15 minutes.
  RunResult run = process.finish_within(std::chrono::seconds(10));

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "adapter-feed: Broken pipe\n");
  EXPECT_EQ(asked_before, (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
  EXPECT_EQ(server.paths(), asked_before);
}

}  // namespace
}  // namespace testing_support
