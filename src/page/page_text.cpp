#include "page/page_text.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "page/html_references.hpp"
#include "page/text_shape.hpp"
#include "text/scan.hpp"
#include "text/text.hpp"
#include "xml/elements.hpp"
#include "xml/entities.hpp"
#include "xml/markup.hpp"

namespace page {
namespace {

constexpr auto npos = std::string_view::npos;

// An article or main element counts as the page's content only when its inner markup is longer.
constexpr std::size_t min_region_bytes = 201;

enum class TagKind { other, block, skipped, title };

TagKind classify(std::string_view name) {
  // The longest name in either set is "blockquote".
  if (name.empty() || name.size() > 10) return TagKind::other;
  char buf[10];
  for (std::size_t i = 0; i < name.size(); ++i)
    buf[i] = text::ascii_lower(name[i]);
  const std::string_view n(buf, name.size());
  // By length first: most tags are compared with one or two names at most.
  switch (n.size()) {
    case 1:
      return n[0] == 'p' ? TagKind::block : TagKind::other;
    case 2:
      if (n == "br" || n == "li" || n == "tr") return TagKind::block;
      return n[0] == 'h' && n[1] >= '1' && n[1] <= '6' ? TagKind::block : TagKind::other;
    case 3:
      if (n == "div" || n == "pre") return TagKind::block;
      return n == "nav" ? TagKind::skipped : TagKind::other;
    case 5:
      if (n == "style" || n == "aside") return TagKind::skipped;
      return n == "title" ? TagKind::title : TagKind::other;
    case 6:
      return n == "script" || n == "header" || n == "footer" ? TagKind::skipped : TagKind::other;
    case 7:
      return n == "section" ? TagKind::block : TagKind::other;
    case 8:
      return n == "noscript" ? TagKind::skipped : TagKind::other;
    case 10:
      return n == "blockquote" ? TagKind::block : TagKind::other;
    default:
      return TagKind::other;
  }
}

// One walk over a region of HTML. Without want_text only the title is gathered, for when the
// text comes from another region.
class Walk {
 public:
  Walk(std::string_view html, bool want_text) : html_(html), want_text_(want_text) {
    // Room for all of it: text-heavy pages then never regrow the output, and room that is
    // never written costs no memory.
    if (want_text_) out_.reserve(html.size());
  }

  PageText run() {
    std::size_t pos = 0;
    while (std::optional<xml::Markup> m = xml::next_markup(html_, pos, xml::Dialect::html)) {
      add_text(html_.substr(pos, m->start - pos), in_title_);
      if (m->kind == xml::MarkupKind::unclosed) {
        pos = m->start;  // an unclosed "<" and all after it are text
        break;
      }
      pos = m->end;
      // Comments and CDATA sections are no part of a page's text; an unterminated comment
      // hides the rest of it.
      if (m->kind != xml::MarkupKind::tag) continue;
      tag(m->body, pos);
      // Nothing after the first title changes a walk that gathers only the title.
      if (!want_text_ && title_done_) return finish();
    }
    add_text(html_.substr(pos), false);
    return finish();
  }

  // The walk over the HTML that character data holds escaped, read from the character data
  // itself: its references are decoded as the walk comes to them, one after another as
  // element_text reads them (so that a "&lt;" inside a reference left as written is no "<"), and
  // the HTML is never written out whole. Nothing where only element_text's reading serves; see
  // escaped_main_text.
  std::optional<EscapedText> run_escaped() {
    const std::string_view raw = html_;
    if (text::find_byte(raw, 0, '<') != npos || text::find_byte(raw, 0, '>') != npos) {
      return std::nullopt;
    }
    xml::References references(raw);
    bool numeric = false;
    // The first reference at or after `from` that stands for `c`, or npos.
    auto find = [&](std::size_t from, char32_t c) {
      while (std::optional<xml::Reference> reference = references.next(from)) {
        // One may stand for any character, markup's own among them.
        if (reference->name.starts_with('#')) {
          numeric = true;
          return npos;
        }
        if (reference->value == c) return reference->start;
        from = reference->end;
      }
      return npos;
    };
    constexpr std::size_t escape_size = 4;  // "&lt;" and "&gt;"
    bool blank = true;
    std::size_t pos = 0;
    for (;;) {
      const std::size_t lt = find(pos, U'<');
      if (numeric) return std::nullopt;
      if (lt == npos) break;
      add_escaped_text(raw.substr(pos, lt - pos), in_title_, blank);
      blank = false;
      const std::size_t body = lt + escape_size;
      const std::string_view rest = raw.substr(body);
      if (rest.starts_with("!--") || rest.starts_with("![CDATA[")) {
        // Comments and CDATA sections are no part of the text; one left open hides the rest.
        const bool comment = rest[1] == '-';
        const std::string_view close = comment ? "--" : "]]";
        const std::size_t from = body + (comment ? 3 : 8);
        std::size_t gt = find(from, U'>');
        while (gt != npos && !(gt >= from + 2 && raw.substr(gt - 2, 2) == close))
          gt = find(gt + escape_size, U'>');
        if (numeric) return std::nullopt;
        pos = gt == npos ? raw.size() : gt + escape_size;
        continue;
      }
      const std::size_t gt = find(body, U'>');
      if (numeric) return std::nullopt;
      if (gt == npos) {
        pos = lt;  // an unclosed "<" and all after it are text
        break;
      }
      const std::string_view tag_body = raw.substr(body, gt - body);
      if (!walk_alone_reads(tag_body)) return std::nullopt;
      pos = gt + escape_size;
      tag(tag_body, pos);
    }
    add_escaped_text(raw.substr(pos), false, blank);
    return EscapedText{blank, finish().text};
  }

 private:
  // Whether the walk over the whole HTML reads the tag as page_text would, so that the escaped
  // walk need not write the HTML out: no region can be chosen, as the walk does not see tags
  // inside the content it skips, nor those a processing instruction's reading hides. Its body
  // is raw, as the character data holds it.
  static bool walk_alone_reads(std::string_view body) {
    if (body.starts_with('?')) return false;
    xml::Tag read = xml::plain_tag(0, 0, body);
    if (read.name.find('&') != npos) return false;  // a name partly escaped
    if (xml::name_matches(read.name, "article") || xml::name_matches(read.name, "main")) {
      return false;
    }
    return body.starts_with('/') || classify(walk_name(body)) != TagKind::skipped;
  }

  // Character data as the walk over the escaped HTML meets it: its references decoded, then read
  // as text of the HTML. Clears `blank` at the first character that is not whitespace.
  void add_escaped_text(std::string_view raw, bool to_title, bool& blank) {
    std::string_view chunk = raw;
    if (text::find_byte(raw, 0, '&') != npos) {
      escaped_.clear();
      xml::append_decoded(escaped_, raw);
      chunk = escaped_;
    }
    if (blank && !text::trim(chunk).empty()) blank = false;
    add_text(chunk, to_title);
  }

  PageText finish() {
    PageText result;
    if (want_text_) {
      // The text is kept in its final shape as it grows; only its end may still hold a space
      // or a line break.
      while (!out_.empty() && (out_.back() == ' ' || out_.back() == '\n'))
        out_.pop_back();
      result.text = std::move(out_);
    }
    if (title_done_) result.title = text::join_words(title_);
    return result;
  }

  // Position after a closing marker found at `at`, or the end when there is none.
  std::size_t after(std::size_t at, std::size_t marker_len) const {
    return at == npos ? html_.size() : at + marker_len;
  }

  // A tag's name as the walk reads it: the letters and digits after any "/".
  static std::string_view walk_name(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size() && body[i] == '/')
      ++i;
    std::size_t j = i;
    while (j < body.size() && text::is_ascii_alnum(body[j]))
      ++j;
    return body.substr(i, j - i);
  }

  void tag(std::string_view body, std::size_t& pos) {
    // walk_name's reading, spelled out: the page walk runs some 3 % slower through the helper,
    // inlined or not.
    const bool closing = body.starts_with('/');
    std::size_t i = 0;
    while (i < body.size() && body[i] == '/')
      ++i;
    std::size_t j = i;
    while (j < body.size() && text::is_ascii_alnum(body[j]))
      ++j;
    const std::string_view name = body.substr(i, j - i);
    if (in_title_) title_ += ' ';  // a tag parts the title's words as it parts the text's
    switch (classify(name)) {
      case TagKind::block:
        block_break();
        return;
      case TagKind::title:
        // The page's title is the first title element that is closed and has words: the titles
        // of inline SVG icons later in the page stay out of it, and an unclosed title cannot
        // swallow the page.
        if (closing && in_title_) {
          if (title_has_words_) {
            title_done_ = true;
          } else {
            title_.clear();
          }
        }
        in_title_ = !closing && !title_done_;
        return;
      case TagKind::skipped:
        if (!closing) pos = end_of_skipped(pos, name);
        space();
        return;
      case TagKind::other:
        space();
        return;
    }
  }

  // Just after the ">" of the first "</name" from `from`, compared ignoring ASCII case; the end
  // when there is none. Searched in place so that a page of many scripts stays linear.
  std::size_t end_of_skipped(std::size_t from, std::string_view name) const {
    char lower[10];
    for (std::size_t i = 0; i < name.size(); ++i)
      lower[i] = text::ascii_lower(name[i]);
    const std::string_view wanted(lower, name.size());
    std::size_t p = from;
    for (;;) {
      std::size_t close = html_.find("</", p);
      if (close == npos) return html_.size();
      std::size_t name_at = close + 2;
      if (html_.size() - name_at >= wanted.size() &&
          text::equal_ignoring_ascii_case(html_.substr(name_at, wanted.size()), wanted)) {
        return after(html_.find('>', name_at + wanted.size()), 1);
      }
      p = name_at;
    }
  }

  // The text is kept in its final shape as it grows (words parted by single spaces, no space
  // at the start of a line), so no tidying pass is needed at the end. The title is collapsed as
  // it grows too: whether it has words yet decides where it ends.
  void add_text(std::string_view chunk, bool to_title) {
    if (chunk.empty() || (!want_text_ && !to_title)) return;
    // The line breaks and indentation between tags: at most one space.
    if (!to_title && chunk.size() <= 16 && ascii_blank(chunk)) {
      space();
      return;
    }
    std::string_view text = chunk;
    if (text::find_byte(chunk, 0, '&') != npos) {
      scratch_.clear();
      append_html_decoded(scratch_, chunk);
      text = scratch_;
    }
    if (want_text_) {
      const std::size_t before = out_.size();
      append_collapsed(out_, text);
      // Whitespace after a space, a line break or nothing at all adds nothing.
      if (out_.size() > before && out_[before] == ' ' && !open_for_space(before)) {
        out_.erase(before, 1);
      }
    }
    if (to_title) {
      const std::size_t before = title_.size();
      append_collapsed(title_, text);
      // A chunk without words collapses to a single space.
      if (title_.size() - before > 1 || (title_.size() > before && title_.back() != ' ')) {
        title_has_words_ = true;
      }
    }
  }

  static bool ascii_blank(std::string_view chunk) {
    for (char c : chunk) {
      if (!text::is_ascii_space(c)) return false;
    }
    return true;
  }

  // Whether a space may follow the first `size` bytes of the text: only right after a word.
  bool open_for_space(std::size_t size) const {
    return size != 0 && out_[size - 1] != ' ' && out_[size - 1] != '\n';
  }

  void space() {
    if (want_text_ && open_for_space(out_.size())) out_ += ' ';
  }

  // Blocks are separated by exactly one line break; an empty block leaves no empty line.
  void block_break() {
    if (!want_text_) return;
    while (!out_.empty() && out_.back() == ' ')
      out_.pop_back();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
  }

  std::string_view html_;
  bool want_text_;
  std::string out_;
  std::string title_;
  std::string scratch_;
  std::string escaped_;
  bool in_title_ = false;
  bool title_has_words_ = false;
  bool title_done_ = false;
};

// The inner markup of the page's only article element when it is substantial, or else of its
// only main element: the outermost elements of both names, found in one scan of the tags.
std::optional<std::string_view> content_region(std::string_view html) {
  constexpr std::array<std::string_view, 2> names{"article", "main"};
  // Neither can hold enough in a shorter text.
  if (html.size() < min_region_bytes + names[1].size() + 2) return std::nullopt;
  struct Outermost {
    std::size_t count = 0, depth = 0;
    std::size_t inner_start = 0, inner_end = 0;  // of the first
  };
  std::array<Outermost, names.size()> found{};
  std::size_t pos = 0;
  while (std::optional<xml::Tag> tag = xml::next_tag(html, pos)) {
    pos = tag->end;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Outermost& f = found[i];
      if (f.depth > 0) {
        if (tag->self_closing || !xml::name_matches(tag->name, names[i])) continue;
        if (!tag->closing) {
          ++f.depth;
        } else if (--f.depth == 0 && f.count == 1) {
          f.inner_end = tag->start;
        }
      } else if (f.count < 2 && !tag->closing && xml::name_matches(tag->name, names[i])) {
        if (++f.count == 1) f.inner_start = f.inner_end = tag->end;
        if (!tag->self_closing) f.depth = 1;
      }
    }
    // Two of each: neither is the page's only one.
    if (std::ranges::all_of(found, [](const Outermost& f) { return f.count >= 2 && f.depth == 0; }))
      break;
  }
  for (Outermost& f : found) {
    // An element left open runs to the end.
    if (f.count == 1 && f.depth > 0) f.inner_end = html.size();
    if (f.count == 1 && f.inner_end - f.inner_start >= min_region_bytes) {
      return html.substr(f.inner_start, f.inner_end - f.inner_start);
    }
  }
  return std::nullopt;
}

}  // namespace

PageText page_text(std::string_view html) {
  std::optional<std::string_view> region = content_region(html);
  if (!region) return html_to_text(html);
  PageText result = Walk(*region, true).run();
  result.title = Walk(html, false).run().title;
  return result;
}

std::string main_text(std::string_view html) {
  return Walk(content_region(html).value_or(html), true).run().text;
}

std::optional<EscapedText> escaped_main_text(std::string_view inner) {
  return Walk(inner, true).run_escaped();
}

PageText html_to_text(std::string_view html) {
  return Walk(html, true).run();
}

}  // namespace page
