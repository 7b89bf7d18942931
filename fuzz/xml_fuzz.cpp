// The markup reader on any text: tags and elements are views inside the document, in order and
// never overlapping; attributes have lowercase names; texts are trimmed; first_text is the text
// of the first element of the first name that has some.
#include <string>
#include <vector>

#include "adapter/text.hpp"
#include "support.hpp"
#include "xml/attributes.hpp"
#include "xml/elements.hpp"
#include "xml/tag.hpp"

namespace {

void check_attrs(const std::vector<feed::Attr>& attrs) {
  for (const feed::Attr& a : attrs) {
    FUZZ_CHECK(!a.name.empty());
    FUZZ_CHECK(a.name.find('=') == std::string::npos);
    FUZZ_CHECK(!fuzz::has_white_space(a.name));
    for (char c : a.name)
      FUZZ_CHECK(c < 'A' || c > 'Z');
  }
}

void check_text(const std::string& text, bool utf8) {
  FUZZ_CHECK(text.empty() ||
             (fuzz::white_space_at(text, 0) == 0 && !fuzz::ends_with_white_space(text)));
  if (utf8) FUZZ_CHECK(adapter::valid_utf8(text));
}

void check_tags(std::string_view doc) {
  std::size_t pos = 0;
  while (auto tag = feed::next_tag(doc, pos)) {
    FUZZ_CHECK(tag->start >= pos && tag->start < tag->end && tag->end <= doc.size());
    FUZZ_CHECK(doc[tag->start] == '<');
    std::string_view token = doc.substr(tag->start, tag->end - tag->start);
    FUZZ_CHECK(tag->name.empty() || fuzz::is_view_inside(tag->name, token));
    FUZZ_CHECK(tag->attrs.empty() || fuzz::is_view_inside(tag->attrs, token));
    FUZZ_CHECK(tag->cdata.empty() || fuzz::is_view_inside(tag->cdata, token));
    if (token.starts_with("<![CDATA[")) {
      FUZZ_CHECK(tag->name.empty() && tag->attrs.empty() && !tag->closing && tag->self_closing);
    } else {
      FUZZ_CHECK(tag->cdata.empty());
      FUZZ_CHECK(token.ends_with('>'));
      FUZZ_CHECK(!fuzz::has_white_space(tag->name));
      FUZZ_CHECK(tag->attrs.empty() || adapter::space_at(tag->attrs, 0) != 0);
      FUZZ_CHECK(tag->name.empty() || feed::name_matches(tag->name, tag->name));
      check_attrs(feed::parse_attrs(tag->attrs));
    }
    pos = tag->end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  std::string_view doc = fuzz::as_text(data, size);
  bool utf8 = adapter::valid_utf8(doc);
  check_tags(doc);

  for (std::string_view name : {"item", "entry", "title", "a:b", "link"}) {
    auto elements = feed::find_elements(doc, name);
    const char* after = doc.data();
    for (const feed::Element& e : elements) {
      FUZZ_CHECK(fuzz::is_view_inside(e.inner, doc));
      FUZZ_CHECK(e.inner.data() >= after);
      after = e.inner.data() + e.inner.size();
      check_attrs(e.attrs);
      check_text(feed::element_text(e.inner), utf8);
    }
    // first_text: the first element's text when it has some, else the next name's.
    auto first = feed::first_text(doc, {name, "description"});
    std::optional<std::string> expected;
    if (!elements.empty()) {
      std::string t = feed::element_text(elements[0].inner);
      if (!t.empty()) expected = t;
    }
    if (!expected) {
      auto other = feed::find_elements(doc, "description");
      if (!other.empty()) {
        std::string t = feed::element_text(other[0].inner);
        if (!t.empty()) expected = t;
      }
    }
    FUZZ_CHECK(first == expected);
  }
  check_text(feed::element_text(doc), utf8);
  FUZZ_CHECK(!feed::first_text(doc, {}).has_value());
  return 0;
}
