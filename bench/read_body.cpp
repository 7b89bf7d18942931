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

// The whole file in one string of its size, as a fetched body arrives.
bool read_whole(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(size));
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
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
