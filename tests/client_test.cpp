// One transfer at a time, through the fetcher as the program makes it: status, media type, body
// limits, UTF-8, redirects, the time limit, certificates.
#include "fetch/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "environment.hpp"
#include "fake_clock.hpp"
#include "fetch/curl.hpp"
#include "fetch/fetcher.hpp"
#include "fetch/policy.hpp"
#include "fetcher_fixture.hpp"
#include "files.hpp"
#include "loopback_server.hpp"
#include "raw_server.hpp"
#include "test_ca.hpp"

namespace {

using namespace std::chrono_literals;
using fetch::Fetcher;
using testing_support::fetch_error;
using testing_support::kAgent;
using testing_support::LoopbackServer;
using testing_support::make_fetcher;
using testing_support::TempFile;

constexpr std::size_t kLimit = fetch::body_limit;
const std::string too_large = "body is larger than " + std::to_string(kLimit) + " bytes";

// Serves a body far larger than any limit and counts what actually went out, so a test can
// tell whether the client stopped reading.
void serve_endless(LoopbackServer& server, const std::string& path, std::string content_type,
                   int status, std::atomic<std::size_t>& sent) {
  server.handle(
      path, [content_type, status, &sent](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content_provider(
            std::size_t{256} << 20, content_type,
            [&sent](std::size_t, std::size_t length, httplib::DataSink& sink) {
              static const std::string chunk(64 * 1024, 'a');
              std::size_t n = std::min(length, chunk.size());
              if (!sink.write(chunk.data(), n)) return false;
              sent += n;
              return true;
            });
      });
}

struct StatusCase {
  int status;
  std::string body;
  bool ok;
};

void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.status;
}

class ClientStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ClientStatus, IsJudged) {
  const StatusCase& c = GetParam();
  LoopbackServer server;
  server.serve("/feed", c.body, "application/rss+xml", c.status);
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed");
  auto got = fetcher.fetch(url, fetch::accepts_feed);
  if (c.ok) {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->body, c.body);
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), url + ": " + std::to_string(c.status));
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, ClientStatus,
                         testing::Values(StatusCase{200, "<rss/>", true}, StatusCase{204, "", true},
                                         StatusCase{299, "<rss/>", true},
                                         StatusCase{304, "", false},
                                         StatusCase{404, "not here", false},
                                         StatusCase{500, "broken", false}),
                         [](const testing::TestParamInfo<StatusCase>& info) {
                           return "status_" + std::to_string(info.param.status);
                         });

struct TypeCase {
  const char* name;
  const char* content_type;
  fetch::MediaFilter accepts;
  const char* refused_as;  // nullptr: accepted
};

void PrintTo(const TypeCase& c, std::ostream* out) {
  *out << c.name;
}

class ClientMediaType : public testing::TestWithParam<TypeCase> {};

TEST_P(ClientMediaType, IsJudged) {
  const TypeCase& c = GetParam();
  LoopbackServer server;
  server.handle("/doc", [&c](const httplib::Request&, httplib::Response& response) {
    response.body = "<doc/>";
    response.set_header("Content-Type", c.content_type);
  });
  server.start();
  // What goes out is exactly the header of the case.
  httplib::Client plain("127.0.0.1", server.port());
  auto head = plain.Get("/doc");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Type"), c.content_type);

  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/doc");
  auto got = fetcher.fetch(url, c.accepts);
  if (c.refused_as == nullptr) {
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->body, "<doc/>");
  } else {
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), url + ": " + c.refused_as + " is not what was asked for");
  }
}

INSTANTIATE_TEST_SUITE_P(
    MediaTypes, ClientMediaType,
    testing::Values(
        TypeCase{"feed_rss_with_charset", "application/RSS+XML; charset=UTF-8", fetch::accepts_feed,
                 nullptr},
        TypeCase{"feed_text_xml", "text/xml", fetch::accepts_feed, nullptr},
        TypeCase{"feed_text_plain", "text/plain", fetch::accepts_feed, nullptr},
        TypeCase{"feed_html", "text/html; charset=utf-8", fetch::accepts_feed, "text/html"},
        TypeCase{"page_html", "text/html; charset=utf-8", fetch::accepts_page, nullptr},
        TypeCase{"page_xml", "application/xml", fetch::accepts_page, "application/xml"},
        TypeCase{"robots_json", "application/json", fetch::accepts_robots, "application/json"},
        TypeCase{"feed_html_with_non_ascii", "text/html; charset=\xE9", fetch::accepts_feed,
                 nullptr}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// No Content-Type at all: every filter takes it, robots.txt included.
TEST(Client, TakesAResponseWithoutContentType) {
  const std::string body = "User-agent: *\nDisallow: /private\n";
  testing_support::RawServer server;  // the loopback server always adds a Content-Type
  for (const char* path : {"/robots.txt", "/feed", "/page"}) {
    server.handle(path,
                  [&body](const testing_support::SeenRequest&, testing_support::RawConnection& c) {
                    c.send(testing_support::http_response(200, "", body));
                  });
  }
  server.start();
  Fetcher fetcher = make_fetcher();
  EXPECT_EQ(fetch_error(fetcher, server.url("/feed"), fetch::accepts_feed), "fetched: " + body);
  EXPECT_EQ(fetch_error(fetcher, server.url("/page"), fetch::accepts_page), "fetched: " + body);
  EXPECT_FALSE(fetcher.may(server.url("/private")).has_value());
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/robots.txt", "/feed", "/page"}));
}

struct CutCase {
  const char* name;
  int status;
  const char* content_type;
  std::string refusal;  // after the URL and ": "
};

void PrintTo(const CutCase& c, std::ostream* out) {
  *out << c.name;
}

class ClientCutsOff : public testing::TestWithParam<CutCase> {};

// A refused response is not downloaded: the client stops reading at its first body bytes.
TEST_P(ClientCutsOff, RefusedBody) {
  const CutCase& c = GetParam();
  LoopbackServer server;
  std::atomic<std::size_t> sent{0};
  serve_endless(server, "/feed", c.content_type, c.status, sent);
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed");
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed), url + ": " + c.refusal);
  server.stop();
  EXPECT_LT(sent.load(), std::size_t{64} << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ClientCutsOff,
    testing::Values(CutCase{"status", 404, "text/xml", "404"},
                    CutCase{"media_type", 200, "text/html", "text/html is not what was asked for"},
                    CutCase{"size", 200, "text/xml", too_large}),
    [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

TEST(Client, TakesABodyAtTheLimit) {
  LoopbackServer server;
  server.serve("/feed", std::string(kLimit, 'a'), "text/xml");
  server.start();
  Fetcher fetcher = make_fetcher();
  auto got = fetcher.fetch(server.url("/feed"), fetch::accepts_feed);
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(got->body.size(), kLimit);
}

TEST(Client, RefusesOneByteMore) {
  LoopbackServer server;
  server.serve("/feed", std::string(kLimit + 1, 'a'), "text/xml");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed");
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed), url + ": " + too_large);
}

// The charset parameter is never consulted: bytes are UTF-8 or refused, nothing is transcoded.
TEST(Client, TakesUtf8Only) {
  LoopbackServer server;
  server.serve("/latin1", "<p>caf\xE9</p>", "text/html; charset=ISO-8859-1");
  server.serve("/utf8", "<p>caf\xC3\xA9</p>", "text/html; charset=ISO-8859-1");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/latin1");
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_page), url + ": body is not valid UTF-8");
  EXPECT_EQ(fetch_error(fetcher, server.url("/utf8"), fetch::accepts_page),
            "fetched: <p>caf\xC3\xA9</p>");
}

// /hop/N redirects to /hop/N-1; /hop/0 is the feed.
void serve_hops(LoopbackServer& server) {
  server.handle(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    int n = std::stoi(request.matches[1]);
    if (n == 0) {
      response.set_content("<rss/>", "text/xml");
    } else {
      response.set_redirect("/hop/" + std::to_string(n - 1));
      response.set_content("<p>Moved</p>", "text/html");  // a body the client passes over
    }
  });
}

TEST(Client, FollowsTheMostRedirects) {
  LoopbackServer server;
  serve_hops(server);
  server.start();
  Fetcher fetcher = make_fetcher();
  std::vector<std::string> hops = {"/robots.txt"};
  for (long n = fetch::most_redirects; n >= 0; --n)
    hops.push_back("/hop/" + std::to_string(n));
  EXPECT_EQ(fetch_error(fetcher, server.url(hops[1]), fetch::accepts_feed), "fetched: <rss/>");
  EXPECT_EQ(server.paths(), hops);
}

// The body comes with the URL that answered it: the last hop's, or the URL as asked for when
// nothing redirected, spelt as it was given.
TEST(Client, GivesTheUrlThatAnswered) {
  LoopbackServer server;
  serve_hops(server);
  server.start();
  Fetcher fetcher = make_fetcher();
  auto moved = fetcher.fetch(server.url("/hop/2"), fetch::accepts_feed);
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->url, server.url("/hop/0"));
  const std::string asked = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/hop/0";
  auto direct = fetcher.fetch(asked, fetch::accepts_feed);
  ASSERT_TRUE(direct.has_value()) << direct.error();
  EXPECT_EQ(direct->url, asked);
}

TEST(Client, RefusesOneRedirectMore) {
  LoopbackServer server;
  serve_hops(server);
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/hop/" + std::to_string(fetch::most_redirects + 1));
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed),
            url + ": Maximum (" + std::to_string(fetch::most_redirects) + ") redirects followed");
  std::vector<std::string> paths = server.paths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/hop/0"), 0);
}

// Neither a feed nor a redirect may lead the client off the web, to a local file for instance.
TEST(Client, FollowsRedirectsOnTheWebOnly) {
  LoopbackServer server;
  server.handle("/feed", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("file:///etc/hostname");
  });
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed");
  std::string message = fetch_error(fetcher, url, fetch::accepts_feed);
  EXPECT_EQ(message, url + ": Protocol \"file\" not supported or disabled in libcurl");
}

TEST(Client, SendsOnlyTheUserAgent) {
  LoopbackServer server;
  server.serve("/robots.txt", "User-agent: *\nAllow: /\n", "text/plain");
  server.serve("/feed", "<rss/>", "application/rss+xml");
  server.start();
  Fetcher fetcher = make_fetcher(" \tTestBot/1.0 (+https://example.org/bot)\n ");
  ASSERT_EQ(fetch_error(fetcher, server.url("/feed"), fetch::accepts_feed), "fetched: <rss/>");
  std::vector<testing_support::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    SCOPED_TRACE(request.path);
    EXPECT_EQ(request.user_agent, kAgent);
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) {
      // The server's own notes about the connection, not sent by the client.
      if (name.starts_with("REMOTE_") || name.starts_with("LOCAL_")) continue;
      names.push_back(name);
      if (name == "Accept") {
        EXPECT_EQ(value, "*/*");
      }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Host", "User-Agent"}));
  }
}

TEST(Client, RefusesAUrlHoldingNul) {
  LoopbackServer server;
  server.serve("/feed", "<rss/>");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed") + std::string(1, '\0') + "/other";
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed),
            url + ": URL using bad/illegal format or missing URL");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/robots.txt"});
}

TEST(Client, GivesUpAtTheTimeLimit) {
  LoopbackServer server;
  server.handle("/slow", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(2s);
    response.set_content("<rss/>", "text/xml");
  });
  server.serve("/fast", "<rss/>");
  server.start();
  Fetcher fetcher = make_fetcher();
  fetcher.set_time_limit(300ms);
  std::string url = server.url("/slow");
  std::string message = fetch_error(fetcher, url, fetch::accepts_feed);
  EXPECT_TRUE(message.starts_with(url + ": Operation timed out after ")) << message;
  EXPECT_EQ(fetch_error(fetcher, server.url("/fast"), fetch::accepts_feed), "fetched: <rss/>");
}

TEST(Client, KeepsCredentialsOutOfMessages) {
  LoopbackServer server;
  server.serve("/page", "<p>x</p>", "text/html");
  server.start();
  Fetcher fetcher = make_fetcher();
  std::string shown = "http://***@" + server.host();
  std::string secret = "http://user:secret@" + server.host();
  EXPECT_EQ(fetch_error(fetcher, secret + "/missing", fetch::accepts_feed),
            shown + "/missing: 404");
  EXPECT_EQ(fetch_error(fetcher, secret + "/page", fetch::accepts_feed),
            shown + "/page: text/html is not what was asked for");
  // The request itself carries the URL as given.
  std::vector<testing_support::SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  bool authorised = false;
  for (const auto& [name, value] : seen[1].headers) {
    authorised = authorised || (name == "Authorization" && value == "Basic dXNlcjpzZWNyZXQ=");
  }
  EXPECT_TRUE(authorised);

  // Nothing listens on port 1: the client's own description follows the hidden URL.
  std::string message =
      fetch_error(fetcher, "http://user:secret@127.0.0.1:1/x", fetch::accepts_feed);
  EXPECT_TRUE(message.starts_with("http://***@127.0.0.1:1/x: ")) << message;
  EXPECT_EQ(message.find("secret"), std::string::npos) << message;
}

TEST(Client, RefusesAnUntrustedCertificate) {
  LoopbackServer server(testing_support::self_signed("IP:127.0.0.1"));
  server.serve("/feed", "<rss/>");
  server.start();

  // The server itself works for a client that skips the check.
  httplib::SSLClient trusting("127.0.0.1", server.port());
  trusting.enable_server_certificate_verification(false);
  auto answer = trusting.Get("/feed");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "<rss/>");

  Fetcher fetcher = make_fetcher();
  std::string url = server.url("/feed");
  EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed),
            url + ": SSL certificate problem: self-signed certificate");
  EXPECT_EQ(server.paths(), std::vector<std::string>{"/feed"});  // the trusting client's alone
}

// The certificates trusted are those the variables name; every server here is 127.0.0.1.
struct TrustCase {
  const char* name;
  std::vector<std::string> environment;
  bool trusted;
};

std::string untrusted(const std::string& url) {
  return url + ": SSL certificate problem: unable to get local issuer certificate";
}

TEST(ClientTrust, TrustsWhatTheVariablesName) {
  testing_support::TestCa ca, other("Other CA");
  // Of the same name as the right one, so found with it: its key signed nothing here.
  testing_support::TestCa impostor("Adapter Feed Test CA");
  LoopbackServer server(ca.issue("IP:127.0.0.1"));
  server.serve("/feed", "<rss/>");
  server.start();
  TempFile ca_file(ca.pem(), "ca.pem"), other_file(other.pem(), "other.pem");
  TempFile in_folder(ca.pem(), ca.hashed_name());
  // An operator's bundle: many authorities, the one that counts among them.
  std::string many = impostor.pem();
  for (int i = 0; i < 40; ++i)
    many += testing_support::TestCa("Authority " + std::to_string(i)).pem();
  many += ca.pem() + other.pem();
  TempFile bundle(many, "bundle.pem");
  using testing_support::trust_environment;
  const TrustCase cases[] = {
      {"SslCertFile", trust_environment(ca_file.path()), true},
      {"SslCertDir", trust_environment("", in_folder.dir()), true},
      {"CurlCaBundleIsUsedFirst", trust_environment(other_file.path(), "", ca_file.path()), true},
      {"AndAloneIsTrusted", trust_environment(ca_file.path(), "", other_file.path()), false},
      {"FileAndFolderBothCount", trust_environment(other_file.path(), in_folder.dir()), true},
      {"AnotherAuthority", trust_environment(other_file.path()), false},
      {"ALargeBundle", trust_environment(bundle.path()), true},
      {"NoneSetIsTheSystemStore", trust_environment(""), false},
  };
  for (const TrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedEnvironment environment(c.environment);
    testing_support::FakeClock clock;
    Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
    std::string url = server.url("/feed");
    EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed),
              c.trusted ? "fetched: <rss/>" : untrusted(url));
  }
}

// Chains are checked as the client checks them: a root of the oldest kind anchors them, and an
// authority trusted on its own anchors its chain without the root above it.
TEST(ClientTrust, ChecksChainsAsTheClientDoes) {
  testing_support::TestCa root, old("Old Root", true);
  testing_support::TestCa middle = root.intermediate("Middle CA");
  LoopbackServer below_middle(middle.issue("IP:127.0.0.1")), below_old(old.issue("IP:127.0.0.1"));
  for (LoopbackServer* server : {&below_middle, &below_old}) {
    server->serve("/feed", "<rss/>");
    server->start();
  }
  TempFile root_file(root.pem(), "root.pem"), middle_file(middle.pem(), "middle.pem"),
      old_file(old.pem(), "old.pem");
  struct ChainCase {
    const TempFile& trusted;
    const LoopbackServer& server;
    bool fetched;
  };
  const ChainCase cases[] = {
      {root_file, below_middle, true},
      {middle_file, below_middle, true},
      {old_file, below_old, true},
      {old_file, below_middle, false},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.trusted.path());
    testing_support::ScopedEnvironment environment(
        testing_support::trust_environment(c.trusted.path()));
    testing_support::FakeClock clock;
    Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
    std::string url = c.server.url("/feed");
    EXPECT_EQ(fetch_error(fetcher, url, fetch::accepts_feed),
              c.fetched ? "fetched: <rss/>" : untrusted(url));
  }
}

// The file is read when the fetcher is made and not again, a folder named beside it or not: gone
// after the first connection, it still serves the next, to another host.
TEST(ClientTrust, ReadsTheFileOnce) {
  testing_support::TestCa ca;
  LoopbackServer one(ca.issue("IP:127.0.0.1")), two(ca.issue("IP:127.0.0.1"));
  for (LoopbackServer* server : {&one, &two}) {
    server->serve("/feed", "<rss/>");
    server->start();
  }
  auto ca_file = std::make_unique<TempFile>(ca.pem(), "ca.pem");
  TempFile unrelated(testing_support::TestCa("Other CA").pem(), "other.pem");
  testing_support::ScopedEnvironment environment(
      testing_support::trust_environment(ca_file->path(), unrelated.dir()));
  testing_support::FakeClock clock;
  Fetcher fetcher = Fetcher::create(kAgent, clock.clock()).value();
  EXPECT_EQ(fetch_error(fetcher, one.url("/feed"), fetch::accepts_feed), "fetched: <rss/>");
  ca_file.reset();
  EXPECT_EQ(fetch_error(fetcher, two.url("/feed"), fetch::accepts_feed), "fetched: <rss/>");
}

// The file and folder a fetcher trusts: those named, else the system's, where libcurl looks.
TEST(ClientTrust, SaysWhatItTrusts) {
  TempFile ca_file(testing_support::TestCa().pem(), "ca.pem");
  CURL* handle = fetch::load_curl().value()->curl_easy_init();
  char* system_file = nullptr;
  char* system_folder = nullptr;
  fetch::curl().curl_easy_getinfo(handle, CURLINFO_CAINFO, &system_file);
  fetch::curl().curl_easy_getinfo(handle, CURLINFO_CAPATH, &system_folder);
  const std::string system[] = {system_file != nullptr ? system_file : "",
                                system_folder != nullptr ? system_folder : ""};
  fetch::curl().curl_easy_cleanup(handle);
  using testing_support::trust_environment;
  struct PathCase {
    std::vector<std::string> environment;
    std::string file, folder;
  };
  const PathCase cases[] = {
      {trust_environment(ca_file.path()), ca_file.path(), ""},
      {trust_environment("", ca_file.dir()), "", ca_file.dir()},
      {trust_environment(ca_file.path(), ca_file.dir()), ca_file.path(), ca_file.dir()},
      {trust_environment(""), system[0], system[1]},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.environment[1] + " " + c.environment[2]);
    testing_support::ScopedEnvironment environment(c.environment);
    Fetcher fetcher = make_fetcher();
    EXPECT_EQ(fetcher.trust().file, c.file);
    EXPECT_EQ(fetcher.trust().folder, c.folder);
  }
}

// The system's store, when it cannot be loaded, fails each HTTPS fetch with libcurl's words for
// it, and no http one. The client is given the store's file, as the test's stand-in for the
// system's.
TEST(ClientTrust, AnUnusableSystemStoreFailsEachHttpsFetch) {
  testing_support::TestCa ca;
  LoopbackServer secure(ca.issue("IP:127.0.0.1")), plain;
  for (LoopbackServer* server : {&secure, &plain}) {
    server->serve("/feed", "<rss/>");
    server->start();
  }
  TempFile empty("", "ca.pem"), damaged(ca.pem() + "-----BEGIN CERTIFICATE-----\n", "ca.pem");
  const std::string files[] = {empty.path(), damaged.path(), "/nonexistent/ca.pem"};
  fetch::AddressTable addresses;
  testing_support::FakeClock clock;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    fetch::Trust system;
    system.file = file;
    auto client = fetch::Client::create(kAgent, std::move(system)).value();
    auto get = [&](const std::string& url) {
      fetch::Reach reach{.named_by_operator = true};
      auto got = client->get(url, fetch::accepts_feed, reach, addresses, clock.clock());
      return got ? "fetched: " + got->body : got.error().message;
    };
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(get(secure.url("/feed")),
                secure.url("/feed") + ": error setting certificate file: " + file);
    EXPECT_EQ(get(plain.url("/feed")), "fetched: <rss/>");
  }
}

// What a failed GET tells its caller besides the message: whether the address rule refused it,
// and whether anything was reached first. Here 127.0.0.2 stands for a public address.
TEST(ClientFailure, SaysItsKind) {
  testing_support::RawServer inside;
  inside.start();
  LoopbackServer outside("127.0.0.2");
  outside.handle("/moved", [&inside](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(inside.url("/admin"));
  });
  outside.start();
  auto client = fetch::Client::create(kAgent, fetch::Trust{}).value();
  fetch::AddressTable addresses;
  testing_support::FakeClock clock;
  const fetch::Clock& time = clock.clock();
  using Kind = fetch::GetFailure::Kind;
  struct KindCase {
    std::string url;
    Kind kind;
    std::string message;
  };
  const KindCase cases[] = {
      {inside.url("/secret"), Kind::refused_unasked,
       inside.url("/secret") + ": 127.0.0.1 is a local address"},
      {outside.url("/moved"), Kind::refused_local,
       outside.url("/moved") + ": 127.0.0.1 is a local address"},
      {outside.url("/missing"), Kind::failed, outside.url("/missing") + ": 404"},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.url);
    fetch::Reach reach;  // a public feed's: nothing local
    auto got = client->get(c.url, fetch::accepts_feed, reach, addresses, time);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, c.kind);
    EXPECT_EQ(got.error().message, c.message);
  }
  EXPECT_EQ(inside.connections(), 0u);
  EXPECT_EQ(outside.paths(), (std::vector<std::string>{"/moved", "/missing"}));
}

// The run ends while a hop waits for its address's turn: the call is abandoned before its request
// goes out, and says why.
TEST(ClientEnd, AbandonsTheCallInTheWaitForTheAddress) {
  LoopbackServer server;
  server.serve("/feed", "<rss/>");
  server.start();
  auto client = fetch::Client::create(kAgent, fetch::Trust{}).value();
  testing_support::FakeClock clock;
  fetch::AddressTable addresses;
  addresses.ended(fetch::Endpoint(fetch::literal_address("127.0.0.1").value(), server.port()),
                  clock.now());
  clock.end_run_at(clock.now() + 400ms);
  fetch::Reach reach{.named_by_operator = true};

  auto got = client->get(server.url("/feed"), fetch::accepts_feed, reach, addresses, clock.clock());

  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, fetch::GetFailure::Kind::run_ended);
  EXPECT_EQ(got.error().message, "Broken pipe");
  EXPECT_EQ(clock.sleeps(), std::vector<std::chrono::nanoseconds>{400ms});
  EXPECT_TRUE(server.paths().empty());
}

// A library that cannot be loaded, or one that lacks a function, is named with the loader's words.
TEST(ClientStart, SaysWhatIsMissing) {
  auto missing = fetch::curl_from("libcurl-none.so.4");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "the HTTP client cannot start: libcurl-none.so.4: cannot open shared object file: No "
            "such file or directory");
  auto partial = fetch::curl_from(PARTIAL_CURL);
  ASSERT_FALSE(partial.has_value());
  EXPECT_EQ(partial.error(), std::string("the HTTP client cannot start: ") + PARTIAL_CURL +
                                 ": undefined symbol: curl_easy_init");
  EXPECT_TRUE(fetch::curl_from("libcurl.so.4").has_value());
}

}  // namespace
