/*
 * Checks two steps of reading a Content-Type header: taking the media type out of it, and deciding
 * which kinds of document that type may stand for. The first step yields a trimmed, lower-case
 * type, which is the form the three filters are tested with, an empty type included.
 */
#include "fetch/media_type.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypeCase {
  std::string header;
  std::string type;
};

TEST(MediaType, FromContentType) {
  // A control byte other than tab, or a byte above ASCII, spoils the whole header, even after the
  // semicolon. The last row gives its length because a plain literal would stop at the zero byte.
  const TypeCase cases[] = {
      {"application/RSS+XML; charset=UTF-8", "application/rss+xml"},
      {"text/html", "text/html"},
      {"  TEXT/XML  ", "text/xml"},
      {"\ttext/html\t;charset=x", "text/html"},
      {"text/plain;", "text/plain"},
      {"; charset=utf-8", ""},
      {"", ""},
      {"text/ht\tml", "text/ht\tml"},
      {"text/html; charset=\xE9", ""},
      {"text/html\x01", ""},
      {"text/html\x7F", ""},
      {std::string("text/html\0x", 11), ""},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(fetch::media_type(c.header), c.type);
  }
}

struct FilterCase {
  std::string type;
  bool feed, page, robots;
};

TEST(MediaType, Filters) {
  // An empty type passes all three filters. Robots goes by the "text/" prefix, so "text/" passes
  // and "text" does not.
  const FilterCase cases[] = {
      {"", true, true, true},
      {"application/rss+xml", true, false, false},
      {"application/atom+xml", true, false, false},
      {"application/xml", true, false, false},
      {"text/xml", true, false, true},
      {"image/svg+xml", true, false, false},
      {"xml", true, false, false},
      {"text/plain", true, true, true},
      {"text/html", false, true, true},
      {"application/xhtml+xml", true, true, false},
      {"application/json", false, false, false},
      {"text/", false, false, true},
      {"text", false, false, false},
      {"text/plainer", false, false, true},
      {"text/xmls", false, false, true},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(fetch::accepts_feed(c.type), c.feed);
    EXPECT_EQ(fetch::accepts_page(c.type), c.page);
    EXPECT_EQ(fetch::accepts_robots(c.type), c.robots);
  }
}

}  // namespace
