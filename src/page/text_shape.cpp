#include "page/text_shape.hpp"

#include <cstring>

#include "text/scan.hpp"
#include "text/text.hpp"

namespace page {
namespace {

// A byte of a word: one that starts no whitespace character.
inline bool word_byte_at(std::string_view s, std::size_t i) {
  return text::space_at(s, i) == 0;
}

// End of the run from `i` that collapsing leaves as it is: words joined by single spaces. The
// byte before `i` is a word byte, and so is the last byte of the run.
std::size_t plain_run_end(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  for (;;) {
    i = text::find_irregular_space(s, i);
    if (i >= n) return n;
    if (word_byte_at(s, i)) {
      ++i;
    } else if (s[i] == ' ' && i + 1 < n && word_byte_at(s, i + 1)) {
      i += 2;
    } else {
      return i;
    }
  }
}

// True when tidy_text would give the text back unchanged: no whitespace at either end, only
// single spaces and line breaks inside, never two empty lines in a row.
bool already_tidy(std::string_view s) {
  const std::size_t n = s.size();
  if (n == 0) return true;
  if (text::space_at(s, 0) != 0 || text::space_before(s, n) != 0) return false;
  for (std::size_t i = text::find_untidy_space(s, 0); i < n; i = text::find_untidy_space(s, i)) {
    const char c = s[i];
    std::size_t w = text::space_at(s, i);
    if (w == 0) {
      ++i;
    } else if (c == ' ') {
      if (text::space_at(s, i + 1) != 0) return false;  // a space never ends the text
      ++i;
    } else if (c == '\n') {
      // Nor does a line break; a line never begins with a space, and one empty line is allowed.
      if (s[i + 1] == ' ') return false;
      if (s[i + 1] == '\n') {
        if (s[i + 2] == ' ' || s[i + 2] == '\n') return false;
        ++i;
      }
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

void append_collapsed(std::string& out, std::string_view chunk) {
  const std::size_t n = chunk.size();
  std::size_t i = 0;
  bool pending_space = false;
  while (i < n) {
    std::size_t w = text::space_at(chunk, i);
    if (w != 0) {
      pending_space = true;
      i += w;
      // Indentation and line breaks: the ASCII whitespace that follows goes in one scan.
      i = text::find_not_class<text::ascii_space>(chunk, i);
      continue;
    }
    // Words already joined by single spaces are copied as one run.
    std::size_t j = plain_run_end(chunk, i + 1);
    if (pending_space) out += ' ';
    pending_space = false;
    out.append(chunk, i, j - i);
    i = j;
  }
  if (pending_space) out += ' ';
}

std::string tidy_text(std::string&& text) {
  if (already_tidy(text)) return std::move(text);
  return tidy_text(std::string_view(text));
}

std::string tidy_text(std::string_view text) {
  // An item's text from the feed is page_text's output and nearly always tidy already: one scan
  // instead of a rebuild.
  if (already_tidy(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t empty_lines = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char* nl =
        static_cast<const char*>(std::memchr(text.data() + pos, '\n', text.size() - pos));
    std::size_t end = nl ? static_cast<std::size_t>(nl - text.data()) : text.size();
    std::size_t before = out.size();
    // A trimmed line collapses to its words joined by single spaces.
    append_collapsed(out, text::trim(text.substr(pos, end - pos)));
    if (out.size() != before) {
      out += '\n';
      empty_lines = 0;
    } else if (++empty_lines == 1 && !out.empty()) {
      // Empty lines before the first word would only be trimmed away again.
      out += '\n';
    }
    pos = end + 1;
  }
  // Lines hold words only, so line breaks are all there is to trim, and only at the end.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

}  // namespace page
