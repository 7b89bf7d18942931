// Deterministic inputs for the benchmarks: the same bytes on every machine and every run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fetch/policy.hpp"

namespace bench {

// The fetcher's body limit; the large feeds stay just under it.
using fetch::body_limit;
inline constexpr std::string_view default_base = "https://news.example.org";

// RSS 2.0, about 2,000 items whose escaped HTML descriptions give 1,200+ bytes of text each.
std::string rss_feed(std::string_view base = default_base);
// The same items as Atom entries with type="html" content.
std::string atom_feed(std::string_view base = default_base);
// A 3.5 MiB article page: head, styles, scripts, navigation, one long article, aside, footer.
std::string article_page();
// 40,000 items of a title and a link each.
std::string tiny_items_feed(std::string_view base = default_base);

// Degenerate inputs: they must cost no more per byte than an ordinary feed.
std::string amp_run();       // 3 MiB of "&", no ";"
std::string amp_item();      // one RSS item whose description is that run
std::string script_pairs();  // 100,000 "<script></script>"
std::string nested_items();  // 200,000 "<item>", never closed

// A robots.txt of about 2 MiB: many groups, and a long one for "benchbot".
std::string large_robots();
inline constexpr std::string_view robots_token = "benchbot";
// Paths to judge against large_robots().
std::string robots_path(std::size_t i);

// One item whose short text sends a pass to the article page at base + "/page.html".
std::string page_feed(std::string_view base = default_base);
// The robots.txt a single pass meets on the loopback host: the tiny items' links are refused,
// so their pass writes one skip record per item and fetches no page.
inline constexpr std::string_view pass_robots = "User-agent: *\nDisallow: /n/\n";

// One-item feed and a small page: what a process costs before the work starts.
std::string tiny_feed(std::string_view base = default_base);
std::string tiny_page();

}  // namespace bench
