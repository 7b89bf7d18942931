// A run started with the cursor of an earlier one writes only what the host has not received.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "loopback_server.hpp"

namespace testing_support {
namespace {

std::string cursor_setting(std::string_view cursor) {
  return "cursor = \"" + std::string(cursor) + "\"\n";
}

TEST(Cursor, SecondRunWithTheLastCursorRepeatsNothing) {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b");
  const std::string text_a = text_of_bytes(1200, "one "), text_b = text_of_bytes(1201, "two ");
  server.serve("/feed.xml", rss_feed({{a, "A", "Sat, 02 Mar 2024 08:00:00 +0100", text_a},
                                      {b, "B", std::nullopt, text_b}}));
  server.start();
  const std::string feed = server.url("/feed.xml");
  TempFile first_config(config_text({feed}));

  RunResult first = run_adapter(adapter_args(first_config.path()));
  const std::string cursor = cursor_of({{b, "", "B"}, {a, "2024-03-02T07:00:00Z", "A"}});
  ASSERT_EQ(first.out, joined({hello_line, doc_line(a, text_a, "feed", "A", "2024-03-02T07:00:00Z"),
                               doc_line(b, text_b, "feed", "B"), mark_line(cursor), done_line}));
  std::vector<std::string> lines = split_lines(first.out);
  ASSERT_EQ(cursor_in(lines[lines.size() - 2]), cursor);

  TempFile second_config(config_text({feed}, cursor_setting(cursor)));
  RunResult second = run_adapter(adapter_args(second_config.path()));

  EXPECT_EQ(second.out, joined({hello_line, mark_line(cursor), done_line}));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
}

TEST(Cursor, OnlyItemsMissingFromTheCursorAreNew) {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b");
  const std::string text = text_of_bytes(1200);
  server.serve("/feed.xml", rss_feed({{a, "Old title", std::nullopt, text},
                                      {b, "B", std::nullopt, text},
                                      // Same link, new title: a new item for the host.
                                      {a, "New title", std::nullopt, text}}));
  server.start();
  const ItemId old_a{a, "", "Old title"}, id_b{b, "", "B"}, new_a{a, "", "New title"};
  TempFile config(config_text({server.url("/feed.xml")}, cursor_setting(cursor_of({old_a}))));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out, joined({hello_line, doc_line(b, text, "feed", "B"),
                             doc_line(a, text, "feed", "New title"),
                             mark_line(cursor_of({new_a, id_b, old_a})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Cursor, CursorOfAnotherCatalogIsIgnored) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(1200);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  const std::string cursor = cursor_of({{a, "", "A"}});
  TempFile config(
      config_text({server.url("/feed.xml")}, cursor_setting("feed-2:" + cursor.substr(7))));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out,
            joined({hello_line, doc_line(a, text, "feed", "A"), mark_line(cursor), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace testing_support
