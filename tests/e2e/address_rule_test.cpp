// What a feed may make the adapter fetch: a feed on a public address reaches nothing inside the
// operator's network, a feed inside it may link inside. These runs use the test build of the
// program, in which 127.0.0.2 stands for a public address; the rest of 127.0.0.0/8 is local.
#include <gtest/gtest.h>

#include <string>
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

RunResult run_seam(const std::string& config_path, std::vector<std::string> environment = {}) {
  RunOptions options;
  options.binary = seam_binary();
  options.environment = std::move(environment);
  return run_adapter(adapter_args(config_path), options);
}

// The handler runs later, when a request comes in, so it holds its own copy of the target; a
// reference to the parameter would dangle once this function returned.
void serve_redirect(LoopbackServer& server, const std::string& path, std::string to) {
  server.handle(path, [to](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(to);
  });
}

std::string refused(const std::string& url, const std::string& address) {
  return url + ": " + address + " is a local address";
}

// Links straight inside, by a name that resolves inside, through a redirect, and a feed that is
// itself redirected inside: none of them so much as connects there.
TEST(AddressRule, PublicFeedReachesNothingInside) {
  // A raw server counts connections as well as requests, so the test can tell a refusal made
  // before connecting from one made after.
  RawServer inside;
  inside.start();
  LoopbackServer outside("127.0.0.2");
  const std::string secret = inside.url("/secret"),
                    named = "http://localhost:" + std::to_string(inside.port()) + "/secret",
                    moved = outside.url("/moved"), own = inside.url("/own"),
                    article = outside.url("/article");
  const std::string text = text_of_bytes(driver::text_threshold + 100, "public ");
  serve_redirect(outside, "/moved", inside.url("/admin?action=delete"));
  serve_redirect(outside, "/redirected.xml", inside.url("/feed.xml"));
  outside.serve("/article", html_page(text), "text/html");
  // The fourth field is the item's own text. Only the item that has it still yields a document
  // when its link is refused; the others without a readable page are skipped.
  outside.serve("/feed.xml", rss_feed({{secret, std::nullopt, std::nullopt, std::nullopt},
                                       {named, std::nullopt, std::nullopt, std::nullopt},
                                       {moved, std::nullopt, std::nullopt, std::nullopt},
                                       {own, std::nullopt, std::nullopt, "Its own text"},
                                       {article, std::nullopt, std::nullopt, std::nullopt}}));
  outside.start();
  const std::string redirected = outside.url("/redirected.xml");
  // The redirected feed comes first, so its failure must not stop the feed after it from being
  // read.
  TempFile config(config_text({redirected, outside.url("/feed.xml")}));

  RunResult run = run_seam(config.path());

  // The failed feed still gets its mark, with an empty cursor. Records follow the order of the
  // items, while the cursor lists the same items newest first, hence the reversed order here.
  // Refused items are in the cursor too.
  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:"),
                             skip_line(secret, refused(secret, "127.0.0.1")),
                             skip_line(named, refused(named, "127.0.0.1")),
                             skip_line(moved, refused(moved, "127.0.0.1")),
                             doc_line({.url = own, .text = "Its own text"}),
                             doc_line({.url = article, .text = text, .from = "page"}),
                             mark_line(cursor_of({{article, "", ""},
                                                  {own, "", ""},
                                                  {moved, "", ""},
                                                  {named, "", ""},
                                                  {secret, "", ""}})),
                             done_line}));
  // The refusal of `own` is told here because its document is written all the same and no skip
  // record carries the reason.
  EXPECT_EQ(run.err, "adapter-feed: " + refused(redirected, "127.0.0.1") + "\n" +
                         "adapter-feed: " + refused(own, "127.0.0.1") + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(inside.connections(), 0u);
  // Both redirecting paths are asked, being on the public address; the refusal falls on where they
  // lead. One robots.txt request serves the whole host.
  EXPECT_EQ(outside.paths(), (std::vector<std::string>{"/robots.txt", "/redirected.xml",
                                                       "/feed.xml", "/moved", "/article"}));
}

// A feed inside the operator's network may link inside, also through a public redirect.
TEST(AddressRule, LocalFeedReachesInside) {
  LoopbackServer inside;
  LoopbackServer outside("127.0.0.2");
  const std::string page = inside.url("/page"), moved = outside.url("/moved");
  const std::string text = text_of_bytes(driver::text_threshold + 100, "inside ");
  inside.serve("/page", html_page(text), "text/html");
  inside.serve("/feed.xml", rss_feed({{page, std::nullopt, std::nullopt, std::nullopt},
                                      {moved, std::nullopt, std::nullopt, std::nullopt}}));
  inside.start();
  serve_redirect(outside, "/moved", page);
  outside.start();
  TempFile config(config_text({inside.url("/feed.xml")}));

  RunResult run = run_seam(config.path());

  // The document reached through the redirect keeps the link from the feed as its URL, not the
  // address it ended at.
  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = page, .text = text, .from = "page"}),
                             doc_line({.url = moved, .text = text, .from = "page"}),
                             mark_line(cursor_of({{moved, "", ""}, {page, "", ""}})), done_line}));
  EXPECT_EQ(run.err, "");
  // The page is read twice, once for its direct link and once through the redirect, while
  // robots.txt is asked for only once.
  EXPECT_EQ(inside.paths(),
            (std::vector<std::string>{"/robots.txt", "/feed.xml", "/page", "/page"}));
}

// The host a public feed could not reach was not asked for robots.txt: a feed inside that links
// there asks it, and obeys it.
TEST(AddressRule, RobotsTxtOfARefusedHostIsLearnedLater) {
  LoopbackServer inside;
  inside.serve("/robots.txt", "User-agent: *\nDisallow: /private\n", "text/plain");
  inside.start();
  LoopbackServer outside("127.0.0.2");
  // The inside feed has a server of its own. Served from `inside`, it would cause a robots.txt
  // request there by itself, and the last check could not show that the link caused it.
  LoopbackServer local_feed;
  const std::string x = inside.url("/private/x"), y = inside.url("/private/y");
  outside.serve("/feed.xml", rss_feed({{x, std::nullopt, std::nullopt, std::nullopt}}));
  outside.start();
  local_feed.serve("/feed.xml", rss_feed({{y, std::nullopt, std::nullopt, std::nullopt}}));
  local_feed.start();
  // The public feed must come first: the test is about what is remembered of a host after a
  // refusal.
  TempFile config(config_text({outside.url("/feed.xml"), local_feed.url("/feed.xml")}));

  RunResult run = run_seam(config.path());

  // The two skips differ in their reason: the address for x, robots.txt for y. The second cursor
  // keeps x behind y, as the cursor runs on from feed to feed.
  EXPECT_EQ(run.out,
            joined({hello_line, skip_line(x, refused(x, "127.0.0.1")),
                    mark_line(cursor_of({{x, "", ""}})),
                    skip_line(y, inside.host() + "/robots.txt asks that /private/y not be read"),
                    mark_line(cursor_of({{y, "", ""}, {x, "", ""}})), done_line}));
  EXPECT_EQ(run.err, "");
  // One request in all: x caused none, and y got no further than robots.txt.
  EXPECT_EQ(inside.paths(), std::vector<std::string>{"/robots.txt"});
}

struct ProxiedLink {
  std::string link;
  std::string shown;  // what the refusal names
};

// Through a proxy the target's address is unknown: the host of each URL is judged by its text,
// before anything reaches the proxy. A feed counts as inside only when its own host says so.
TEST(AddressRule, ThroughAProxyHostsAreJudgedByTheirText) {
  RawServer proxy;
  const std::string port = std::to_string(proxy.port());
  const ProxiedLink refused_links[] = {
      {"http://0x7f000001/a", "127.0.0.1"},
      {"http://2130706433/b", "127.0.0.1"},
      {"http://0177.0.0.1/c", "127.0.0.1"},
      {"http://127.1/d", "127.0.0.1"},
      {"http://[::1]/e", "::1"},
      {"http://[::ffff:127.0.0.1]/f", "::ffff:127.0.0.1"},
      {"http://localhost/g", "localhost"},
      {"http://wiki.localhost/h", "wiki.localhost"},
      {"http://10.1.2.3/i", "10.1.2.3"},
      {"http://169.254.169.254/latest/meta-data/", "169.254.169.254"},
      {"http://192.168.1.1/admin?action=delete", "192.168.1.1"},
      {"http://[fd00::1]/j", "fd00::1"},
      {"http://[64:ff9b::a9fe:a9fe]/k", "64:ff9b::a9fe:a9fe"},
  };
  const std::string public_page = "http://127.0.0.2:" + port + "/page";
  const std::string inside_page = "http://127.0.0.3:" + port + "/page";
  const std::string text = text_of_bytes(driver::text_threshold + 100, "proxied ");
  std::vector<FeedItem> items;
  for (const ProxiedLink& l : refused_links)
    items.push_back({l.link, std::nullopt, std::nullopt, std::nullopt});
  items.push_back({public_page, std::nullopt, std::nullopt, std::nullopt});
  const std::string named_feed = "http://feeds.example/feed.xml";
  const std::string inside_feed = "http://127.0.0.1:" + port + "/feed.xml";
  const std::string feed_body = rss_feed(items);
  const std::string inside_body =
      rss_feed({{inside_page, std::nullopt, std::nullopt, std::nullopt}});
  // Type and body are copied into the returned handler, which outlives this call.
  auto answer = [](std::string type, std::string body) {
    return [type, body](const SeenRequest&, RawConnection& c) {
      c.send(http_response(200, type, body));
    };
  };
  // Handlers are keyed by whole URLs because a client sends a proxy the full URL of a plain http
  // request, not just its path.
  proxy.handle(named_feed, answer("application/rss+xml", feed_body));
  proxy.handle(inside_feed, answer("application/rss+xml", inside_body));
  proxy.handle(public_page, answer("text/html", html_page(text)));
  proxy.handle(inside_page, answer("text/html", html_page(text)));
  proxy.start();
  TempFile config(config_text({named_feed, inside_feed}));

  RunResult run = run_seam(config.path(), {"http_proxy=" + proxy.url("/"), "no_proxy="});

  std::vector<std::string> expected = {hello_line};
  std::vector<ItemId> seen;  // newest first
  // Inserting at the front turns feed order into newest first.
  for (const FeedItem& item : items)
    seen.insert(seen.begin(), {item.link, "", ""});
  for (const ProxiedLink& l : refused_links)
    expected.push_back(skip_line(l.link, refused(l.link, l.shown)));
  expected.push_back(doc_line({.url = public_page, .text = text, .from = "page"}));
  expected.push_back(mark_line(cursor_of(seen)));
  // The second mark extends the first: 14 items from the named feed, then this one in front makes
  // 15.
  seen.insert(seen.begin(), {inside_page, "", ""});
  expected.push_back(doc_line({.url = inside_page, .text = text, .from = "page"}));
  expected.push_back(mark_line(cursor_of(seen)));
  expected.push_back(done_line);
  EXPECT_EQ(run.out, joined(expected));
  EXPECT_EQ(run.err, "");
  // Four hosts, each asked for robots.txt and then one document, make eight requests. None of the
  // 13 refused links appears, not even by a robots.txt request.
  EXPECT_EQ(proxy.paths(),
            (std::vector<std::string>{"http://feeds.example/robots.txt", named_feed,
                                      "http://127.0.0.2:" + port + "/robots.txt", public_page,
                                      "http://127.0.0.1:" + port + "/robots.txt", inside_feed,
                                      "http://127.0.0.3:" + port + "/robots.txt", inside_page}));
  // Eight connections for eight requests leave no room for one opened on behalf of a refused link.
  EXPECT_EQ(proxy.connections(), 8u);
}

}  // namespace
}  // namespace testing_support
