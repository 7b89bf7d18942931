#include "xml/markup.hpp"

#include <cstring>

namespace feed {

std::optional<Markup> next_markup(std::string_view document, std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  if (from >= document.size()) return std::nullopt;
  const char* lt =
      static_cast<const char*>(std::memchr(document.data() + from, '<', document.size() - from));
  if (lt == nullptr) return std::nullopt;
  const std::size_t start = static_cast<std::size_t>(lt - document.data());
  const std::string_view rest = document.substr(start);
  Markup m;
  m.start = start;

  if (rest.starts_with("<![CDATA[")) {
    m.kind = MarkupKind::cdata;
    std::size_t close = document.find("]]>", start + 9);
    if (close == npos) {
      m.body = document.substr(start + 9);
      m.end = document.size();
    } else {
      m.body = document.substr(start + 9, close - start - 9);
      m.end = close + 3;
    }
    return m;
  }

  std::size_t close = npos;
  std::size_t close_len = 1;
  if (rest.starts_with("<!--")) {
    close = document.find("-->", start + 4);
    close_len = 3;
    m.kind = MarkupKind::passed_over;
  } else if (rest.starts_with("<?")) {
    close = document.find("?>", start + 2);
    close_len = 2;
    m.kind = MarkupKind::passed_over;
  } else if (rest.starts_with("<!")) {
    close = document.find('>', start + 2);
    m.kind = MarkupKind::passed_over;
  } else {
    close = document.find('>', start + 1);
    if (close == npos) return std::nullopt;  // the "<" and all after it are text
    m.kind = MarkupKind::tag;
    m.body = document.substr(start + 1, close - start - 1);
    m.end = close + 1;
    return m;
  }
  if (close == npos) {
    m.kind = MarkupKind::hides_rest;
    m.end = document.size();
  } else {
    m.end = close + close_len;
  }
  return m;
}

}  // namespace feed
