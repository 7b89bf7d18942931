// The C++ reader people hold up, beside the adapter in scripts/bench: pugixml parses the document
// and walks to every item's title, link, date and content text; with "text", this program's own
// page_text then takes the text of each content, as the adapter does.
// Usage: bench_pugixml_peer feed|text FILE
#include <cstdio>
#include <string_view>

#include <pugixml.hpp>

#include "page/page_text.hpp"

namespace {

// The local part of a prefixed name.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (name == n) return true;
  }
  return false;
}

struct Walk : pugi::xml_tree_walker {
  bool with_text = false;
  std::size_t items = 0, bytes = 0;

  bool for_each(pugi::xml_node& node) override {
    if (node.type() != pugi::node_element || !is_one_of(local_name(node), {"item", "entry"})) {
      return true;
    }
    ++items;
    for (pugi::xml_node field : node.children()) {
      const std::string_view name = local_name(field);
      if (name == "link") {
        const pugi::xml_attribute href = field.attribute("href");
        bytes += std::string_view(href ? href.value() : field.text().get()).size();
      } else if (is_one_of(name, {"title", "pubDate", "published", "updated", "date"})) {
        bytes += std::string_view(field.text().get()).size();
      } else if (is_one_of(name, {"encoded", "content", "description", "summary"})) {
        const char* content = field.text().get();
        bytes +=
            with_text ? page::page_text(content).text.size() : std::string_view(content).size();
      }
    }
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? argv[1] : "";
  if (mode != "feed" && mode != "text") {
    std::fprintf(stderr, "usage: %s feed|text FILE\n", argv[0]);
    return 2;
  }
  pugi::xml_document document;
  if (!document.load_file(argv[2])) {
    std::fprintf(stderr, "%s: not read\n", argv[2]);
    return 1;
  }
  Walk walk;
  walk.with_text = mode == "text";
  document.traverse(walk);
  std::printf("items %zu bytes %zu\n", walk.items, walk.bytes);
  return 0;
}
