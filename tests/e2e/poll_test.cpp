// One pass over the feeds: the records in order, diagnostics, and how the run ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "driver/poll.hpp"
#include "driver/seen.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "loopback_server.hpp"

namespace testing_support {
namespace {

// A loopback port that refuses connections: bound, never listening, held for the test.
class ClosedPort {
 public:
  // Binding with port 0, left by the zeroed address, lets the kernel pick a free port, and
  // getsockname() reads back which one it was. As listen() is never called, a connection to it is
  // refused.
  ClosedPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The order matters: the socket must exist before it is bound, and the port is known only
    // after the bind. The first step that fails cuts the chain short and the test ends with an
    // exception.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot reserve a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  // Until here the descriptor keeps the port taken, so no other process can start to listen on it
  // during the test.
  ~ClosedPort() { close(fd_); }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(OnePass, WritesTheRecordsOfEveryItemInOrder) {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b"), c = server.url("/private/c");
  // Both texts are above the threshold, so the adapter takes them from the feed and has no reason
  // to ask for /a or /b.
  const std::string text_a = text_of_bytes(driver::text_threshold + 100, "first ");
  const std::string text_b = text_of_bytes(driver::text_threshold + 50, "second ");
  server.serve("/robots.txt", "User-agent: *\nDisallow: /private\n", "text/plain");
  server.serve("/feed.xml",
               rss_feed({
                   {a, "Say \"hi\" &amp; go", "Fri, 01 Mar 2024 12:00:00 GMT", text_a},
                   {b, std::nullopt, std::nullopt, text_b},
                   {c, "Hidden", std::nullopt, "Short"},
                   // The same link, title and date again: already seen.
                   {a, "Say \"hi\" &amp; go", "Fri, 01 Mar 2024 12:00:00 GMT", "Other text"},
               }),
               "application/rss+xml; charset=UTF-8");
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The identity holds the date in ISO form and the title with its entity decoded, here & for
  // &amp;. The quotes are plain in it, whereas the expected document below spells them as JSON
  // escapes.
  const ItemId id_a{a, "2024-03-01T12:00:00Z", "Say \"hi\" & go"};
  const ItemId id_b{b, "", ""};
  const ItemId id_c{c, "", "Hidden"};
  // Four items give three records: the repeated one leaves no trace, though its text differs,
  // because text is not part of an item's identity. The cursor names the three from last to first.
  EXPECT_EQ(run.out,
            joined({
                hello_line,
                doc_line({.url = a,
                          .text = text_a,
                          .title = R"(Say \"hi\" & go)",
                          .published = "2024-03-01T12:00:00Z"}),
                doc_line({.url = b, .text = text_b}),
                skip_line(c, server.host() + "/robots.txt asks that /private/c not be read"),
                mark_line(cursor_of({id_c, id_b, id_a})),
                done_line,
            }));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The page behind /private/c is missing from the list although its item text is short, so
  // robots.txt was heeded before any fetch.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
  // The user agent has to be the same on the request for robots.txt as on the one for the feed.
  for (const SeenRequest& request : server.requests()) {
    EXPECT_EQ(request.user_agent, test_user_agent);
  }
}

// A link no real page has: skipped with the start of it in the reason, and never asked for.
TEST(OnePass, AnItemLinkLongerThan8192BytesIsSkippedUnasked) {
  LoopbackServer server;
  std::string link = server.url("/");
  // Pads the valid start of the URL with letters up to 9000 bytes, which is over the limit of 8192
  // while scheme, host and port stay usable.
  link.resize(9000, 'a');
  const std::string b = server.url("/b"),
                    text_b = text_of_bytes(driver::text_threshold + 100, "second ");
  server.serve("/feed.xml", rss_feed({{link, "Long", std::nullopt, "Short"},
                                      {b, std::nullopt, std::nullopt, text_b}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The reason quotes the first 256 bytes of the link followed by an ellipsis in UTF-8. The
  // skipped item still enters the cursor, ahead of the later one's place in the feed but after it
  // in the list.
  EXPECT_EQ(run.out,
            joined({hello_line,
                    skip_line(link, link.substr(0, 256) + "\xE2\x80\xA6 is longer than 8192 bytes"),
                    doc_line({.url = b, .text = text_b}),
                    mark_line(cursor_of({{b, "", ""}, {link, "", "Long"}})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

TEST(OnePass, AFeedUrlOfAMegabyteIsOneShortLine) {
  LoopbackServer server;
  server.start();
  std::string url = server.url("/");
  // 1 << 20 is 1,048,576 bytes, so a diagnostic that repeated the URL in full would be a line of a
  // megabyte.
  url.resize(1 << 20, 'a');
  TempFile config(config_text({url}));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:")}));
  // The URL is cut to 256 bytes as an item's link is. The second line follows because this was the
  // only feed, which also makes the run fail.
  EXPECT_EQ(run.err, "adapter-feed: " + url.substr(0, 256) +
                         "\xE2\x80\xA6 is longer than 8192 bytes\n"
                         "adapter-feed: not one of 1 feeds could be read\n");
  EXPECT_EQ(run.status, 1);
  // The length is checked before anything is sent: not even robots.txt is asked for.
  EXPECT_TRUE(server.paths().empty());
}

TEST(OnePass, FirstFeedUnreachableSecondRead) {
  // Declared in the test's own scope so that the port stays reserved until the run has ended.
  ClosedPort closed;
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  const std::string dead = closed.url("/feed.xml");
  // The dead feed stands first, so the second one is read only if the pass goes on after a failed
  // connection.
  TempFile config(config_text({dead, server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The unreachable feed is still answered with an empty mark in its own place, before the records
  // of the next feed.
  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:"),
                             doc_line({.url = a, .text = text, .title = "A"}),
                             mark_line(cursor_of({{a, "", "A"}})), done_line}));
  // One diagnostic line for the unreachable feed; the client words the reason.
  std::vector<std::string> err = split_lines(run.err);
  // An assertion that stops the test here, since err[0] below would be out of bounds if nothing
  // had been written.
  ASSERT_EQ(err.size(), 1u) << run.err;
  EXPECT_TRUE(err[0].starts_with("adapter-feed: " + dead + ": ")) << err[0];
  EXPECT_TRUE(run.err.ends_with("\n"));
  // One feed that could be read is enough for status 0.
  EXPECT_EQ(run.status, 0);
}

// A pass whose feeds show more items than a cursor holds says so after its last mark; the run
// goes on to its end.
TEST(OnePass, SaysWhenTheFeedsShowMoreItemsThanACursorHolds) {
  LoopbackServer server;
  // Items robots.txt refuses: skip records, and no page asked for, whatever their text.
  server.serve("/robots.txt", "User-agent: *\nDisallow: /item/\n", "text/plain");
  std::vector<FeedItem> items;
  // The <= makes one item more than the capacity, the smallest number that overflows a cursor.
  // Each link has its own number, so no item is dropped as a duplicate.
  for (std::size_t i = 0; i <= driver::SeenItems::capacity; ++i)
    items.push_back({server.url("/item/" + std::to_string(i)), std::nullopt, std::nullopt, "x"});
  server.serve("/feed.xml", rss_feed(items));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // Standard error holds this one line, with the number of items shown, capacity + 1. Too many
  // items is a notice and not a failure, hence status 0 and the closing done record.
  EXPECT_EQ(run.err, too_many_line(driver::SeenItems::capacity + 1));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with("\n" + done_line + "\n"));
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
}

// Two feeds fail in different ways, one with a 404 and one with a successful answer of the wrong
// media type. Each has its own diagnostic and empty mark, and the summary counts both.
TEST(OnePass, NoFeedReadIsFatal) {
  LoopbackServer server;
  server.serve("/page.html", "<html><body>not a feed</body></html>", "text/html");
  server.start();
  const std::string missing = server.url("/missing.xml"), page = server.url("/page.html");
  TempFile config(config_text({missing, page}));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The done record is absent: a pass in which no feed was read ends without it and with status 1.
  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:"), mark_line("feed-1:")}));
  EXPECT_EQ(run.err, "adapter-feed: " + missing + ": 404\n" + "adapter-feed: " + page +
                         ": text/html is not what was asked for\n" +
                         "adapter-feed: not one of 2 feeds could be read\n");
  EXPECT_EQ(run.status, 1);
}

// A well-formed feed without items counts as one that could not be read, so as the only feed it
// makes the run fail.
TEST(OnePass, FeedWithoutItems) {
  LoopbackServer server;
  server.serve("/feed.xml", rss_feed({}));
  server.start();
  const std::string url = server.url("/feed.xml");
  TempFile config(config_text({url}));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:")}));
  EXPECT_EQ(run.err, "adapter-feed: " + url +
                         ": no items \xe2\x80\x94 is it a feed?\n"
                         "adapter-feed: not one of 1 feeds could be read\n");
  EXPECT_EQ(run.status, 1);
}

// /dev/null holds the closed descriptor's place, but a record written there reaches no host:
// the hello record fails as a write to the closed descriptor would, before any request.
TEST(OnePass, ClosedStdoutAtStartEndsTheRunBeforeAnyRequest) {
  LoopbackServer server;
  server.serve(
      "/feed.xml",
      rss_feed({{server.url("/a"), "A", std::nullopt, text_of_bytes(driver::text_threshold)}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunOptions options;
  // Here the descriptor is closed from the start, which gives "Bad file descriptor"; a pipe whose
  // reader has left gives "Broken pipe" in the tests below.
  options.close_stdout = true;
  RunResult run = run_adapter(adapter_args(config.path()), options);

  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "adapter-feed: Bad file descriptor\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(server.paths().empty());
}

TEST(OnePass, ReaderGoneEndsTheRunWithStatus1) {
  LoopbackServer server;
  std::vector<FeedItem> items;
  // Every text reaches the threshold, the first exactly and each later one by a byte more, so no
  // item would need its page.
  for (int i = 0; i < 20; ++i) {
    items.push_back({server.url("/" + std::to_string(i)), "Item " + std::to_string(i), std::nullopt,
                     text_of_bytes(driver::text_threshold + i)});
  }
  server.serve("/feed.xml", rss_feed(items));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  AdapterProcess process(adapter_args(config.path()));
  // Waiting for the hello record proves that standard output worked at first, so the failure comes
  // from the close and not from the start.
  std::vector<std::string> lines = process.wait_for_lines(1, std::chrono::seconds(30));
  ASSERT_EQ(lines, std::vector<std::string>{hello_line});
  // Once robots.txt is asked for, the pass is under way: the close is met in the second's wait
  // before the feed, which is then never asked for.
  ASSERT_EQ(server.wait_for_paths(1, std::chrono::seconds(30)),
            std::vector<std::string>{"/robots.txt"});
  process.close_stdout();
  RunResult run = process.finish();

  // Signal 0 with status 1 means that the process exited by itself; SIGPIPE, whose default action
  // is to kill the writer, did not end it.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "adapter-feed: Broken pipe\n");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/robots.txt"});
}

TEST(OnePass, UnwritableHelloIsFatal) {
  LoopbackServer server;
  server.serve(
      "/feed.xml",
      rss_feed({{server.url("/a"), "A", std::nullopt, text_of_bytes(driver::text_threshold)}}));
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));
  RunOptions options;
  // Standard output is a pipe that nobody reads, so the very first record fails to be written,
  // unlike in the test above, where the reader leaves after the hello.
  options.stdout_unread = true;

  RunResult run = run_adapter(adapter_args(config.path()), options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "adapter-feed: Broken pipe\n");
  // The run ends before its first request.
  EXPECT_TRUE(server.paths().empty());
}

}  // namespace
}  // namespace testing_support
