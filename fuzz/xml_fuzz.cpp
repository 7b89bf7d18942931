// The markup reader on any text: tags and elements are views inside the document, in order and
// never overlapping; attributes have lowercase names; texts are trimmed; first_text is the text
// of the first element of its name, when it has some.
#include <string>
#include <vector>

#include "support.hpp"
#include "text/text.hpp"
#include "xml/attributes.hpp"
#include "xml/elements.hpp"
#include "xml/entities.hpp"
#include "xml/markup.hpp"

namespace {

// The reader read plainly from its rules: a scanner that also names what next_tag passes over.
enum class Kind { tag, cdata, passed_over, hides_rest };

// start and end are byte offsets into the document, with end one past the last byte. For
// hides_rest, end is the document's size.
struct Token {
  Kind kind;
  std::size_t start, end;
  std::string_view body;  // a tag's text between "<" and ">", or a CDATA section's content
};

// Gives nothing when there is no "<" left, or when a tag has no ">". The order of the prefix tests
// matters: CDATA sections and comments also begin with "<!", so they must be tried before the
// declaration.
std::optional<Token> reference_markup(std::string_view doc, std::size_t from) {
  std::size_t lt = doc.find('<', from);
  if (lt == std::string_view::npos) return std::nullopt;
  std::string_view rest = doc.substr(lt);
  // skip keeps the opening marker from serving as its own end: in "<!-->" the search for "-->"
  // starts at 4, so that text is an unterminated comment.
  auto ends = [&](std::string_view marker, std::size_t skip) -> Token {
    std::size_t e = rest.find(marker, skip);
    if (e == std::string_view::npos) return {Kind::hides_rest, lt, doc.size(), {}};
    return {Kind::passed_over, lt, lt + e + marker.size(), {}};
  };
  if (rest.starts_with("<![CDATA[")) {
    std::size_t e = rest.find("]]>", 9);
    // An unterminated section runs to the end of the document and still counts as CDATA. For
    // "<![CDATA[ab]]>" e is 11, the content is 2 bytes long and the token ends at 9 + 2 + 3 = 14.
    std::string_view content = rest.substr(9, e == std::string_view::npos ? rest.npos : e - 9);
    return Token{Kind::cdata, lt, lt + 9 + content.size() + (e == rest.npos ? 0 : 3), content};
  }
  if (rest.starts_with("<!--")) return ends("-->", 4);
  if (rest.starts_with("<?")) return ends("?>", 2);
  if (rest.starts_with("<!")) return ends(">", 0);
  // The first ">" ends the tag, even inside a quoted attribute value.
  std::size_t gt = rest.find('>');
  if (gt == std::string_view::npos) return std::nullopt;
  return Token{Kind::tag, lt, lt + gt + 1, rest.substr(1, gt - 1)};
}

std::optional<xml::Tag> reference_next_tag(std::string_view doc, std::size_t from) {
  for (;;) {
    auto t = reference_markup(doc, from);
    // An unterminated comment, instruction or declaration ends the search, so no tag after it is
    // ever reported.
    if (!t || t->kind == Kind::hides_rest) return std::nullopt;
    if (t->kind == Kind::passed_over) {
      from = t->end;
      continue;
    }
    xml::Tag tag;
    tag.start = t->start;
    tag.end = t->end;
    if (t->kind == Kind::cdata) {
      // A CDATA section is reported as a tag without a name that closes itself, so
      // reference_elements neither matches it nor counts it in the depth.
      tag.cdata = t->body;
      tag.self_closing = true;
      return tag;
    }
    std::string_view body = t->body;
    if (!body.empty()) {
      // Both flags are read before the slashes are stripped. "<a href=x/>" is self-closing and its
      // attrs are " href=x", so the slash is not part of the value.
      tag.closing = body.front() == '/';
      tag.self_closing = body.back() == '/';
    }
    while (body.starts_with('/'))
      body.remove_prefix(1);
    while (body.ends_with('/'))
      body.remove_suffix(1);
    std::size_t space = 0;
    while (space < body.size() && fuzz::white_space_at(body, space) == 0)
      ++space;
    tag.name = body.substr(0, space);
    tag.attrs = body.substr(space);
    return tag;
  }
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool reference_name_matches(std::string_view name, std::string_view wanted) {
  if (equal_folded(name, wanted)) return true;
  // A wanted name with a prefix must match in full. One without also matches what follows the last
  // colon, so "dc:date" answers to "date" but "date" does not answer to "dc:date".
  if (wanted.find(':') != std::string_view::npos) return false;
  std::size_t colon = name.rfind(':');
  return colon != std::string_view::npos && equal_folded(name.substr(colon + 1), wanted);
}

std::vector<xml::Attr> reference_attrs(std::string_view raw) {
  std::vector<xml::Attr> attrs;
  std::string_view s = text::trim(raw);
  for (std::size_t eq = s.find('='); eq != std::string_view::npos; eq = s.find('=')) {
    std::string_view name;
    // Each word overwrites the one before, so the last word ahead of "=" is the name: in `checked
    // href="x"` the name is href and checked is dropped.
    text::for_each_word(text::trim(s.substr(0, eq)), [&](std::string_view w) { name = w; });
    std::string_view v = s.substr(eq + 1);
    while (!v.empty() && fuzz::white_space_at(v, 0) != 0)
      v.remove_prefix(fuzz::white_space_at(v, 0));
    std::string_view value;
    if (v.starts_with('"') || v.starts_with('\'')) {
      std::size_t close = v.find(v[0], 1);
      // Without a closing quote the value takes all that is left, and s becomes empty, which ends
      // the loop.
      value = v.substr(1, close == v.npos ? v.npos : close - 1);
      s = close == v.npos ? std::string_view() : v.substr(close + 1);
    } else {
      std::size_t end = 0;
      while (end < v.size() && fuzz::white_space_at(v, end) == 0)
        ++end;
      value = v.substr(0, end);
      s = v.substr(end);
    }
    // Must stay after s has moved past the value; skipping earlier would find the same "=" again
    // and never finish.
    if (name.empty()) continue;
    std::string lowered(name);
    for (char& c : lowered)
      c = lower(c);
    attrs.push_back({lowered, xml::decode_entities(value)});
  }
  return attrs;
}

// Elements inside another of the same name are not listed on their own.
// `<item><item>a</item></item>` takes the depth from 1 to 2, 1 and 0, and gives one element whose
// inner text is `<item>a</item>`.
std::vector<xml::Element> reference_elements(std::string_view doc, std::string_view wanted) {
  std::vector<xml::Element> out;
  std::size_t pos = 0;
  while (auto tag = reference_next_tag(doc, pos)) {
    pos = tag->end;
    if (tag->closing || !reference_name_matches(tag->name, wanted)) continue;
    auto attrs = reference_attrs(tag->attrs);
    if (tag->self_closing) {
      // The empty view has to point just behind the tag, because same_view compares addresses and
      // not only content.
      out.push_back({attrs, doc.substr(tag->end, 0)});
      continue;
    }
    // end starts at the document's size, so an element that is never closed takes the rest of the
    // document.
    std::size_t depth = 1, scan = tag->end, end = doc.size();
    while (auto t = reference_next_tag(doc, scan)) {
      scan = t->end;
      if (t->self_closing || !reference_name_matches(t->name, wanted)) continue;
      if (!t->closing) {
        ++depth;
      } else if (--depth == 0) {
        end = t->start;
        break;
      }
    }
    out.push_back({attrs, doc.substr(tag->end, end - tag->end)});
    // After a closed element scan lies behind the closing tag; after an unclosed one end is the
    // document's size, which stops the outer loop.
    pos = std::max(scan, end);
  }
  return out;
}

// Comments, processing instructions and declarations inside the text are dropped, and an
// unterminated one hides the rest: the reader's own choice where the rules leave it open.
std::string reference_text(std::string_view inner) {
  // A tag leaves a space and a comment leaves nothing: "a<br>b" gives "a b", while "a<!-- x -->b"
  // gives "ab". References are decoded in plain text only; CDATA content is added as it stands.
  std::string out;
  std::size_t pos = 0;
  while (auto t = reference_markup(inner, pos)) {
    out += xml::decode_entities(inner.substr(pos, t->start - pos));
    pos = t->end;
    if (t->kind == Kind::hides_rest) return std::string(text::trim(out));
    if (t->kind == Kind::tag || (t->kind == Kind::cdata && t->body.empty())) out += ' ';
    if (t->kind == Kind::cdata) out += t->body;
  }
  // Also takes in a "<" that no ">" follows, so "1 < 2" comes out whole.
  out += xml::decode_entities(inner.substr(pos));
  return std::string(text::trim(out));
}

bool same_attrs(const std::vector<xml::Attr>& a, const std::vector<xml::Attr>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].value != b[i].value) return false;
  }
  return true;
}

// Compares position as well as length, since two elements with equal text must not be mistaken for
// each other.
bool same_view(std::string_view a, std::string_view b) {
  return a.data() == b.data() && a.size() == b.size();
}

void check_attrs(const std::vector<xml::Attr>& attrs) {
  for (const xml::Attr& a : attrs) {
    FUZZ_CHECK(!a.name.empty());
    FUZZ_CHECK(a.name.find('=') == std::string::npos);
    FUZZ_CHECK(!fuzz::has_white_space(a.name));
    for (char c : a.name)
      FUZZ_CHECK(c < 'A' || c > 'Z');
  }
}

void check_text(const std::string& text, bool utf8) {
  // The empty case is tested first because white_space_at needs a valid index.
  FUZZ_CHECK(text.empty() ||
             (fuzz::white_space_at(text, 0) == 0 && !fuzz::ends_with_white_space(text)));
  if (utf8) FUZZ_CHECK(text::valid_utf8(text));
}

void check_tags(std::string_view doc) {
  std::size_t pos = 0;
  while (true) {
    auto tag = xml::next_tag(doc, pos);
    auto expected = reference_next_tag(doc, pos);
    FUZZ_CHECK(tag.has_value() == expected.has_value());
    if (!tag) break;
    FUZZ_CHECK(tag->start == expected->start && tag->end == expected->end);
    FUZZ_CHECK(tag->closing == expected->closing && tag->self_closing == expected->self_closing);
    // These compare content only; the checks on token below make sure that the views also lie in
    // the right place.
    FUZZ_CHECK(tag->cdata == expected->cdata && tag->name == expected->name &&
               tag->attrs == expected->attrs);
    FUZZ_CHECK(same_attrs(xml::parse_attrs(tag->attrs), reference_attrs(tag->attrs)));
    FUZZ_CHECK(xml::name_matches(tag->name, "item") == reference_name_matches(tag->name, "item"));
    FUZZ_CHECK(xml::name_matches(tag->name, "dc:date") ==
               reference_name_matches(tag->name, "dc:date"));
    // Besides checking the order, this guarantees progress: each tag ends beyond pos, so the loop
    // comes to an end.
    FUZZ_CHECK(tag->start >= pos && tag->start < tag->end && tag->end <= doc.size());
    FUZZ_CHECK(doc[tag->start] == '<');
    std::string_view token = doc.substr(tag->start, tag->end - tag->start);
    // Empty views are exempt, as a field that was never set points at no document.
    FUZZ_CHECK(tag->name.empty() || fuzz::is_view_inside(tag->name, token));
    FUZZ_CHECK(tag->attrs.empty() || fuzz::is_view_inside(tag->attrs, token));
    FUZZ_CHECK(tag->cdata.empty() || fuzz::is_view_inside(tag->cdata, token));
    if (token.starts_with("<![CDATA[")) {
      FUZZ_CHECK(tag->name.empty() && tag->attrs.empty() && !tag->closing && tag->self_closing);
    } else {
      FUZZ_CHECK(tag->cdata.empty());
      FUZZ_CHECK(token.ends_with('>'));
      FUZZ_CHECK(!fuzz::has_white_space(tag->name));
      FUZZ_CHECK(tag->attrs.empty() || text::space_at(tag->attrs, 0) != 0);
      FUZZ_CHECK(tag->name.empty() || xml::name_matches(tag->name, tag->name));
      check_attrs(xml::parse_attrs(tag->attrs));
    }
    pos = tag->end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  std::string_view doc = fuzz::as_text(data, size);
  bool utf8 = text::valid_utf8(doc);
  check_tags(doc);

  constexpr std::string_view names[] = {"item", "entry", "title", "a:b", "link"};
  for (std::string_view name : names) {
    auto elements = xml::find_elements(doc, name);
    auto expected_elements = reference_elements(doc, name);
    FUZZ_CHECK(elements.size() == expected_elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
      FUZZ_CHECK(same_view(elements[i].inner, expected_elements[i].inner));
      FUZZ_CHECK(same_attrs(elements[i].attrs, expected_elements[i].attrs));
      FUZZ_CHECK(xml::element_text(elements[i].inner) == reference_text(elements[i].inner));
    }
    const char* after = doc.data();
    for (const xml::Element& e : elements) {
      FUZZ_CHECK(fuzz::is_view_inside(e.inner, doc));
      // after is the end of the previous inner text, so this proves both document order and the
      // absence of overlap.
      FUZZ_CHECK(e.inner.data() >= after);
      after = e.inner.data() + e.inner.size();
      check_attrs(e.attrs);
      check_text(xml::element_text(e.inner), utf8);
    }
    // first_text: the first element's text when it has some; first_starts: its start tag.
    std::optional<std::string> expected;
    // Only the first element counts: if its text is empty, nothing is expected, even when a later
    // element has text.
    if (!elements.empty()) {
      std::string t = xml::element_text(elements[0].inner);
      if (!t.empty()) expected = t;
    }
    FUZZ_CHECK(xml::first_text(doc, name) == expected);
    std::size_t start = 0;
    xml::first_starts(doc, {&name, 1}, {&start, 1});
    // start was set to 0 above, so a missing element passes only if first_starts writes npos
    // itself.
    FUZZ_CHECK((start == std::string_view::npos) == elements.empty());
    if (!elements.empty()) {
      // Reading again from the reported offset must give the tag at that very place, and its end
      // must be where the first element's inner text begins.
      std::optional<xml::Tag> tag = xml::next_tag(doc, start);
      FUZZ_CHECK(tag && tag->start == start);
      FUZZ_CHECK(doc.data() + tag->end == elements[0].inner.data());
    }
  }
  // One scan for many names finds what a scan for each alone finds.
  std::size_t together[std::size(names)];
  xml::first_starts(doc, names, together);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::size_t alone = 0;
    xml::first_starts(doc, {&names[i], 1}, {&alone, 1});
    FUZZ_CHECK(together[i] == alone);
  }
  // The whole document is also read as if it were the inside of an element, so unmatched tags and
  // cut-off markup reach element_text too.
  check_text(xml::element_text(doc), utf8);
  FUZZ_CHECK(xml::element_text(doc) == reference_text(doc));
  return 0;
}
