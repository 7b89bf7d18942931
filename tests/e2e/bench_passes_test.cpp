// Single passes over the benchmarks' inputs: the records stay byte for byte what they were when
// the digests below were taken, whatever is done to make the pass faster.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_process.hpp"
#include "driver/seen.hpp"
#include "expected_records.hpp"
#include "feed/feed.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "inputs.hpp"
#include "loopback_server.hpp"

namespace testing_support {
namespace {

struct Case {
  const char* feed_path;
  std::string (*feed)(std::string_view base);
  std::size_t lines;     // records written, hello and done included
  std::uint64_t digest;  // FNV-1a of the records, the port and the cursors left out
};

const Case cases[] = {
    {"/rss.xml", bench::rss_feed, 1993, 4552264144260862499u},
    {"/atom.xml", bench::atom_feed, 1965, 15748268101128479449u},
    {"/tiny-items.xml", bench::tiny_items_feed, 40003, 7169560056026953949u},
    {"/page-item.xml", bench::page_feed, 4, 15368102959904797468u},
};

// The cursor a fresh run gives after reading these items, which are all distinct: the newest
// ones first, as many as the set keeps.
std::string expected_cursor(const std::vector<feed::Item>& items) {
  std::vector<ItemId> newest_first;
  for (auto item = items.rbegin();
       item != items.rend() && newest_first.size() < driver::SeenItems::capacity; ++item) {
    newest_first.push_back({item->link, item->published.value_or(""), item->title.value_or("")});
  }
  return cursor_of(newest_first);
}

// The records with the server's port written as PORT and each cursor emptied: both change from
// run to run, and the cursor is checked on its own.
std::string normalised(std::string_view records, std::string_view host) {
  std::string out;
  out.reserve(records.size());
  for (const std::string& line : split_lines(records)) {
    if (!cursor_in(line).empty()) {
      out += mark_line("");
    } else {
      std::string_view rest = line;
      for (std::size_t at = rest.find(host); at != std::string_view::npos; at = rest.find(host)) {
        out.append(rest.substr(0, at)).append("127.0.0.1:PORT");
        rest.remove_prefix(at + host.size());
      }
      out += rest;
    }
    out += '\n';
  }
  return out;
}

class BenchPass : public ::testing::TestWithParam<Case> {};

TEST_P(BenchPass, WritesTheSameRecords) {
  const Case& c = GetParam();
  LoopbackServer server;
  const std::string base = "http://" + server.host();
  const std::string body = c.feed(base);
  server.serve("/robots.txt", std::string(bench::pass_robots), "text/plain");
  server.serve(c.feed_path, body, "application/xml");
  server.serve("/page.html", bench::article_page(), "text/html");
  server.start();
  const std::string feed_url = server.url(c.feed_path);
  TempFile config(config_text({feed_url}));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.status, 0);
  // The items are all distinct: more than a cursor holds are told.
  const std::vector<feed::Item> items = feed::read_items(body, feed_url);
  EXPECT_EQ(run.err, items.size() > driver::SeenItems::capacity ? too_many_line(items.size()) : "");
  std::vector<std::string> lines = split_lines(run.out);
  ASSERT_EQ(lines.size(), c.lines);
  EXPECT_EQ(lines.front(), hello_line);
  EXPECT_EQ(lines.back(), done_line);
  EXPECT_EQ(cursor_in(lines[lines.size() - 2]), expected_cursor(items));
  EXPECT_EQ(driver::item_hash(normalised(run.out, server.host())), c.digest);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BenchPass, ::testing::ValuesIn(cases));

}  // namespace
}  // namespace testing_support
