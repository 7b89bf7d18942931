// The reading path of a pass, piece by piece, over the generated inputs.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "adapter/records.hpp"
#include "driver/poll.hpp"
#include "driver/seen.hpp"
#include "feed/feed.hpp"
#include "inputs.hpp"
#include "page/page_text.hpp"
#include "page/text_shape.hpp"
#include "robots/robots.hpp"
#include "text/text.hpp"
#include "xml/entities.hpp"

namespace {

// Times the steps a pass takes over its input: reading items, page text, entity decoding, the
// UTF-8 check, tidying, robots rules, the set of seen items and writing records. Benchmarks that
// run over several inputs take an accessor function rather than a string, so an input is generated
// only when a benchmark that runs asks for it. Inputs and other setup are obtained ahead of the
// state loop and stay out of the timing. The derived inputs build on the generated ones: the item
// lists are parsed from feeds, and the loose text and the records are built from those items.
constexpr std::string_view feed_url = "https://news.example.org/feed.xml";

// Each input is made once, the first time a benchmark asks for it.
const std::string& rss() {
  static const std::string s = bench::rss_feed();
  return s;
}
const std::string& atom() {
  static const std::string s = bench::atom_feed();
  return s;
}
// Shares its name with the namespace page, as robots() does with robots. A name before "::" is
// looked up among namespaces and types only, so page::tidy_text still finds the namespace.
const std::string& page() {
  static const std::string s = bench::article_page();
  return s;
}
const std::string& tiny_items() {
  static const std::string s = bench::tiny_items_feed();
  return s;
}
const std::string& amp() {
  static const std::string s = bench::amp_run();
  return s;
}
const std::string& amp_item() {
  static const std::string s = bench::amp_item();
  return s;
}
const std::string& scripts() {
  static const std::string s = bench::script_pairs();
  return s;
}
const std::string& nested() {
  static const std::string s = bench::nested_items();
  return s;
}
const std::string& robots() {
  static const std::string s = bench::large_robots();
  return s;
}
const std::vector<feed::Item>& rss_items() {
  static const std::vector<feed::Item> items = feed::read_items(rss(), feed_url);
  return items;
}
// The three benchmarks of the seen set share this one parse, so the cost of reading the feed falls
// outside their loops.
const std::vector<feed::Item>& tiny_item_list() {
  static const std::vector<feed::Item> items = feed::read_items(tiny_items(), feed_url);
  return items;
}

// Takes the bytes of one iteration and must be called after the loop, when iterations() holds the
// full count: 10 iterations over 3 MiB report 30 MiB, which the library divides by the time.
void bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void read_items(benchmark::State& state, const std::string& (*input)()) {
  const std::string& doc = input();
  std::size_t items = 0;
  for (auto _ : state) {
    // The result lives inside the loop body, so freeing the items is timed along with reading
    // them.
    auto result = feed::read_items(doc, feed_url);
    items = result.size();
    benchmark::DoNotOptimize(result);
  }
  bytes(state, doc.size());
  // The count from the last iteration, not a sum; it shows at a glance whether the reader found
  // the items the input holds.
  state.counters["items"] = static_cast<double>(items);
}
// The second argument only names the case, reported as read_items/rss; the third is the accessor,
// passed uncalled.
BENCHMARK_CAPTURE(read_items, rss, rss)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_items, atom, atom)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_items, tiny_items, tiny_items)->Unit(benchmark::kMillisecond);
// The inputs from here on are degenerate. Compare their bytes per second with those of rss, since
// the times differ with input size.
BENCHMARK_CAPTURE(read_items, amp_item, amp_item)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_items, amp, amp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_items, scripts, scripts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_items, nested, nested)->Unit(benchmark::kMillisecond);

// What a pass does to a fetched feed: the items, then each item's text in its final shape.
void feed_pass(benchmark::State& state, const std::string& (*input)()) {
  const std::string& doc = input();
  for (auto _ : state) {
    // Only the summed sizes are kept, so a text is dropped before the next is read, and the one
    // sum keeps the work of all items from being optimized away.
    std::size_t text_bytes = 0;
    for (const feed::FoundItem& found : feed::find_items(doc, feed_url)) {
      text_bytes += page::tidy_text(feed::read_text(doc, found)).size();
    }
    benchmark::DoNotOptimize(text_bytes);
  }
  bytes(state, doc.size());
}
BENCHMARK_CAPTURE(feed_pass, rss, rss)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(feed_pass, atom, atom)->Unit(benchmark::kMillisecond);

void page_text(benchmark::State& state, const std::string& (*input)()) {
  const std::string& html = input();
  for (auto _ : state) {
    auto result = page::page_text(html);
    benchmark::DoNotOptimize(result);
  }
  bytes(state, html.size());
}
BENCHMARK_CAPTURE(page_text, article, page)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_text, amp, amp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_text, scripts, scripts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_text, nested, nested)->Unit(benchmark::kMillisecond);

void decode_entities(benchmark::State& state, const std::string& (*input)()) {
  const std::string& text = input();
  for (auto _ : state) {
    auto result = xml::decode_entities(text);
    benchmark::DoNotOptimize(result);
  }
  bytes(state, text.size());
}
// The feed is dense with references: every tag of every description is escaped.
BENCHMARK_CAPTURE(decode_entities, rss, rss)->Unit(benchmark::kMillisecond);
// Every byte opens a reference that no ";" closes. A decoder that searched to the end from each
// "&" would take about 5 trillion steps over 3 MiB, so quadratic work is plain here.
BENCHMARK_CAPTURE(decode_entities, amp, amp)->Unit(benchmark::kMillisecond);

// The check every fetched body gets before it is read.
void valid_utf8(benchmark::State& state, const std::string& (*input)()) {
  const std::string& body = input();
  for (auto _ : state) {
    bool valid = text::valid_utf8(body);
    benchmark::DoNotOptimize(valid);
  }
  bytes(state, body.size());
}
BENCHMARK_CAPTURE(valid_utf8, rss, rss)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(valid_utf8, article, page)->Unit(benchmark::kMicrosecond);

// The texts of all items of the feed, with the blank lines and spaces a page walk leaves.
const std::string& loose_text() {
  static const std::string s = [] {
    std::string out;
    // Leaves four newlines, with a space and a tab among them, between one text and the next, plus
    // spaces at both ends of each text.
    for (const feed::Item& item : rss_items()) {
      out += "  ";
      out += item.text;
      out += " \n\n\n \t\n";
    }
    return out;
  }();
  return s;
}

void tidy_text(benchmark::State& state, const std::string& (*input)()) {
  // The input is const, so each iteration tidies the same loose text and not the result of the one
  // before.
  const std::string& text = input();
  for (auto _ : state) {
    auto result = page::tidy_text(text);
    benchmark::DoNotOptimize(result);
  }
  bytes(state, text.size());
}
BENCHMARK_CAPTURE(tidy_text, item_texts, loose_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tidy_text, amp, amp)->Unit(benchmark::kMillisecond);

void parse_robots(benchmark::State& state) {
  const std::string& body = robots();
  std::size_t rules = 0;
  for (auto _ : state) {
    auto result = robots::parse_robots(body, bench::robots_token);
    rules = result.rules.size();
    benchmark::DoNotOptimize(result);
  }
  bytes(state, body.size());
  state.counters["rules"] = static_cast<double>(rules);
}
BENCHMARK(parse_robots)->Unit(benchmark::kMillisecond);

void robots_allows(benchmark::State& state) {
  const robots::Robots parsed = robots::parse_robots(robots(), bench::robots_token);
  std::vector<std::string> paths;
  // Built up front so that the loop times the matching and not the making of strings.
  for (std::size_t i = 0; i < 256; ++i)
    paths.push_back(bench::robots_path(i));
  std::size_t allowed = 0;
  for (auto _ : state) {
    // Reset on each iteration, so the counter reports one sweep over the 256 paths and does not
    // grow with the iteration count.
    allowed = 0;
    for (const std::string& path : paths)
      allowed += robots::robots_allows(parsed.rules, path);
    benchmark::DoNotOptimize(allowed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
  state.counters["allowed"] = static_cast<double>(allowed);
}
BENCHMARK(robots_allows)->Unit(benchmark::kMicrosecond);

// 40,000 distinct items through a set that holds 2,048: every call is a miss and an eviction.
void is_new(benchmark::State& state) {
  const std::vector<feed::Item>& items = tiny_item_list();
  // Kept across iterations. Later sweeps miss too only if the oldest go first: a sweep then ends
  // holding items 37,953 to 40,000, and the next starts again at item 1.
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  for (auto _ : state) {
    std::size_t fresh = 0;
    for (const feed::Item& item : items)
      fresh += seen.is_new(item);
    benchmark::DoNotOptimize(fresh);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(is_new)->Unit(benchmark::kMillisecond);

// The same 40,000 items judged against the set the first pass left, as each later pass does.
void new_items(benchmark::State& state) {
  const std::vector<feed::Item>& items = tiny_item_list();
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  // Called for its effect on the set; the answers are dropped.
  for (const feed::Item& item : items)
    seen.is_new(item);
  for (auto _ : state) {
    std::vector<bool> fresh = driver::new_items(seen, items);
    benchmark::DoNotOptimize(fresh);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items.size()));
}
BENCHMARK(new_items)->Unit(benchmark::kMillisecond);

// The text of a mark once the set is full: 2,048 hashes.
void to_cursor(benchmark::State& state) {
  driver::SeenItems seen = driver::SeenItems::from_cursor(std::nullopt);
  // Far more distinct items than the set holds, so it is full before the timing starts.
  for (const feed::Item& item : tiny_item_list())
    seen.is_new(item);
  for (auto _ : state) {
    std::string cursor = seen.to_cursor();
    benchmark::DoNotOptimize(cursor);
  }
}
BENCHMARK(to_cursor)->Unit(benchmark::kMicrosecond);

// Tidies the texts here, ahead of the loop in emit_to, so that only the writing of records is
// timed.
std::vector<adapter::Record> doc_records() {
  std::vector<adapter::Record> records;
  for (const feed::Item& item : rss_items()) {
    records.push_back(
        driver::doc_record(item, {page::tidy_text(item.text), driver::TextSource::feed}));
  }
  return records;
}

void emit_to(benchmark::State& state) {
  const std::vector<adapter::Record> records = doc_records();
  // The kernel discards what is written here, so disk speed does not enter the result.
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null == nullptr) {
    state.SkipWithError("cannot open /dev/null");
    // Returns before the loop, which would otherwise hand a null stream to emit_to.
    return;
  }
  for (auto _ : state) {
    for (const adapter::Record& record : records) {
      if (!adapter::emit_to(null, record)) state.SkipWithError("emit_to failed");
    }
  }
  // Closed after the loop, so a last flush of the stream's buffer is not timed.
  std::fclose(null);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * records.size()));
}
BENCHMARK(emit_to)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace. The BENCHMARK lines above register
// their cases during static initialization, before main runs them.
BENCHMARK_MAIN();
