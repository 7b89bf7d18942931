// One server under many names: whatever spelling of its address a feed's links use, the server
// is asked no more than once a second.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "fetch/policy.hpp"
#include "files.hpp"
#include "loopback_server.hpp"

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// Each request starts at least a second after the one before it ended, every name of the server
// and every hop of a redirect alike; the server on another port is asked on its own.
TEST(AddressPacing, OneServerUnderManyNamesIsAskedOnceASecond) {
  LoopbackServer server, other;
  const std::string port = std::to_string(server.port());
  const std::string text = "One server under many names";
  auto on = [&port](const std::string& name, const std::string& path) {
    return "http://" + name + ":" + port + path;
  };
  const std::vector<std::string> links = {
      on("127.1", "/page"),
      on("0x7f000001", "/page"),
      other.url("/page"),
      on("2130706433", "/page"),
      on("0177.0.0.1", "/page"),
      "http://127.0.0.1:0" + port + "/page",
      on("[::ffff:127.0.0.1]", "/page"),
      on("127.1", "/moved"),  // to 0x7f000001
  };
  std::vector<FeedItem> items;
  std::vector<std::string> expected = {hello_line};
  std::vector<ItemId> seen;  // newest first
  for (const std::string& link : links) {
    items.push_back({link, std::nullopt, std::nullopt, std::nullopt});
    expected.push_back(doc_line({.url = link, .text = text, .from = "page"}));
    seen.insert(seen.begin(), {link, "", ""});
  }
  expected.push_back(mark_line(cursor_of(seen)));
  expected.push_back(done_line);
  for (LoopbackServer* s : {&server, &other}) {
    s->serve("/page", html_page(text), "text/html");
    s->serve("/feed.xml", rss_feed(items));
  }
  const std::string moved_to = on("0x7f000001", "/page");
  server.handle("/moved", [moved_to](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(moved_to);
  });
  server.start();
  other.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out, joined(expected));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> paths = {"/robots.txt", "/feed.xml"};
  for (int name = 0; name < 6; ++name) {
    paths.push_back("/robots.txt");
    paths.push_back("/page");
  }
  paths.push_back("/moved");
  paths.push_back("/page");
  EXPECT_EQ(server.paths(), paths);
  std::vector<SeenRequest> requests = server.requests();
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_GE(requests[i].started - requests[i - 1].handled, fetch::shortest_pause)
        << requests[i].path << " " << i;
  }
  EXPECT_EQ(other.paths(), (std::vector<std::string>{"/robots.txt", "/page"}));
}

}  // namespace
}  // namespace testing_support
