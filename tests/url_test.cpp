// URLs as text: the normal form that links are compared and remembered in, the parts the fetcher
// keys on, links joined to the feed URL, and URLs as messages show them.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "url/url.hpp"

namespace {

using url::mask_user_info;
using url::normalize_url;
using url::resolve_link;
using url::split_url;

struct UrlCase {
  const char* url;
  std::optional<std::string> expected;
};

TEST(NormalizeUrl, Table) {
  const UrlCase cases[] = {
      // Scheme and host case.
      {"HTTP://Host.EXAMPLE", "http://host.example/"},
      {"hTtPs://host.example/Path/Is/Kept?Q=Kept", "https://host.example/Path/Is/Kept?Q=Kept"},
      // Default ports go, others stay as written.
      {"https://host.example:443/a", "https://host.example/a"},
      {"http://host.example:443/a", "http://host.example:443/a"},
      {"https://host.example:80/a", "https://host.example:80/a"},
      {"http://host.example:80", "http://host.example/"},
      {"http://host.example:", "http://host.example/"},
      {"http://host.example:080/", "http://host.example:080/"},
      {"http://host.example:8080", "http://host.example:8080/"},
      {"http://host.example:8o/", "http://host.example:8o/"},
      // User information goes, up to the last "@".
      {"http://user:pw@host.example/a", "http://host.example/a"},
      {"http://a@b@Host.example:81/", "http://host.example:81/"},
      {"http://a@b/c@d", "http://b/c@d"},
      // Trailing dots of the host.
      {"http://host.example./a", "http://host.example/a"},
      {"http://host.example..:8080/a", "http://host.example:8080/a"},
      {"http://./a", std::nullopt},
      {"http:///a", std::nullopt},
      {"http://user@/a", std::nullopt},
      {"http://:80/a", std::nullopt},
      // Dot segments.
      {"http://host.example/a/./b/../c", "http://host.example/a/c"},
      {"http://host.example/../a", "http://host.example/a"},
      {"http://host.example/a/..", "http://host.example/"},
      {"http://host.example/a/b/", "http://host.example/a/b/"},
      {"http://host.example/a//b", "http://host.example/a//b"},
      {"http://host.example/a/%2e%2e/b", "http://host.example/a/%2e%2e/b"},
      // Query and fragment.
      {"http://host.example?x=1", "http://host.example/?x=1"},
      {"http://host.example/p?", "http://host.example/p"},
      {"http://host.example/p?q#f", "http://host.example/p?q"},
      {"http://host.example/p#f?q", "http://host.example/p"},
      {"http://host.example#f", "http://host.example/"},
      {"http://host.example/p?a=/../b?c", "http://host.example/p?a=/../b?c"},
      {"http://user@host.example#@evil.example/", "http://host.example/"},
      // Not absolute http(s) URLs.
      {"ftp://host.example/", std::nullopt},
      {"mailto:someone", std::nullopt},
      {"://host.example", std::nullopt},
      {"http://", std::nullopt},
      {"http:/host.example/", std::nullopt},
      {"host.example/a", std::nullopt},
      {"", std::nullopt},
      {"httpx://host.example/", std::nullopt},
      {" javascript://host.example/", std::nullopt},
      // Bracketed hosts keep what follows the "]".
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://[::1]:80/", "http://[::1]:80/"},
      {"http://[::1]/", "http://[::1]/"},
      {"http://[FE80::1]/", "http://[fe80::1]/"},
      // Whitespace around is trimmed; inside, everything is kept as written.
      {"  https://host.example/a b  ", "https://host.example/a b"},
      {"\xE2\x80\x83https://host.example/x\xC2\xA0", "https://host.example/x"},
      {"https://h\xC3\x89st.example/\xC3\xA9?\xC3\xA9",
       "https://h\xC3\x89st.example/\xC3\xA9?\xC3\xA9"},
      {"https://host.example/%7Efoo%2F", "https://host.example/%7Efoo%2F"},
      {"http://host.example/x ?q", "http://host.example/x ?q"},
      // Given back as written, and the nearest texts that are not.
      {"http://host-1.example:8080/a/b?q=1", "http://host-1.example:8080/a/b?q=1"},
      {"http://host.example:/a", "http://host.example/a"},
      {"http://host.example:80/a?q", "http://host.example/a?q"},
      {"http://Host.example/a", "http://host.example/a"},
      {"http://host.example/a/.b", "http://host.example/a/.b"},
      {"http://host.example/a\t", "http://host.example/a"},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(normalize_url(c.url), c.expected) << c.url;
  }
}

TEST(NormalizeUrl, NormalFormReadsBackAsItself) {
  // Texts whose plain reading would leave something that a second reading changes: whitespace
  // uncovered at the end, or a host ending in what reads as a port.
  const UrlCase cases[] = {
      {"http://host.example/a #f", "http://host.example/a"},
      {"http://host.example/p?q #f", "http://host.example/p?q"},
      {"http://host.example/a ?", "http://host.example/a"},
      {"http://host.example/a\xC2\xA0?#", "http://host.example/a"},
      {"http://host.example/x /.", "http://host.example/x"},
      {"http://host.example/x /. /.", "http://host.example/x"},
      {"http://host.example/a/b /c/..", "http://host.example/a/b"},
      {"http://host.example/a/.. /.", "http://host.example/"},
      {"http://host.example/a/ .. /.", "http://host.example/a/ .."},
      {"http://host.example/a/  /.", "http://host.example/a/"},
      {"http://host.example #f", "http://host.example/"},
      {"http://host.example:80./", "http://host.example/"},
      {"http://host.example::/", "http://host.example/"},
      {"http://host.example:80:/", "http://host.example/"},
      {"http://a.:8080./", "http://a:8080/"},
      {"http://host.example:81:82/", "http://host.example:81:82/"},
      {"http://:./", std::nullopt},
      {"http://::/", std::nullopt},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(normalize_url(c.url), c.expected) << c.url;
  }
}

TEST(NormalizeUrl, PathDotSegments) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"", "/"},
      {"/", "/"},
      {"/a", "/a"},
      {"/a/", "/a/"},
      {"/.", "/"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/a/..", "/"},
      {"/a/.", "/a"},
      {"/a/./b", "/a/b"},
      {"/a/b/../../c", "/c"},
      {"/a/b/../../../../c", "/c"},
      {"/a//b", "/a//b"},
      {"//", "//"},
      {"/a//../b", "/a/b"},
      {"/.../a", "/.../a"},
      {"/.a/..b/", "/.a/..b/"},
  };
  const std::string host = "http://host.example";
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_url(host + c.path), host + c.expected) << c.path;
    EXPECT_EQ(normalize_url(host + c.path + "?q"), host + c.expected + "?q") << c.path;
  }
}

TEST(SplitUrl, Table) {
  struct Case {
    std::string url;
    bool ok;
    std::string scheme, host, path;
  };
  const Case cases[] = {
      {"HTTPS://Host:81/Feed?x=1#top", true, "https", "host:81", "/Feed?x=1"},
      {"http://host", true, "http", "host", "/"},
      {"http://host/", true, "http", "host", "/"},
      {"http://Example.COM/A/b", true, "http", "example.com", "/A/b"},
      {"http://user:pw@Example.com/a", true, "http", "example.com", "/a"},
      {"http://a@b@c/x", true, "http", "c", "/x"},
      {"http://host?q=1", true, "http", "host?q=1", "/"},
      {"http://host#frag/x", true, "http", "host", "/"},
      {"http://host/a#b/c", true, "http", "host", "/a"},
      {"http://host/a/b@c", true, "http", "host", "/a/b@c"},
      {"http://host/a://b", true, "http", "host", "/a://b"},
      {"http://[::1]:8080/x", true, "http", "[::1]:8080", "/x"},
      {"FTP://h/x", true, "ftp", "h", "/x"},
      {"://host/x", true, "", "host", "/x"},
      {"host/path", false, "", "", ""},
      {"mailto:ops@example.org", false, "", "", ""},
      {"", false, "", "", ""},
      {"http:///feed", false, "", "", ""},
      {"http://", false, "", "", ""},
      {"http://user@/feed", false, "", "", ""},
      {"http://user@", false, "", "", ""},
      {"http://#x", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto parts = split_url(c.url);
    ASSERT_EQ(parts.has_value(), c.ok);
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->path, c.path);
  }
}

TEST(CutPort, Table) {
  struct PortCase {
    std::string host;
    std::string name;
    std::string port;
  };
  const PortCase cases[] = {
      {"example.org", "example.org", ""},
      {"example.org:8080", "example.org", "8080"},
      {"example.org:", "example.org", ""},
      {"[::1]:8080", "::1", "8080"},
      {"[::1]", "::1", ""},
      {"[::1]:", "::1", ""},
      {"[fe80::1%25eth0]", "fe80::1%25eth0", ""},
      {"127.0.0.1:80", "127.0.0.1", "80"},
  };
  for (const PortCase& c : cases) {
    url::HostAndPort cut = url::cut_port(c.host);
    EXPECT_EQ(cut.name, c.name) << c.host;
    EXPECT_EQ(cut.port, c.port) << c.host;
  }
}

TEST(ResolveLink, Table) {
  const char* base = "https://Host.Example/feeds/rss.xml";
  struct Case {
    const char* feed_url;
    const char* reference;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {base, "item/1", "https://host.example/feeds/item/1"},
      {base, "/a", "https://host.example/a"},
      {base, "/", "https://host.example/"},
      {base, "../up", "https://host.example/up"},
      {base, "../../../up", "https://host.example/up"},
      {base, "./same", "https://host.example/feeds/same"},
      {base, "//cdn.host.example/x", "https://cdn.host.example/x"},
      {base, "?page=2", "https://host.example/feeds/?page=2"},
      {base, "#top", "https://host.example/feeds/"},
      {base, "  item/1\n", "https://host.example/feeds/item/1"},
      {base, "a/b:c", "https://host.example/feeds/a/b:c"},
      {base, ":x", "https://host.example/feeds/:x"},
      {base, "", std::nullopt},
      {base, " \t ", std::nullopt},
      // Absolute references are used as they are, then normalised.
      {base, "HTTP://Other.Example:80/x/../y#f", "http://other.example/y"},
      {base, "mailto:someone@host.example", std::nullopt},
      {base, "ftp://host.example/file", std::nullopt},
      {base, "javascript:void(0)", std::nullopt},
      {base, "urn:uuid:1234", std::nullopt},
      {base, "host.example:8080/x", std::nullopt},
      {base, "c++:x", std::nullopt},
      // The base's scheme, host with port, and directory.
      {"http://u:p@H.Example:8080/a/b", "c", "http://h.example:8080/a/c"},
      {"http://h.example", "c", "http://h.example/c"},
      {"http://h.example/dir/", "c", "http://h.example/dir/c"},
      {"HTTPS://h.example/dir/feed#frag/x", "c", "https://h.example/dir/c"},
      {"http://h.example/a/b", "?q", "http://h.example/a/?q"},
      {"http://h.example/a/b", "#f", "http://h.example/a/"},
      {"ftp://h.example/a/b", "c", std::nullopt},
      {"not a url", "c", std::nullopt},
      {"not a url", "https://h.example/x", "https://h.example/x"},
      {"http:///a/b", "c", std::nullopt},
      // A query in the feed URL belongs neither to its host nor to its directory.
      {"https://h.example/a/feed?path=/x/y", "item", "https://h.example/a/item"},
      {"https://h.example/a/feed?path=/x/y", "/item", "https://h.example/item"},
      {"https://h.example?feed=rss/2", "item", "https://h.example/item"},
      {"https://h.example?feed=rss/2", "/item", "https://h.example/item"},
      {"https://h.example?feed=rss/2", "//cdn.example/x", "https://cdn.example/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_link(c.feed_url, c.reference), c.expected)
        << c.feed_url << " + " << c.reference;
  }
}

TEST(MaskUserInfo, Table) {
  struct Case {
    const char* url;
    const char* expected;
  };
  const Case cases[] = {
      {"http://host.example/a", "http://host.example/a"},
      {"http://user:secret@host.example/a", "http://***@host.example/a"},
      {"https://a@b@Host.example:81/x@y", "https://***@Host.example:81/x@y"},
      {"http://@host.example", "http://***@host.example"},
      {"http://host.example/a@b", "http://host.example/a@b"},
      // Only a "/" ends the authority here.
      {"http://u@h?x@y/z", "http://***@y/z"},
      {"http://h#a@b/", "http://***@b/"},
      {"user@host.example/a", "user@host.example/a"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mask_user_info(c.url), c.expected) << c.url;
}

TEST(NormalizeUrl, LongInputsStayLinear) {
  // 4 MiB of one repeated piece: every step is a byte search or a single pass.
  std::string dots = "http://host.example";
  for (int i = 0; i < 1 << 20; ++i)
    dots += "/../";
  EXPECT_EQ(normalize_url(dots), "http://host.example/");
  std::string slashes = "http://host.example" + std::string(4 << 20, '/');
  EXPECT_EQ(normalize_url(slashes)->size(), slashes.size());
  std::string colons = "http://" + std::string(4 << 20, ':');
  // Each ":" in turn reads as an empty port, and no host is left.
  EXPECT_EQ(normalize_url(colons), std::nullopt);
  std::string spaces = "http://host.example/x" + std::string(4 << 20, ' ') + "#f";
  EXPECT_EQ(normalize_url(spaces), "http://host.example/x");
  std::string dot_spaces = "http://host.example/x";
  for (int i = 0; i < 1 << 19; ++i)
    dot_spaces += " /.";
  EXPECT_EQ(normalize_url(dot_spaces), "http://host.example/x");
  std::string ats = "http://" + std::string(4 << 20, '@');
  EXPECT_EQ(normalize_url(ats), std::nullopt);
}

// The output's host, port, path and query as the algorithm would split it again.
void expect_normal_form(const std::string& url, const std::string& out) {
  std::size_t sep = out.find("://");
  ASSERT_NE(sep, std::string::npos) << url;
  std::string scheme = out.substr(0, sep);
  ASSERT_TRUE(scheme == "http" || scheme == "https") << url;
  EXPECT_EQ(out.find('#'), std::string::npos) << url;
  std::size_t path_start = out.find('/', sep + 3);
  ASSERT_NE(path_start, std::string::npos) << url;
  std::string authority = out.substr(sep + 3, path_start - sep - 3);
  EXPECT_EQ(authority.find('@'), std::string::npos) << url;
  EXPECT_EQ(authority.find('?'), std::string::npos) << url;
  std::size_t colon = authority.rfind(':');
  std::string host = authority;
  if (colon != std::string::npos && (colon == 0 || authority[colon - 1] != ']') &&
      authority.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    std::string port = authority.substr(colon + 1);
    EXPECT_FALSE(port.empty()) << url;
    EXPECT_NE(port, scheme == "http" ? "80" : "443") << url;
    host = authority.substr(0, colon);
  }
  EXPECT_FALSE(host.empty()) << url;
  EXPECT_NE(host.back(), '.') << url;
  EXPECT_EQ(host.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << url;
  std::string rest = out.substr(path_start);
  std::size_t question = rest.find('?');
  std::string path = rest.substr(0, question);
  if (question != std::string::npos) {
    EXPECT_LT(question + 1, rest.size()) << url;
  }
  std::string segments = path + "/";
  EXPECT_EQ(segments.find("/./"), std::string::npos) << url;
  EXPECT_EQ(segments.find("/../"), std::string::npos) << url;
}

TEST(NormalizeUrl, RandomUrlsComeOutInNormalFormAndStayThere) {
  // Built from the pieces and characters that steer the algorithm, whitespace included.
  std::mt19937 random(12345);
  auto pick = [&](std::string_view chars, std::size_t most) {
    std::string out;
    for (std::size_t i = random() % (most + 1); i > 0; --i)
      out += chars[random() % chars.size()];
    return out;
  };
  const char* prefixes[] = {"http://", "HTTPS://", " http://"};
  int checked = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string url = prefixes[random() % 3];
    if (random() % 4 == 0) url += pick("aB:@9 ", 4) + "@";
    url += random() % 8 == 0 ? "[" + pick(":1aB", 4) + "]" : pick("aB9.-: ", 6);
    if (random() % 2 == 0) url += ":" + pick("0148.:", 3);
    url += "/?# "[random() % 4];
    url += pick("aB./?#%9@: \t", 12);
    std::optional<std::string> once = normalize_url(url);
    if (!once) continue;
    ++checked;
    expect_normal_form(url, *once);
    ASSERT_EQ(normalize_url(*once), once) << url;
    if (HasFailure()) return;
  }
  EXPECT_GT(checked, 100000);
}

}  // namespace
