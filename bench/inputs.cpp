/*
 * Builds in memory the documents that the benchmarks read: feeds, an article page, a robots.txt
 * and a few degenerate inputs made by plain repetition. Text is assembled with put and cat, and
 * varied content comes from a Random that each such generator seeds for itself, so they share no
 * mutable state. For the two large feeds, fill_feed works out a size per item and asks a callback
 * for one item at a time; the callback writes the metadata and lets append_description fill the
 * rest with escaped HTML. Each draw moves the random state on, so adding, removing or reordering
 * draws changes the content that follows.
 */
#include "inputs.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

namespace bench {
namespace {

// Appends each piece: texts as they are, integers in decimal.
inline void put(std::string&) {}
// Appends the first piece and calls itself on the rest, until the overload without pieces ends the
// recursion.
template <class T, class... Rest>
void put(std::string& out, const T& first, const Rest&... rest) {
  // char and bool are integral types too, so a piece written as 'a' would come out as 97. Pass
  // single characters as strings.
  if constexpr (std::is_integral_v<T>) {
    out += std::to_string(first);
  } else {
    out += first;
  }
  put(out, rest...);
}
template <class... Pieces>
std::string cat(const Pieces&... pieces) {
  std::string out;
  put(out, pieces...);
  return out;
}

// Two digits with a leading zero.
std::string two(std::size_t n) {
  // For example, 7 gives "07" and 28 gives "28". Nothing is cut off, so a value of 100 or more
  // gives more than two digits.
  return n < 10 ? cat("0", n) : cat(n);
}

std::string hex6(std::size_t n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(6, '0');
  // Fills from the last digit to the first, four bits at a time: 0x1A2B gives "001a2b". Bits above
  // the lowest 24 are dropped. The test decrements i after comparing, so the body sees 5 down to 0
  // without the unsigned index wrapping.
  for (std::size_t i = 6; i-- > 0; n >>= 4)
    out[i] = digits[n & 15];
  return out;
}

// xorshift64*: fixed seeds, so every generator gives the same bytes everywhere.
class Random {
 public:
  // The seed must not be zero: shifts and exclusive-ors of zero stay zero, and every draw would
  // then be 0.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    // The product is only the output. The state keeps the value before the multiplication, and the
    // next call goes on from that.
    return state_ * 0x2545F4914F6CDD1DULL;
  }
  // Gives 0 to n - 1. n must not be zero, since the remainder would be undefined.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// The order matters: the first 49 entries are common words, and topic_word starts at "council",
// index 49. No entry holds an ASCII ampersand, angle bracket or double quote, which is why words
// can go into titles and attributes without escaping.
constexpr std::array<std::string_view, 96> words = {
    "the",       "of",        "and",      "to",         "in",        "a",          "is",
    "that",      "for",       "it",       "as",         "was",       "with",       "be",
    "by",        "on",        "not",      "he",         "this",      "are",        "or",
    "his",       "from",      "at",       "which",      "but",       "have",       "an",
    "had",       "they",      "you",      "were",       "their",     "one",        "all",
    "we",        "can",       "her",      "has",        "there",     "been",       "if",
    "more",      "when",      "will",     "would",      "who",       "so",         "no",
    "council",   "river",     "market",   "harbour",    "election",  "research",   "library",
    "committee", "weather",   "festival", "transport",  "minister",  "hospital",   "budget",
    "report",    "community", "station",  "university", "museum",    "technology", "science",
    "café",      "naïve",     "Zürich",   "São",        "Paulo",     "Kraków",     "résumé",
    "Ångström",  "façade",    "über",     "Straße",     "coöperate", "—",          "“quoted”",
    "2024",      "17",        "42%",      "€3.50",      "£12",       "Tuesday",    "March",
    "north",     "east",      "evening",  "morning",    "village",
};

// An HTML sentence: words, sometimes a link or an inline element, sometimes an "&".
void html_sentence(Random& rng, std::string& out, std::string_view base) {
  // 8 to 19 pieces.
  std::size_t n = 8 + rng.below(12);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    std::string_view w = words[rng.below(words.size())];
    // The word is drawn before the roll, so each piece uses up at least two draws. Rolls 0 to 4
    // each come up about once in a hundred, and the rest write the plain word; roll 3 discards the
    // word and puts an escaped ampersand in its place.
    std::size_t roll = rng.below(100);
    if (roll == 0) {
      put(out, "<a href=\"", base, "/topic/", rng.below(500), "\">", w, "</a>");
    } else if (roll == 1) {
      put(out, "<em>", w, "</em>");
    } else if (roll == 2) {
      put(out, "<strong>", w, "</strong>");
    } else if (roll == 3) {
      out += "&amp;";
    } else if (roll == 4) {
      put(out, w, "&nbsp;", words[rng.below(words.size())]);
    } else {
      out += w;
    }
  }
  // One sentence in five ends as a question. The trailing space separates it from the next
  // sentence, and callers that close a paragraph remove the last one.
  out += rng.below(5) == 0 ? "? " : ". ";
}

// Markup as character data, as feeds carry it in description and content.
void append_escaped(std::string& out, std::string_view s) {
  for (char c : s) {
    // Each character is escaped once, references included: "&amp;" becomes "&amp;amp;", so one
    // round of XML decoding gives the HTML back with its own references intact. Bytes of
    // multi-byte characters match no case and pass through.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string_view topic_word(Random& rng) {
  // If entries are added to or removed from the common words, both 49s must move with them, as
  // must the 49 used for table cells in article_page.
  return words[49 + rng.below(words.size() - 49)];
}

std::string title_words(Random& rng) {
  std::string out;
  // 4 to 9 words.
  std::size_t n = 4 + rng.below(6);
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out += ' ';
    out += topic_word(rng);
  }
  return out;
}

// Monday comes first; the offset in day_name relies on it.
constexpr std::array<std::string_view, 7> day_names = {"Mon", "Tue", "Wed", "Thu",
                                                       "Fri", "Sat", "Sun"};

// Both the most items a filled feed can have and the divisor that sets their size.
constexpr std::size_t feed_items = 2000;
// Room left below the body limit for the closing tags.
constexpr std::size_t feed_budget = body_limit - 2048;

// One item per step, each about the same size, so that 2,000 of them fill the budget.
template <class MakeItem>
std::string fill_feed(std::string head, std::string_view tail, MakeItem make_item) {
  std::string out = std::move(head);
  out.reserve(body_limit);
  // The subtraction is unsigned, so head and tail together must fit in feed_budget. With 4,000,000
  // bytes left, each item would aim at 2,000.
  std::size_t per_item = (feed_budget - out.size() - tail.size()) / feed_items;
  for (std::size_t i = 0; i < feed_items; ++i) {
    std::string item = make_item(i, per_item);
    // The first item that doesn't fit ends the feed, so there may be fewer than feed_items.
    // Counting the tail here means that the closing tags still fit within the budget.
    if (out.size() + item.size() + tail.size() > feed_budget) break;
    out += item;
  }
  out += tail;
  return out;
}

// Bytes of text the HTML gives, near enough: tags out, each reference one byte, spaces kept.
std::size_t text_size(std::string_view html) {
  // Expects HTML before append_escaped, since it looks for real tags. "<p>a&amp;b</p>" counts 3:
  // the a, the reference at its ampersand, and the b. A bare ampersand would hide everything up to
  // the next semicolon, and a multi-byte character counts once per byte.
  std::size_t n = 0;
  bool in_tag = false, in_ref = false;
  for (char c : html) {
    if (in_tag) {
      in_tag = c != '>';
    } else if (in_ref) {
      in_ref = c != ';';
    } else if (c == '<') {
      in_tag = true;
    } else {
      in_ref = c == '&';
      ++n;
    }
  }
  return n;
}

// Escaped HTML paragraphs appended to the item until it is about `size` bytes long and its
// text is well over the length at which a pass would fetch the linked page.
void append_description(Random& rng, std::string& item, std::size_t size, std::string_view base) {
  constexpr std::size_t least_text = 1260;
  std::size_t text = 0;
  // Both goals must be met, so a small size still yields at least least_text bytes of text and the
  // item then grows beyond size.
  while (item.size() < size || text < least_text) {
    std::string paragraph = "<p>";
    std::size_t sentences = 2 + rng.below(4);
    for (std::size_t i = 0; i < sentences; ++i) {
      // Stops partway through a paragraph once both goals are met. The paragraph is measured
      // before escaping, which lengthens it, so the item usually ends somewhat over size.
      if (item.size() + paragraph.size() >= size && text + text_size(paragraph) >= least_text)
        break;
      html_sentence(rng, paragraph, base);
    }
    // The test matters when no sentence was added: the paragraph then ends in the ">" of its
    // opening tag, which must stay.
    if (paragraph.back() == ' ') paragraph.pop_back();
    paragraph += "</p>\n";
    text += text_size(paragraph) + 1;
    // Escaping comes after the count because text_size can't recognise tags that are already
    // escaped.
    append_escaped(item, paragraph);
  }
}

// 1 March 2024 was a Friday.
std::string_view day_name(std::size_t day_of_march) {
  // Day 1 gives index 4, "Fri"; day 4 gives index 0, "Mon".
  return day_names[(day_of_march + 3) % 7];
}

}  // namespace

std::string rss_feed(std::string_view base) {
  Random rng(0x5EED0001);
  std::string head = cat(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n"
      "<title>Bench News</title>\n<link>",
      base,
      "/</link>\n<description>Every story of the day, in full.</description>\n"
      "<language>en</language>\n<lastBuildDate>Fri, 01 Mar 2024 12:00:00 GMT</lastBuildDate>\n");
  // The callback draws from the same rng on each call, so an item's content depends on the items
  // made before it.
  return fill_feed(std::move(head), "</channel>\n</rss>\n", [&](std::size_t i, std::size_t size) {
    std::string link = cat(base, "/2024/03/story-", i, ".html");
    // Each date part stays in its valid range for any i, and the weekday agrees with the day. Item
    // 30 gets "Sun, 03 Mar 2024 06:30:30 GMT".
    std::string item =
        cat("<item>\n<title>", title_words(rng), "</title>\n<link>", link,
            "</link>\n<guid isPermaLink=\"true\">", link, "</guid>\n<dc:creator>Desk ", i % 17,
            "</dc:creator>\n<pubDate>", day_name(1 + i % 28), ", ", two(1 + i % 28), " Mar 2024 ",
            two(i % 24), ":", two(i % 60), ":", two((i * 7) % 60), " GMT</pubDate>\n<description>");
    // The target is lowered to leave room for the closing tags and for the overshoot of the last
    // paragraph. size must be at least 110, or the unsigned subtraction wraps to a huge target.
    append_description(rng, item, size - 110, base);
    item += "</description>\n</item>\n";
    return item;
  });
}

std::string atom_feed(std::string_view base) {
  // The same seed as rss_feed, so the first titles agree; the contents can drift apart once
  // descriptions stop at different sizes.
  Random rng(0x5EED0001);
  std::string head =
      cat("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
          "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>Bench News</title>\n<link href=\"",
          base, "/\"/>\n<link rel=\"self\" href=\"", base, "/atom.xml\"/>\n<id>", base,
          "/</id>\n<updated>2024-03-01T12:00:00Z</updated>\n");
  return fill_feed(std::move(head), "</feed>\n", [&](std::size_t i, std::size_t size) {
    std::string time = cat(two(i % 24), ":", two(i % 60), ":", two((i * 7) % 60));
    // Both timestamps show the same clock time, but published is at +01:00 and updated at UTC, so
    // each entry is updated one hour after it was published.
    std::string entry =
        cat("<entry>\n<title type=\"text\">", title_words(rng),
            "</title>\n<link rel=\"alternate\" type=\"text/html\" href=\"", base, "/2024/03/story-",
            i, ".html\"/>\n<id>tag:news.example.org,2024:story-", i, "</id>\n<author><name>Desk ",
            i % 17, "</name></author>\n<published>2024-03-", two(1 + i % 28), "T", time,
            "+01:00</published>\n<updated>2024-03-", two(1 + i % 28), "T", time,
            "Z</updated>\n<content type=\"html\">");
    // As in rss_feed, the reduced target leaves room for the closing tags and some overshoot, and
    // size must not be below 100.
    append_description(rng, entry, size - 100, base);
    entry += "</content>\n</entry>\n";
    return entry;
  });
}

std::string article_page() {
  Random rng(0x5EED0002);
  // 3.5 MiB less 4 KiB, or 3,665,920 bytes.
  constexpr std::size_t page_size = 3 * 1024 * 1024 + 512 * 1024 - 4096;
  std::string out;
  // The extra room is for the last section, which is written whole and so runs past page_size.
  out.reserve(page_size + 65536);
  out +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>The long read: a river, a market and a council</title>\n"
      "<link rel=\"stylesheet\" href=\"/assets/site.css\">\n<style>\n";
  for (std::size_t i = 0; i < 400; ++i) {
    put(out, ".block-", i, " { margin: ", i % 24, "px 0; padding: 0 ", i % 16, "px; color: #",
        hex6(rng.below(0x1000000)), "; }\n.block-", i,
        " > a:hover { text-decoration: underline; }\n");
  }
  out += "</style>\n<script>\n";
  for (std::size_t i = 0; i < 300; ++i) {
    // Drawn once into a variable because the function body uses the same number twice.
    std::size_t limit = rng.below(1000);
    // The script holds bare "<" and "&&" and quoted tags. In HTML these are raw text up to the
    // closing script tag, so a reader that takes them for markup would go wrong here.
    put(out, "function track", i, "(e) { if (e.x < ", limit, " && e.y > 0) { queue.push('<b>", i,
        "</b>'); } return e.x <= ", limit, "; }\n");
  }
  out +=
      "</script>\n</head>\n<body class=\"article-page\">\n<header class=\"site\">\n"
      "<a class=\"logo\" href=\"/\"><img src=\"/logo.svg\" alt=\"Bench News\"></a>\n<nav>\n<ul>\n";
  for (std::size_t i = 0; i < 60; ++i) {
    put(out, "<li><a href=\"/section/", i, "\">", topic_word(rng), "</a></li>\n");
  }
  out += "</ul>\n</nav>\n</header>\n<div class=\"layout\">\n<aside class=\"related\">\n<ul>\n";
  for (std::size_t i = 0; i < 40; ++i) {
    put(out, "<li><a href=\"/2024/02/", i, "\">", title_words(rng), "</a></li>\n");
  }
  out += "</ul>\n</aside>\n<article class=\"story\">\n<h1>A river, a market and a council</h1>\n";
  out += "<p class=\"byline\">By <a href=\"/people/desk\">The Desk</a> &middot; 1 March 2024</p>\n";
  // Set before the loop because its length counts towards the page size. Its script has a quoted
  // closing paragraph tag that is not markup either.
  std::string_view tail =
      "</article>\n</div>\n<footer>\n<nav><a href=\"/about\">About</a> <a href=\"/contact\">"
      "Contact</a></nav>\n<p>&copy; 2024 Bench News</p>\n</footer>\n<script>\n"
      "window.dataLayer = window.dataLayer || []; if (a < b) { send('</p>'); }\n"
      "</script>\n</body>\n</html>\n";
  std::size_t section = 0;
  // Sections are added whole until the size is reached, so the finished page is at least page_size
  // long and goes over by less than one section.
  while (out.size() + tail.size() < page_size) {
    put(out, "<section id=\"s", section, "\">\n<h2>", title_words(rng), "</h2>\n");
    std::size_t blocks = 6 + rng.below(6);
    for (std::size_t b = 0; b < blocks; ++b) {
      // Kinds 0 to 5 each come up about once in 20 blocks; the other 14 values give ordinary
      // paragraphs.
      std::size_t kind = rng.below(20);
      if (kind == 0) {
        out += "<blockquote><p>";
        // With an empty base the links are relative to the site root, as in "/topic/12".
        html_sentence(rng, out, "");
        out += "</p></blockquote>\n";
      } else if (kind == 1) {
        out += "<ul>\n";
        for (std::size_t k = 0; k < 4; ++k)
          put(out, "<li>", title_words(rng), "</li>\n");
        out += "</ul>\n";
      } else if (kind == 2) {
        out += "<table class=\"data\">\n";
        for (std::size_t r = 0; r < 3; ++r) {
          put(out, "<tr><td>", words[rng.below(49)], "</td><td>", rng.below(10000), "</td><td>",
              topic_word(rng), "</td></tr>\n");
        }
        out += "</table>\n";
      } else if (kind == 3) {
        put(out, "<figure><img src=\"/img/", rng.below(100000), ".jpg\" alt=\"", title_words(rng),
            "\" width=\"800\" height=\"450\"/><figcaption>", title_words(rng),
            "</figcaption></figure>\n");
      } else if (kind == 4) {
        // A comment, then a script whose string holds an opening div that must not count as an
        // element.
        put(out, "<!-- ad slot ", section, " --><div class=\"ad\"><script>render(", rng.below(100),
            ", '<div>');</script></div>\n");
      } else if (kind == 5) {
        put(out, "<style>.inline-", section, " { display: none; }</style>\n");
      } else {
        put(out, "<p class=\"block-", rng.below(400), "\">");
        std::size_t sentences = 3 + rng.below(5);
        for (std::size_t k = 0; k < sentences; ++k) {
          html_sentence(rng, out, "");
          // Three separate draws after each sentence, so a sentence may be followed by none, some
          // or all of these elements.
          if (rng.below(12) == 0) out += "<br/>";
          if (rng.below(15) == 0) put(out, "<span class=\"note\">", rng.below(99), "</span> ");
          if (rng.below(20) == 0) out += "<code>x &lt; y</code> ";
        }
        // A sentence, note or code element leaves a space at the end, but a line break doesn't,
        // hence the test.
        if (out.back() == ' ') out.pop_back();
        out += "</p>\n";
      }
    }
    out += "</section>\n";
    ++section;
  }
  out += tail;
  return out;
}

std::string tiny_items_feed(std::string_view base) {
  std::string out = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Tiny</title>\n";
  // Room for 64 bytes per item, or 2,560,000 in all. This only saves reallocations; a long base
  // makes the string grow beyond it.
  out.reserve(40000 * 64);
  for (std::size_t i = 0; i < 40000; ++i) {
    // The number is in both title and link, so no two items are alike.
    put(out, "<item><title>Note ", i, "</title><link>", base, "/n/", i, "</link></item>\n");
  }
  out += "</channel></rss>\n";
  return out;
}

std::string amp_run() {
  // 3,145,728 ampersands, none of which ever gets a name or a semicolon.
  return std::string(3 * 1024 * 1024, '&');
}

std::string amp_item() {
  // The run goes in unescaped, so the description isn't well-formed XML.
  return cat(
      "<rss version=\"2.0\"><channel><item><title>Amp</title>"
      "<link>https://news.example.org/amp</link><description>",
      amp_run(), "</description></item></channel></rss>\n");
}

std::string script_pairs() {
  std::string out;
  // The pair of tags is 17 bytes long, so this is the exact final size.
  out.reserve(100000 * 17);
  for (std::size_t i = 0; i < 100000; ++i)
    out += "<script></script>";
  return out;
}

std::string nested_items() {
  std::string out;
  // Six bytes per tag. None of the 200,000 items is ever closed, so a reader that tracks depth
  // goes 200,000 levels deep.
  out.reserve(200000 * 6);
  for (std::size_t i = 0; i < 200000; ++i)
    out += "<item>";
  return out;
}

std::string large_robots() {
  Random rng(0x5EED0003);
  std::string out = "# Robots for a large site\n\nSitemap: https://news.example.org/sitemap.xml\n";
  // Appends n rules to whatever group was opened last. All groups draw from the one rng, so their
  // rules differ.
  auto rules = [&](std::size_t n) {
    for (std::size_t r = 0; r < n; ++r) {
      std::string_view key = rng.below(3) == 0 ? "Allow" : "Disallow";
      std::string_view w = topic_word(rng);
      // Six path shapes, between them covering plain prefixes, "*" wildcards, "$" end anchors,
      // query strings and a trailing comment that is not part of the rule.
      switch (rng.below(6)) {
        case 0:
          put(out, key, ": /", w, "/", rng.below(1000), "/\n");
          break;
        case 1:
          put(out, key, ": /*.", w, "$\n");
          break;
        case 2:
          put(out, key, ": /", w, "/*/print?id=", rng.below(99), "  # printable pages\n");
          break;
        case 3:
          put(out, key, ": /archive/", rng.below(30), "*/", w, "$\n");
          break;
        case 4:
          put(out, key, ": /search?q=", w, "&page=*\n");
          break;
        default:
          put(out, key, ": /", w, "-", rng.below(100000), "\n");
      }
    }
  };
  for (std::size_t g = 0; g < 600; ++g) {
    put(out, "\nUser-agent: crawler", g, "\nUser-agent: Spider-", g, "\n");
    // Every fifth group has a delay with a fraction: group 5 gets 5.5 and group 20 gets 0.5 again.
    if (g % 5 == 0) put(out, "Crawl-delay: ", g % 20, ".5\n");
    rules(12);
  }
  out += "\nUser-agent: *\nCrawl-delay: 2\n";
  rules(3000);
  // The named group comes after the "*" group, so a reader can't settle on the fallback before it
  // has gone through the whole text.
  out += "\n# ours\nUser-agent: BenchBot\nCrawl-delay: 1\n";
  rules(3000);
  return out;
}

std::string robots_path(std::size_t i) {
  // A generator of its own per index: the path depends on i alone, so paths can be asked for in
  // any order.
  Random rng(0x5EED0004 + i);
  std::string_view w = topic_word(rng);
  // The shapes follow those of the rules in large_robots, so archive, search and print paths have
  // rules they may match. The word goes in as it is, so a path can hold non-ASCII bytes or a bare
  // "%".
  switch (i % 5) {
    case 0:
      return cat("/", w, "/", rng.below(1000), "/story-", i, ".html");
    case 1:
      return cat("/archive/", rng.below(30), "/2024/", w);
    case 2:
      return cat("/search?q=", w, "&page=", rng.below(20));
    case 3:
      return cat("/", w, "/x/print?id=", rng.below(99));
    default:
      return cat("/", w, "-", rng.below(100000));
  }
}

std::string tiny_feed(std::string_view base) {
  return cat(
      "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Tiny</title>\n"
      "<item><title>One</title><link>",
      base,
      "/one</link><pubDate>Fri, 01 Mar 2024 12:00:00 GMT</pubDate>"
      "<description>&lt;p&gt;Hello, world.&lt;/p&gt;</description></item>\n"
      "</channel></rss>\n");
}

std::string page_feed(std::string_view base) {
  // The description is a single short sentence, far less than the text append_description gives an
  // item; the link leads to page.html under base.
  return cat(
      "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Long read</title>\n"
      "<item><title>A river, a market and a council</title><link>",
      base,
      "/page.html</link><pubDate>Fri, 01 Mar 2024 12:00:00 GMT</pubDate>"
      "<description>The whole story is on the page.</description></item>\n"
      "</channel></rss>\n");
}

std::string tiny_page() {
  return "<!DOCTYPE html>\n<html><head><title>Tiny</title></head>"
         "<body><article><p>Hello, world.</p></article></body></html>\n";
}

}  // namespace bench
