#include "xml/markup.hpp"

#include "xml/find_byte.hpp"

namespace feed {

std::optional<Markup> next_markup(std::string_view document, std::size_t from) {
  constexpr auto npos = std::string_view::npos;
  if (from >= document.size()) return std::nullopt;
  const std::size_t start = find_byte(document, from, '<');
  if (start == npos) return std::nullopt;
  Markup m;
  m.start = start;
  const char second = start + 1 < document.size() ? document[start + 1] : '\0';

  if (second != '!' && second != '?') {
    const std::size_t close = find_byte(document, start + 1, '>');
    if (close == npos) return std::nullopt;  // the "<" and all after it are text
    m.kind = MarkupKind::tag;
    m.body = document.substr(start + 1, close - start - 1);
    m.end = close + 1;
    return m;
  }

  const std::string_view rest = document.substr(start);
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
  m.kind = MarkupKind::passed_over;
  if (rest.starts_with("<!--")) {
    close = document.find("-->", start + 4);
    close_len = 3;
  } else if (second == '?') {
    close = document.find("?>", start + 2);
    close_len = 2;
  } else {
    close = document.find('>', start + 2);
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
