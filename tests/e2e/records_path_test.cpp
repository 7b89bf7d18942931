// The way to the host: a reader that goes away in the middle of a run (between records, during a
// long wait, during a slow response), a standard error that was never open, and a reader slow
// enough to fill the pipe.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "adapter_process.hpp"
#include "driver/poll.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"

namespace testing_support {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RecordsPath, AReaderThatGoesAwayEndsTheRunAtOnce) {
  // Short item texts send the adapter to each linked page, one second apart: the records come
  // slowly enough for the host to leave in the middle, while the adapter waits for its next page.
  LoopbackServer server;
  std::vector<FeedItem> items;
  for (int i = 1; i <= 8; ++i) {
    std::string path = "/page/" + std::to_string(i);
    items.push_back({server.url(path), std::nullopt, std::nullopt, "short"});
    server.serve(path, html_page(text_of_bytes(1500, "page ")), "text/html");
  }
  server.serve("/feed.xml", rss_feed(items));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  AdapterProcess adapter(adapter_args(config.path()));
  std::vector<std::string> lines = adapter.wait_for_lines(3, seconds(60));
  ASSERT_EQ(lines.size(), 3u);
  adapter.close_stdout();
  const std::vector<std::string> asked = server.paths();
  RunResult run = adapter.finish();

  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.signal, 0);
  // What the host read is whole lines only: the hello record and two docs.
  EXPECT_TRUE(run.out.ends_with('\n'));
  EXPECT_EQ(split_lines(run.out), lines);
  EXPECT_EQ(lines[0], hello_line);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    auto record = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(record["t"], "doc");
    EXPECT_EQ(record["address"], server.url("/page/" + std::to_string(i)));
  }
  // Noticed in the wait for the third page, before any record failed: one line, no more pages.
  EXPECT_EQ(run.err, "adapter-feed: Broken pipe\n");
  EXPECT_EQ(asked, (std::vector<std::string>{"/robots.txt", "/feed.xml", "/page/1", "/page/2"}));
  EXPECT_EQ(server.paths(), asked);
}

// The host goes `later` after the adapter has asked for robots.txt and the feed: the run ends
// then, with one line, and asks the publisher nothing more.
template <class Server>
void ends_at_once(const Server& server, seconds later) {
  TempFile config(config_text({server.url("/feed.xml")}));
  AdapterProcess adapter(adapter_args(config.path()));
  ASSERT_EQ(adapter.wait_for_lines(1, seconds(30)), std::vector<std::string>{hello_line});
  const std::vector<std::string> asked = {"/robots.txt", "/feed.xml"};
  ASSERT_EQ(server.wait_for_paths(2, seconds(30)), asked);
  std::this_thread::sleep_for(later);
  adapter.close_stdout();
  // Killed if it still runs then: the wait or the answer would go on far longer.
  RunResult run = adapter.finish_within(seconds(20));

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, joined({hello_line}));
  EXPECT_EQ(run.err, "adapter-feed: Broken pipe\n");
  EXPECT_EQ(server.paths(), asked);
}

// The host goes while the adapter waits out a long Crawl-delay, or while a feed is slow to
// answer: the run ends then, not when the wait or the response is over.
TEST(RecordsPath, AReaderThatGoesDuringACrawlDelayEndsTheRunAtOnce) {
  LoopbackServer server;
  server.serve("/robots.txt", "User-agent: *\nCrawl-delay: 50\n", "text/plain");
  server.serve("/feed.xml", rss_feed({{server.url("/page"), std::nullopt, std::nullopt, "short"}}));
  server.serve("/page", html_page(text_of_bytes(1500)), "text/html");
  server.start();
  ends_at_once(server, seconds(1));  // the page waits 50 s behind the feed
}

TEST(RecordsPath, AReaderThatGoesDuringASlowResponseEndsTheRunAtOnce) {
  RawServer server;  // robots.txt is a 404; the feed answers after a minute
  server.handle("/feed.xml", [](const SeenRequest&, RawConnection& c) { c.pause(seconds(60)); });
  server.start();
  ends_at_once(server, seconds(0));
}

TEST(RecordsPath, AClosedStandardErrorChangesNothingElse) {
  LoopbackServer server;
  const std::string a = server.url("/a"),
                    text_a = text_of_bytes(driver::text_threshold + 100, "alpha ");
  server.serve("/feed.xml", rss_feed({{a, std::nullopt, std::nullopt, text_a}}));
  server.serve("/gone.xml", "gone", "text/plain", 404);
  server.start();
  TempFile config(config_text({server.url("/gone.xml"), server.url("/feed.xml")}));
  RunOptions options;
  options.close_stderr = true;

  // The diagnostic for the missing feed has nowhere to go; the records still come.
  RunResult run = run_adapter(adapter_args(config.path()), options);

  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:"), doc_line({.url = a, .text = text_a}),
                             mark_line(cursor_of({{a, "", ""}})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.signal, 0);
}

TEST(RecordsPath, AClosedStandardErrorStillEndsAFailedRunWithStatusOne) {
  RunOptions options;
  options.close_stderr = true;
  RunResult run =
      run_adapter({"--tarvex-interface", "1", "--config", "/nonexistent/x.toml"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.signal, 0);
}

TEST(RecordsPath, ASlowReaderGetsEveryRecordWholeAndInOrder) {
  // Far more than a pipe holds, so the adapter waits on the host again and again.
  LoopbackServer server;
  std::vector<FeedItem> items;
  std::vector<std::string> expected = {hello_line};
  std::string cursor = "feed-1:";
  for (int i = 0; i < 120; ++i) {
    std::string link = server.url("/item/" + std::to_string(i));
    std::string text =
        text_of_bytes(5000 + static_cast<std::size_t>(i), "w" + std::to_string(i) + " ");
    items.push_back({link, std::nullopt, std::nullopt, text});
    expected.push_back(doc_line({.url = link, .text = text}));
    cursor.insert(7, cursor_of({{link, "", ""}}).substr(7));
  }
  expected.push_back(mark_line(cursor));
  expected.push_back(done_line);
  server.serve("/feed.xml", rss_feed(items));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  AdapterProcess adapter(adapter_args(config.path()));
  std::size_t lines = 0;
  auto until = std::chrono::steady_clock::now() + seconds(90);
  while (lines < expected.size() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(milliseconds(100));
    lines = adapter.wait_for_lines(lines + 1, seconds(5)).size();
  }
  RunResult run = adapter.finish();

  EXPECT_EQ(run.out, joined(expected));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace testing_support
