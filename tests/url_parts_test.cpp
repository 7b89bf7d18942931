#include "fetch/url_parts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string url;
  bool ok;
  std::string scheme, host, path;
};

TEST(SplitUrl, Table) {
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
    auto parts = feed::split_url(c.url);
    ASSERT_EQ(parts.has_value(), c.ok);
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->path, c.path);
  }
}

}  // namespace
