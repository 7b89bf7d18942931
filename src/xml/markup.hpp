// The one scanner for "<": finds the next tag, CDATA section, comment, processing instruction or
// declaration; and the tags it gives. Character data and the page walk read markup through
// next_markup, the element search through next_tag.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/scan.hpp"
#include "text/text.hpp"

namespace xml {

enum class MarkupKind {
  tag,          // "<" ... ">"
  cdata,        // "<![CDATA[" ... "]]>", or to the document end
  passed_over,  // a comment, processing instruction or "<!" declaration
  hides_rest,   // an unterminated comment, processing instruction or declaration
  unclosed,     // a "<" that opens no other construct and has no ">" after it
};

// How "<?" and the "<!" that opens neither a comment nor a CDATA section are read: in a feed as
// instructions and declarations with ends of their own; in a page as plain tags up to the next ">".
enum class Dialect { xml, html };

struct Markup {
  MarkupKind kind = MarkupKind::tag;
  std::size_t start = 0;  // offset of the "<"
  std::size_t end = 0;    // just after the construct; the document's end for hides_rest, unclosed
  std::string_view body;  // a tag's text between "<" and ">"; a CDATA section's content
};

namespace markup_detail {

// The construct that the "<!" or "<?" at `start` opens, or nothing when the dialect reads it as a
// plain tag.
inline std::optional<Markup> construct_at(std::string_view document, std::size_t start,
                                          Dialect dialect) {
  constexpr auto npos = std::string_view::npos;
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
  } else if (dialect == Dialect::html) {
    return std::nullopt;
  } else if (rest[1] == '?') {
    close = document.find("?>", start + 2);
    close_len = 2;
  } else {
    close = document.find('>', start + 2);
  }
  if (close == npos) {
    m.kind = MarkupKind::hides_rest;
    m.end = document.size();
  } else {
    m.kind = MarkupKind::passed_over;
    m.end = close + close_len;
  }
  return m;
}

}  // namespace markup_detail

// The first construct at or after `from`, or nothing when no "<" follows. Inline: every reader
// calls it once a tag, and plain tags are nearly all of them.
inline std::optional<Markup> next_markup(std::string_view document, std::size_t from,
                                         Dialect dialect = Dialect::xml) {
  if (from >= document.size()) return std::nullopt;
  const std::size_t start = text::find_byte(document, from, '<');
  if (start == std::string_view::npos) return std::nullopt;
  const char second = start + 1 < document.size() ? document[start + 1] : '\0';
  if (second == '!' || (second == '?' && dialect == Dialect::xml)) {
    if (std::optional<Markup> construct = markup_detail::construct_at(document, start, dialect)) {
      return construct;
    }
  }
  const std::size_t close = text::find_byte(document, start + 1, '>');
  Markup m;
  m.start = start;
  if (close == std::string_view::npos) {
    m.kind = MarkupKind::unclosed;
    m.end = document.size();
    return m;
  }
  m.kind = MarkupKind::tag;
  m.body = document.substr(start + 1, close - start - 1);
  m.end = close + 1;
  return m;
}

// Tags as the element search reads them: the tags and CDATA sections that next_markup finds.
struct Tag {
  std::string_view cdata;  // content of a CDATA section, a view into the document
  std::string_view name;   // as written, prefix kept; empty for CDATA
  std::string_view attrs;  // raw text after the name, from the whitespace that ended it
  std::size_t start = 0;   // offset of the "<"
  std::size_t end = 0;     // offset just after the token
  bool closing = false;
  bool self_closing = false;
};

// The Tag of a plain tag from `start` to `end` whose text between "<" and ">" is `body`. Inline:
// it is made for every tag an element search reads.
inline Tag plain_tag(std::size_t start, std::size_t end, std::string_view body) {
  Tag tag;
  tag.start = start;
  tag.end = end;
  if (body.empty()) return tag;
  tag.closing = body.front() == '/';
  tag.self_closing = body.back() == '/';
  std::size_t first = 0, last = body.size();
  while (first < last && body[first] == '/')
    ++first;
  while (last > first && body[last - 1] == '/')
    --last;
  body = body.substr(first, last - first);
  const std::size_t space = text::find_space(body);
  tag.name = body.substr(0, space);
  tag.attrs = body.substr(space);
  return tag;
}

// The next tag or CDATA section at or after `from`, passing over comments, processing
// instructions and <! ... >. Inline, as next_markup is: element searches look at every tag.
inline std::optional<Tag> next_tag(std::string_view document, std::size_t from) {
  for (;;) {
    std::optional<Markup> m = next_markup(document, from);
    if (!m || m->kind == MarkupKind::hides_rest || m->kind == MarkupKind::unclosed) {
      return std::nullopt;
    }
    if (m->kind == MarkupKind::tag) return plain_tag(m->start, m->end, m->body);
    if (m->kind == MarkupKind::cdata) {
      Tag tag;
      tag.start = m->start;
      tag.end = m->end;
      tag.cdata = m->body;
      tag.self_closing = true;
      return tag;
    }
    from = m->end;
  }
}

// False when no tag of that name, prefixed or not, can be in the document: its letters, in any
// case, are nowhere together. One byte search, where a scan for the tags would look at each tag.
bool may_hold_tag(std::string_view document, std::string_view name);

// name_matches once the cheap test has passed.
bool name_matches_slowly(std::string_view tag_name, std::string_view wanted);

// Equal ignoring ASCII case, or a plain wanted name equal to the local part of a prefixed name.
// Inline: searches ask it of every tag for several names, and the cheap test rejects most.
inline bool name_matches(std::string_view tag_name, std::string_view wanted) {
  // An empty name (as in "< b>") matches nothing.
  if (tag_name.empty() || wanted.empty()) return false;
  // Both ways to match end in the wanted name.
  if (tag_name.size() < wanted.size() ||
      text::ascii_lower(tag_name.back()) != text::ascii_lower(wanted.back())) {
    return false;
  }
  // Of the same length, only the whole name can match: a local part is shorter.
  if (tag_name.size() == wanted.size()) return text::equal_ignoring_ascii_case(tag_name, wanted);
  return name_matches_slowly(tag_name, wanted);
}

}  // namespace xml
