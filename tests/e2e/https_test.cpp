// Feeds over HTTPS, trusted through a certificate authority of the test's own named by
// SSL_CERT_FILE: a whole pass, certificates refused, redirects between the schemes, a proxy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "driver/poll.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "good_feed.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"
#include "test_ca.hpp"

namespace testing_support {
namespace {

// A run that trusts the authorities of the file alone.
RunResult run_trusting(const TempFile& config, const TempFile& trusted,
                       std::vector<std::string> more_environment = {}) {
  // The additions go behind the trust settings instead of replacing them, so a test that names a
  // proxy still trusts only the authority in its file.
  RunOptions options;
  options.environment = trust_environment(trusted.path());
  options.environment.insert(options.environment.end(), more_environment.begin(),
                             more_environment.end());
  return run_adapter(adapter_args(config.path()), options);
}

// Answers the path with a redirect to the given URL. The handler runs long after this function has
// returned, so it captures its own copy of the target; a reference to the parameter would dangle.
void serve_redirect(LoopbackServer& server, const std::string& path, std::string to) {
  server.handle(path, [to](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(to);
  });
}

// robots.txt, the feed and an item's page, all over HTTPS.
TEST(Https, AWholePass) {
  TestCa ca;
  // The adapter reaches this server by address, so the certificate has to name the IP; one for a
  // DNS name is refused, as the test of refused certificates shows.
  LoopbackServer server(ca.issue("IP:127.0.0.1"));
  // URLs can be asked for before start(), which lets the feed link to pages of the very server
  // that will deliver it.
  const std::string short_item = server.url("/short"), long_item = server.url("/long"),
                    hidden = server.url("/private/x");
  const std::string page_text = text_of_bytes(1500, "page "),
                    long_text = text_of_bytes(driver::text_threshold + 100);
  server.serve("/robots.txt", "User-agent: *\nDisallow: /private\n", "text/plain");
  // Three items for three outcomes: a short text sends the adapter to the linked page, a text
  // above the threshold is used as it stands, and a disallowed link is skipped.
  server.serve("/feed.xml", rss_feed({{short_item, std::nullopt, std::nullopt, "Short"},
                                      {long_item, std::nullopt, std::nullopt, long_text},
                                      {hidden, std::nullopt, std::nullopt, "Hidden"}}));
  server.serve("/short", html_page(page_text), "text/html");
  server.start();
  TempFile config(config_text({server.url("/feed.xml")})), trusted(ca.pem(), "ca.pem");

  RunResult run = run_trusting(config, trusted);

  // Records follow the order of the feed, while the cursor lists the same items from last to
  // first. The skipped item is in the cursor too, so it counts as dealt with.
  EXPECT_EQ(
      run.out,
      joined({hello_line, doc_line({.url = short_item, .text = page_text, .from = "page"}),
              doc_line({.url = long_item, .text = long_text}),
              skip_line(hidden, server.host() + "/robots.txt asks that /private/x not be read"),
              mark_line(cursor_of({{hidden, "", ""}, {long_item, "", ""}, {short_item, "", ""}})),
              done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The full list of requests shows that neither /long nor /private/x was fetched. No handler is
  // set for them, as none should be needed.
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml", "/short"}));
}

// One certificate the adapter has to refuse. The reason is compared word for word with standard
// error, so it depends on how the client library phrases its errors.
struct RefusedCase {
  const char* name;
  TlsIdentity identity;
  std::string reason;  // the client's description
};

// Each certificate is refused with the client's description, before any request is sent, and the
// next feed is read.
TEST(Https, RefusesCertificatesThatDoNotHold) {
  // Both authorities issue certificates, but only the file written from the first is given to the
  // run, which makes the second one unknown to the adapter.
  TestCa ca, stranger("Stranger CA");
  // Each certificate is wrong in one respect and otherwise fits, so that the reason reported can
  // only come from that respect: the expired one, for example, has the right address and a trusted
  // issuer.
  const RefusedCase cases[] = {
      {"expired", ca.issue("IP:127.0.0.1", Validity::expired),
       "SSL certificate problem: certificate has expired"},
      {"wrong name", ca.issue("DNS:elsewhere.example"),
       "SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
      {"self-signed", self_signed("IP:127.0.0.1"),
       "SSL certificate problem: self-signed certificate"},
      {"unknown issuer", stranger.issue("IP:127.0.0.1"),
       "SSL certificate problem: unable to get local issuer certificate"},
  };
  // Every server must stay up until the run is over, and its position here must match that of its
  // case, because the last loop pairs the two by index.
  std::vector<std::unique_ptr<LoopbackServer>> servers;
  std::vector<std::string> urls, lines = {hello_line};
  std::string messages;
  for (const RefusedCase& c : cases) {
    servers.push_back(std::make_unique<LoopbackServer>(c.identity));
    // If a certificate were accepted by mistake, this feed without items would give a different
    // diagnostic, so the comparison of standard error would fail as well.
    servers.back()->serve("/feed.xml", rss_feed({}));
    servers.back()->start();
    urls.push_back(servers.back()->url("/feed.xml"));
    // A feed that could not be read still gets its mark, with nothing after the prefix.
    lines.push_back(mark_line("feed-1:"));
    messages += "adapter-feed: " + urls.back() + ": " + c.reason + "\n";
  }
  // The readable feed comes last, which shows that four failures in a row do not stop the pass. It
  // also makes the run end with the done record and status 0.
  GoodFeed good(ca.issue("IP:127.0.0.1"));
  urls.push_back(good.url());
  for (const std::string& line : good.lines())
    lines.push_back(line);
  lines.push_back(done_line);
  TempFile config(config_text(urls)), trusted(ca.pem(), "ca.pem");

  RunResult run = run_trusting(config, trusted);

  EXPECT_EQ(run.err, messages);
  EXPECT_EQ(run.out, joined(lines));
  EXPECT_EQ(run.status, 0);
  for (std::size_t i = 0; i < servers.size(); ++i)
    EXPECT_TRUE(servers[i]->paths().empty()) << cases[i].name;
}

// An http feed moved to https, whose item's page moved back to http.
TEST(Https, RedirectsBetweenTheSchemes) {
  TestCa ca;
  LoopbackServer plain, secure(ca.issue("IP:127.0.0.1"));
  const std::string item = secure.url("/article"),
                    text = text_of_bytes(driver::text_threshold + 200, "moved ");
  // The whole way is: feed from plain to secure, then the item's page from secure back to plain.
  // Each server therefore sees one half of both redirects.
  serve_redirect(plain, "/feed.xml", secure.url("/feed.xml"));
  plain.serve("/page", html_page(text), "text/html");
  secure.serve("/feed.xml", rss_feed({{item, std::nullopt, std::nullopt, "Short"}}));
  serve_redirect(secure, "/article", plain.url("/page"));
  plain.start();
  secure.start();
  TempFile config(config_text({plain.url("/feed.xml")})), trusted(ca.pem(), "ca.pem");

  RunResult run = run_trusting(config, trusted);

  // The document keeps the address given in the feed, although its text came from the page at the
  // end of the redirect.
  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = item, .text = text, .from = "page"}),
                             mark_line(cursor_of({{item, "", ""}})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(plain.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml", "/page"}));
  // robots.txt is asked of the item's host, not of the host a redirect leads to.
  EXPECT_EQ(secure.paths(), (std::vector<std::string>{"/feed.xml", "/robots.txt", "/article"}));
}

// Through https_proxy the adapter asks the proxy for a tunnel to the host by its name, which
// only the proxy resolves (this one to 127.0.0.1), and checks the certificate for that name.
TEST(Https, ThroughAConnectProxy) {
  TestCa ca;
  LoopbackServer site(ca.issue("DNS:feeds.example"));
  const std::string authority = "feeds.example:" + std::to_string(site.port());
  const std::string item = "https://" + authority + "/article",
                    text = text_of_bytes(driver::text_threshold + 50);
  site.serve("/feed.xml", rss_feed({{item, std::nullopt, std::nullopt, "Short"}}));
  site.serve("/article", html_page(text), "text/html");
  site.start();
  RawServer proxy;
  const int port = site.port();
  // A CONNECT request names host and port instead of a path, so the handler is registered under
  // that pair. Bytes are passed on to the site only once the 200 has been sent, as the TLS
  // handshake starts after it.
  proxy.handle(authority, [port](const SeenRequest&, RawConnection& c) {
    if (c.send("HTTP/1.1 200 Connection established\r\n\r\n")) c.tunnel(port);
  });
  proxy.start();
  const std::string feed = "https://" + authority + "/feed.xml";
  TempFile config(config_text({feed})), trusted(ca.pem(), "ca.pem");

  RunResult run = run_trusting(config, trusted, {"https_proxy=" + proxy.url("/"), "no_proxy="});

  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = item, .text = text, .from = "page"}),
                             mark_line(cursor_of({{item, "", ""}})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(site.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml", "/article"}));
  // How many tunnels are opened depends on how the client reuses connections, so the test asks
  // only for at least one and for the same target in each.
  std::vector<std::string> tunnels = proxy.paths();
  EXPECT_FALSE(tunnels.empty());
  for (const std::string& target : tunnels)
    EXPECT_EQ(target, authority);
}

}  // namespace
}  // namespace testing_support
