// What a pass does to a fetched body, without the network: the peer of the other readers in
// bench/compare. Usage: bench_read_body feed FILE [FEED-URL] | bench_read_body page FILE
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "feed.hpp"
#include "page/page_text.hpp"
#include "page/text_shape.hpp"

namespace {

bool read_whole(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    out.append(buffer, n);
  bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc >= 3 ? argv[1] : "";
  if ((mode != "feed" && mode != "page") || argc > 4) {
    std::fprintf(stderr, "usage: %s feed FILE [FEED-URL] | %s page FILE\n", argv[0], argv[0]);
    return 2;
  }
  std::string body;
  if (!read_whole(argv[2], body)) {
    std::perror(argv[2]);
    return 1;
  }
  std::size_t items = 0, text_bytes = 0, shortest = 0;
  if (mode == "feed") {
    std::string_view url = argc == 4 ? argv[3] : "https://news.example.org/feed.xml";
    for (const feed::Item& item : feed::read_items(body, url)) {
      std::string text = feed::tidy_text(item.text);
      shortest = items == 0 ? text.size() : std::min(shortest, text.size());
      text_bytes += text.size();
      ++items;
    }
  } else {
    std::string text = feed::tidy_text(feed::page_text(body).text);
    items = 1;
    text_bytes = shortest = text.size();
  }
  std::printf("items %zu text_bytes %zu shortest %zu\n", items, text_bytes, shortest);
  return 0;
}
