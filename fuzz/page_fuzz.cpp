// page_text and html_to_text on any markup: the text is tidy, the title is words, and the region
// chosen is the single substantial article or main element, or the whole page.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "page/html_references.hpp"
#include "page/page_text.hpp"
#include "page/text_shape.hpp"
#include "support.hpp"
#include "text/text.hpp"
#include "xml/elements.hpp"
#include "xml/entities.hpp"

namespace {

void check_shape(const page::PageText& shaped, bool utf8) {
  FUZZ_CHECK(shaped.text.find("\n\n") == std::string::npos);
  if (shaped.title) {
    FUZZ_CHECK(!shaped.title->empty());
    FUZZ_CHECK(fuzz::is_joined_words(*shaped.title));
  }
  // Bodies reach page_text checked as UTF-8. In other bytes, markup between the pieces of a broken
  // character can join them into a wide space once it is dropped, and the text is tidy only as far
  // as its bytes are characters.
  if (utf8) {
    FUZZ_CHECK(fuzz::is_tidy(shaped.text));
    FUZZ_CHECK(page::tidy_text(shaped.text) == shaped.text);
    FUZZ_CHECK(text::valid_utf8(shaped.text));
    FUZZ_CHECK(!shaped.title || text::valid_utf8(*shaped.title));
  }
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_block(std::string_view name) {
  return one_of(name, {"p", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "div", "pre",
                       "section", "blockquote"});
}

bool is_skipped(std::string_view name) {
  return one_of(name, {"script", "style", "noscript", "nav", "header", "footer", "aside"});
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the text after a skipped element's start tag goes on: after the ">" that follows the
// first "</" and the name (ASCII case ignored), or nowhere.
std::string_view after_end_tag(std::string_view rest, std::string_view name) {
  for (std::size_t p = rest.find("</"); p != std::string_view::npos; p = rest.find("</", p + 1)) {
    std::string_view candidate = rest.substr(p + 2, name.size());
    if (candidate.size() == name.size() &&
        std::equal(candidate.begin(), candidate.end(), name.begin(),
                   [](char a, char b) { return lower(a) == b; })) {
      std::size_t gt = rest.find('>', p);
      return gt == std::string_view::npos ? std::string_view() : rest.substr(gt + 1);
    }
  }
  return {};
}

void block_break(std::string& out) {
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  if (!out.empty() && out.back() != '\n') out += '\n';
}

// HTML text's references read plainly: "&", letters and digits, ";" for a name of the list (and
// "nbsp" a plain space); "&#" and the rest up to the first ";" within 12 bytes for a number. An
// "&" that is neither stays, and the reading goes on after it.
std::string reference_html_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    std::string_view rest = text.substr(i + 1);
    std::size_t name_end = 0;
    while (name_end < rest.size() && std::isalnum(static_cast<unsigned char>(rest[name_end])))
      ++name_end;
    if (name_end > 0 && name_end < rest.size() && rest[name_end] == ';') {
      std::string_view name = rest.substr(0, name_end);
      std::optional<std::string_view> characters =
          name == "nbsp" ? std::optional<std::string_view>(" ") : page::named_reference(name);
      if (characters) {
        out += *characters;
        i += name_end + 1;
        continue;
      }
    }
    std::size_t semi = rest.find(';');
    if (rest.starts_with('#') && semi != std::string_view::npos && semi < 12) {
      if (std::optional<char32_t> cp = xml::numeric_reference(rest.substr(0, semi))) {
        text::append_utf8(out, *cp);
        i += semi + 1;
        continue;
      }
    }
    out += '&';
  }
  return out;
}

// The walk over the markup, read plainly from its rules; the text helpers it calls are checked
// against their own rules elsewhere.
page::PageText reference_walk(std::string_view rest) {
  std::string out, title;
  bool in_title = false, title_done = false;
  while (true) {
    std::size_t lt = rest.find('<');
    if (lt == std::string_view::npos) break;
    std::string chunk;
    page::append_collapsed(chunk, reference_html_decode(rest.substr(0, lt)));
    if (in_title) title += chunk;
    out += chunk;
    std::string_view t = rest.substr(lt);
    if (t.starts_with("<!--") || t.starts_with("<![CDATA[")) {
      bool comment = t.starts_with("<!--");
      std::size_t e = t.find(comment ? "-->" : "]]>", comment ? 4 : 9);
      rest = e == std::string_view::npos ? std::string_view() : t.substr(e + 3);
      continue;
    }
    std::size_t gt = t.find('>', 1);
    if (gt == std::string_view::npos) {
      rest = t;
      break;
    }
    std::string_view body = t.substr(1, gt - 1);
    bool end_tag = body.starts_with('/');
    while (body.starts_with('/'))
      body.remove_prefix(1);
    std::string name;
    for (char c : body) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (!alnum) break;
      name += lower(c);
    }
    rest = t.substr(gt + 1);
    if (in_title) title += ' ';  // tags part the title's words as they part the text's
    if (is_block(name)) {
      block_break(out);
    } else if (name == "title") {
      // The title is that of the first title element that is closed and has words.
      if (end_tag && in_title) {
        if (text::join_words(title).empty()) {
          title.clear();
        } else {
          title_done = true;
        }
      }
      in_title = !end_tag && !title_done;
    } else if (!end_tag && is_skipped(name)) {
      rest = after_end_tag(rest, name);
      out += ' ';
    } else {
      out += ' ';
    }
  }
  page::append_collapsed(out, reference_html_decode(rest));
  page::PageText walked{page::tidy_text(out), std::nullopt};
  if (title_done) walked.title = text::join_words(title);
  return walked;
}

std::optional<std::string_view> substantial(std::string_view html, std::string_view name) {
  auto found = xml::find_elements(html, name);
  if (found.size() == 1 && found[0].inner.size() > 200) return found[0].inner;
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return -1;
  std::string_view html = fuzz::as_text(data, size);
  bool utf8 = text::valid_utf8(html);

  page::PageText extracted = page::page_text(html);
  check_shape(extracted, utf8);
  page::PageText whole = page::html_to_text(html);
  check_shape(whole, utf8);
  FUZZ_CHECK(extracted.title == whole.title);
  // The reference's text is tidied: the same only where the text is tidy, so for UTF-8 input.
  page::PageText expected = reference_walk(html);
  FUZZ_CHECK(!utf8 || whole.text == expected.text);
  FUZZ_CHECK(whole.title == expected.title);

  std::string_view region =
      substantial(html, "article").value_or(substantial(html, "main").value_or(html));
  FUZZ_CHECK(fuzz::is_view_inside(region, html));
  FUZZ_CHECK(extracted.text == (region.data() == html.data() && region.size() == html.size()
                                    ? whole.text
                                    : page::html_to_text(region).text));

  std::string decoded = "&amp;";
  page::append_html_decoded(decoded, html);
  FUZZ_CHECK(decoded == "&amp;" + reference_html_decode(html));

  // Without markup or references, the text is the words of the input.
  if (html.find_first_of("<&") == std::string_view::npos) {
    FUZZ_CHECK(extracted.text == text::join_words(html));
    FUZZ_CHECK(!extracted.title);
  }

  // As character data, the input itself and the input escaped: the escaped walk, where it reads
  // them, gives what element_text and then main_text give.
  std::string escaped;
  for (char c : html) {
    if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else if (c == '&') {
      escaped += "&amp;";
    } else {
      escaped += c;
    }
  }
  for (std::string_view inner : {html, std::string_view(escaped)}) {
    std::optional<page::EscapedText> walked = page::escaped_main_text(inner);
    if (!walked) continue;
    const std::string decoded = xml::element_text(inner);
    FUZZ_CHECK(walked->blank == decoded.empty());
    if (!decoded.empty()) FUZZ_CHECK(walked->text == page::main_text(decoded));
  }
  return 0;
}
