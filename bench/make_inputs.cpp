// Writes the benchmark inputs into a directory, for scripts/bench and for looking at them.
// Usage: bench_make_inputs DIR [BASE-URL]
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "inputs.hpp"

namespace {

// Creates the file or truncates an old one, and returns false if opening, writing or closing
// fails. The directory must already exist, since fopen makes none.
bool write_file(const std::string& path, std::string_view contents) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(contents.data(), 1, contents.size(), f) == contents.size();
  // The close comes first so that it runs even after a short write. Its result counts too: stdio
  // may hold the last bytes until then, so a full disk can show up only here.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s DIR [BASE-URL]\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  std::string base = argc == 3 ? argv[2] : std::string(bench::default_base);
  // Pairs a file name with a function that builds the contents, so an input is generated only when
  // the loop reaches it and is freed before the next one is made. The feed lambdas hold base by
  // reference, so it must outlive the array.
  struct Output {
    const char* name;
    std::function<std::string()> make;
  };
  const Output outputs[] = {
      {"rss.xml", [&] { return bench::rss_feed(base); }},
      {"atom.xml", [&] { return bench::atom_feed(base); }},
      {"page.html", [] { return bench::article_page(); }},
      {"tiny-items.xml", [&] { return bench::tiny_items_feed(base); }},
      {"amp.txt", [] { return bench::amp_run(); }},
      {"amp-item.xml", [] { return bench::amp_item(); }},
      {"scripts.html", [] { return bench::script_pairs(); }},
      {"nested.xml", [] { return bench::nested_items(); }},
      {"robots.txt", [] { return bench::large_robots(); }},
      {"pass-robots.txt", [] { return std::string(bench::pass_robots); }},
      {"tiny.xml", [&] { return bench::tiny_feed(base); }},
      {"page-item.xml", [&] { return bench::page_feed(base); }},
      {"tiny.html", [] { return bench::tiny_page(); }},
  };
  for (const Output& out : outputs) {
    std::string path = dir + "/" + out.name;
    std::string contents = out.make();
    if (!write_file(path, contents)) {
      std::perror(path.c_str());
      // The first failure ends the run, and files already written stay in place.
      return 1;
    }
    std::printf("%-16s %9zu bytes\n", out.name, contents.size());
  }
  return 0;
}
