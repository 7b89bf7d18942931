#include "xml/attributes.hpp"

#include "text/text.hpp"
#include "xml/entities.hpp"

namespace xml {
namespace {

// The last whitespace-separated word of s (s has no whitespace at its end).
std::string_view last_word(std::string_view s) {
  std::size_t start = s.size();
  while (start > 0 && text::space_before(s, start) == 0)
    --start;
  return s.substr(start);
}

}  // namespace

std::vector<Attr> parse_attrs(std::string_view raw) {
  std::vector<Attr> attrs;
  std::string_view s = text::trim(raw);
  for (;;) {
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return attrs;
    // Words before the name are attributes without a value and are dropped.
    std::string_view name = last_word(text::trim_end(s.substr(0, eq)));
    std::string_view v = text::trim_start(s.substr(eq + 1));
    std::string_view value;
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
      std::size_t close = v.find(v.front(), 1);
      if (close == std::string_view::npos) {
        value = v.substr(1);
        s = {};
      } else {
        value = v.substr(1, close - 1);
        s = v.substr(close + 1);
      }
    } else {
      std::size_t end = text::find_space(v);
      value = v.substr(0, end);
      s = v.substr(end);
    }
    if (!name.empty()) attrs.push_back(Attr{text::ascii_lowercase(name), decode_entities(value)});
  }
}

const Attr* find_attr(const std::vector<Attr>& attrs, std::string_view name) {
  for (const Attr& a : attrs) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

}  // namespace xml
