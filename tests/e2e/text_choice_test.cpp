// Which text a new item's doc record carries: the item's own, or its linked page's.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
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

enum class Kind { doc, skip };

struct TextCase {
  const char* name;
  std::optional<std::string> item_text;  // the item's description; none when absent
  std::optional<std::string> page;       // the linked page's body; none answers 404
  std::string page_type;
  bool page_fetched;
  Kind kind;
  std::string expected;  // doc: the text in JSON form; skip: the reason. "{link}" is replaced.
  std::string from;      // doc only: "feed" or "page"
  std::string err;       // standard error; "{link}" is replaced
};

// Test names show the case's name rather than its bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

std::string with_link(std::string text, const std::string& link) {
  for (std::size_t at; (at = text.find("{link}")) != std::string::npos;) {
    text.replace(at, 6, link);
  }
  return text;
}

const std::string short_item = "Short text of the item.";

// The unit tests of the choice cover every case; these show the wiring in the real binary: a
// text of the item's own, a page's, a skip with the fetch's message, and a diagnostic beside a doc.
const TextCase text_cases[] = {
    {"ItemAtTheThresholdKeepsItsText", text_of_bytes(driver::text_threshold),
     html_page(text_of_bytes(driver::text_threshold + 1800, "omega ")), "text/html", false,
     Kind::doc, text_of_bytes(driver::text_threshold), "feed", ""},
    {"LongerPageWins", text_of_bytes(driver::text_threshold - 1, "alpha "),
     html_page(text_of_bytes(driver::text_threshold, "omega ")), "text/html", true, Kind::doc,
     text_of_bytes(driver::text_threshold, "omega "), "page", ""},
    {"EmptyItemWithMissingPageIsSkipped", std::nullopt, std::nullopt, "", true, Kind::skip,
     "{link}: 404", "", ""},
    {"ItemTextWithMissingPageKeepsItsText", short_item, std::nullopt, "", true, Kind::doc,
     short_item, "feed", "adapter-feed: {link}: 404\n"},
};

class TextChoice : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextChoice, OneItem) {
  const TextCase& c = GetParam();
  LoopbackServer server;
  const std::string link = server.url("/item");
  server.serve("/feed.xml", rss_feed({{link, "Item", std::nullopt, c.item_text}}),
               "application/rss+xml");
  if (c.page) server.serve("/item", *c.page, c.page_type);
  server.start();
  TempFile config(config_text({server.url("/feed.xml")}));

  RunResult run = run_adapter(adapter_args(config.path()));

  std::string record =
      c.kind == Kind::doc
          ? doc_line(
                {.url = link, .text = with_link(c.expected, link), .title = "Item", .from = c.from})
          : skip_line(link, with_link(c.expected, link));
  std::string mark = mark_line(cursor_of({{link, "", "Item"}}));
  EXPECT_EQ(run.out, hello_line + "\n" + record + "\n" + mark + "\n" + done_line + "\n");
  EXPECT_EQ(run.err, with_link(c.err, link));
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> expected_paths = {"/robots.txt", "/feed.xml"};
  if (c.page_fetched) expected_paths.push_back("/item");
  EXPECT_EQ(server.paths(), expected_paths);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextChoice, ::testing::ValuesIn(text_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing_support
