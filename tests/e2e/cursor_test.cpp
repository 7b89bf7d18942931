// A run started with the cursor of an earlier one writes only what the host has not received.
#include <gtest/gtest.h>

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

// The cursor goes between the quotes unescaped, so it must hold no quote, backslash or line break,
// or the configuration would no longer parse as meant.
std::string cursor_setting(std::string_view cursor) {
  return "cursor = \"" + std::string(cursor) + "\"\n";
}

// A run over the feed, then one started with the cursor of the first run's last mark record.
struct TwoRuns {
  RunResult first;
  std::string cursor;
  RunResult second;
};

// Both configurations name the same feed, so the cursor is the only setting that differs between
// the runs. When the first run writes fewer than two lines, cursor and second stay empty and the
// caller's own assertions fail.
TwoRuns run_then_resume(const std::string& feed) {
  TwoRuns runs;
  TempFile first_config(config_text({feed}));
  runs.first = run_adapter(adapter_args(first_config.path()));
  EXPECT_EQ(runs.first.status, 0) << runs.first.err;
  std::vector<std::string> lines = split_lines(runs.first.out);
  // The size is unsigned: with one line, size() - 2 would wrap round and index far outside the
  // vector.
  if (lines.size() < 2) return runs;
  // A run that completes ends with a mark record and then the done record, so the last mark is the
  // second line from the end.
  runs.cursor = cursor_in(lines[lines.size() - 2]);
  TempFile second_config(config_text({feed}, cursor_setting(runs.cursor)));
  runs.second = run_adapter(adapter_args(second_config.path()));
  return runs;
}

TEST(Cursor, SecondRunWithTheLastCursorRepeatsNothing) {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b");
  const std::string text_a = text_of_bytes(driver::text_threshold, "one "),
                    text_b = text_of_bytes(driver::text_threshold + 1, "two ");
  // 08:00 at +0100 is 07:00 UTC, hence 2024-03-02T07:00:00Z in the record and in the cursor. The
  // second item has no date, which its identity holds as an empty string.
  server.serve("/feed.xml", rss_feed({{a, "A", "Sat, 02 Mar 2024 08:00:00 +0100", text_a},
                                      {b, "B", std::nullopt, text_b}}));
  server.start();

  TwoRuns runs = run_then_resume(server.url("/feed.xml"));

  // The item sent last stands first in a cursor, so b comes before a although the feed lists a
  // first.
  const std::string cursor = cursor_of({{b, "", "B"}, {a, "2024-03-02T07:00:00Z", "A"}});
  ASSERT_EQ(
      runs.first.out,
      joined(
          {hello_line,
           doc_line({.url = a, .text = text_a, .title = "A", .published = "2024-03-02T07:00:00Z"}),
           doc_line({.url = b, .text = text_b, .title = "B"}), mark_line(cursor), done_line}));
  ASSERT_EQ(runs.cursor, cursor);
  // With nothing new to send, the run still writes its mark, and the cursor in it is the one it
  // was given.
  EXPECT_EQ(runs.second.out, joined({hello_line, mark_line(cursor), done_line}));
  EXPECT_EQ(runs.second.err, "");
  EXPECT_EQ(runs.second.status, 0);
}

TEST(Cursor, SecondRunOverALongFeedSendsOnlyTheItemsThatFellOut) {
  // 52 items more than the cursor holds; their text is long enough that no page is fetched.
  constexpr std::size_t over = 52, count = driver::SeenItems::capacity + over;
  LoopbackServer server;
  const std::string text = text_of_bytes(driver::text_threshold);
  std::vector<std::string> links;
  std::vector<FeedItem> items;
  for (std::size_t i = 0; i < count; ++i) {
    links.push_back(server.url("/item/" + std::to_string(i)));
    items.push_back({links.back(), std::nullopt, std::nullopt, text});
  }
  server.serve("/feed.xml", rss_feed(items));
  server.start();

  TwoRuns runs = run_then_resume(server.url("/feed.xml"));

  // One record for each item, plus hello, mark and done.
  ASSERT_EQ(split_lines(runs.first.out).size(), count + 3);
  EXPECT_EQ(runs.first.err, too_many_line(count));
  std::vector<ItemId> held;
  // The test compares before it decrements, so i runs from count - 1 down to 52: the newest items,
  // newest first, exactly as many as the cursor holds.
  for (std::size_t i = count; i-- > over;)
    held.push_back({links[i], "", ""});
  ASSERT_EQ(runs.cursor, cursor_of(held));

  // The first 52 come back; the 52 hashes they push out are of items already sent.
  std::vector<std::string> expected{hello_line};
  std::vector<ItemId> now_held;
  for (std::size_t i = 0; i < over; ++i) {
    expected.push_back(doc_line({.url = links[i], .text = text}));
    // Inserting at the front puts each item sent later ahead of the earlier ones, so item 51 ends
    // up first and item 0 last of the 52.
    now_held.insert(now_held.begin(), {links[i], "", ""});
  }
  // The last 52 of held are items 52 to 103, the oldest it had. Leaving them out brings the list
  // back to the capacity: 52 new and capacity - 52 old.
  now_held.insert(now_held.end(), held.begin(), held.end() - over);
  expected.push_back(mark_line(cursor_of(now_held)));
  expected.push_back(done_line);
  EXPECT_EQ(runs.second.out, joined(expected));
  EXPECT_EQ(runs.second.err, too_many_line(count));
  EXPECT_EQ(runs.second.status, 0);
}

TEST(Cursor, OnlyItemsMissingFromTheCursorAreNew) {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b");
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{a, "Old title", std::nullopt, text},
                                      {b, "B", std::nullopt, text},
                                      // Same link, new title: a new item for the host.
                                      {a, "New title", std::nullopt, text}}));
  server.start();
  // An item is told apart by link, date and title together, so old_a and new_a differ although
  // their link is the same. Only old_a is in the cursor given, and only it is passed over.
  const ItemId old_a{a, "", "Old title"}, id_b{b, "", "B"}, new_a{a, "", "New title"};
  TempFile config(config_text({server.url("/feed.xml")}, cursor_setting(cursor_of({old_a}))));

  RunResult run = run_adapter(adapter_args(config.path()));

  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = b, .text = text, .title = "B"}),
                             doc_line({.url = a, .text = text, .title = "New title"}),
                             mark_line(cursor_of({new_a, id_b, old_a})), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Cursor, CursorOfAnotherCatalogIsIgnored) {
  LoopbackServer server;
  const std::string a = server.url("/a");
  const std::string text = text_of_bytes(driver::text_threshold);
  server.serve("/feed.xml", rss_feed({{a, "A", std::nullopt, text}}));
  server.start();
  const std::string cursor = cursor_of({{a, "", "A"}});
  // The first seven characters are the prefix "feed-1:". Changing only that leaves a hash that
  // would match the item, so the item is sent only if the prefix is checked.
  TempFile config(
      config_text({server.url("/feed.xml")}, cursor_setting("feed-2:" + cursor.substr(7))));

  RunResult run = run_adapter(adapter_args(config.path()));

  // The mark is back under the run's own prefix and holds nothing of the cursor that was ignored.
  EXPECT_EQ(run.out, joined({hello_line, doc_line({.url = a, .text = text, .title = "A"}),
                             mark_line(cursor), done_line}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace testing_support
