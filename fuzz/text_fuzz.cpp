// decode_entities against a plain reading of the reference rules; append_collapsed and tidy_text
// against the shapes they promise, the library's White_Space set against one decoded here, and
// valid_utf8 against a reading of one sequence at a time.
#include <string>

#include "page/text_shape.hpp"
#include "support.hpp"
#include "text/text.hpp"
#include "xml/entities.hpp"

namespace {

int digit_value(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the character of a numeric reference name ("#65", "#x41"), or gives false.
bool append_numeric(std::string& out, std::string_view name) {
  // The caller has seen the leading "#", so the name is never empty here. One "+" is let through
  // after the optional "x", so "#+65" and "#x+41" both decode.
  std::string_view digits = name.substr(1);
  int base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (char c : digits) {
    int d = digit_value(c, base);
    if (d < 0) return false;
    value = value * base + d;
    // Checked after each digit, so value stays below 2^32 before the next multiplication and
    // cannot overflow 64 bits, however many digits follow.
    if (value > 0xFFFFFFFFu) return false;
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  text::append_utf8(out, static_cast<char32_t>(value));
  return true;
}

std::string reference_decode(std::string_view text) {
  std::string out;
  while (true) {
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
      out += text;
      return out;
    }
    out += text.substr(0, amp);
    std::size_t semi = text.find(';', amp + 1);
    // A name may have at most 11 characters. Beyond that only the "&" is copied and the scan goes
    // on right after it, so a later reference is still decoded.
    if (semi == std::string_view::npos || semi - amp > 12) {
      out += '&';
      text.remove_prefix(amp + 1);
      continue;
    }
    std::string_view name = text.substr(amp + 1, semi - amp - 1);
    if (name == "lt") {
      out += '<';
    } else if (name == "gt") {
      out += '>';
    } else if (name == "amp") {
      out += '&';
    } else if (name == "quot") {
      out += '"';
    } else if (name == "apos") {
      out += '\'';
    } else if (name == "nbsp") {
      out += ' ';
    } else if (!name.starts_with('#') || !append_numeric(out, name)) {
      // An unknown name is copied whole and not read again, so "&&amp;" comes out unchanged: its
      // name is "&amp". This relies on append_numeric leaving out untouched when it gives false.
      out += text.substr(amp, semi - amp + 1);
    }
    text.remove_prefix(semi + 1);
  }
}

void check_white_space_set(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Every byte offset is tried, including those inside a character, where both readings must
    // give the same answer too.
    FUZZ_CHECK(text::space_at(text, i) == fuzz::white_space_at(text, i));
  }
  std::string_view trimmed = text::trim(text);
  // Comes before the pointer subtractions below, which only have meaning when trimmed lies inside
  // text.
  FUZZ_CHECK(fuzz::is_view_inside(trimmed, text));
  if (!trimmed.empty()) {
    FUZZ_CHECK(fuzz::white_space_at(trimmed, 0) == 0);
    FUZZ_CHECK(!fuzz::ends_with_white_space(trimmed));
    // Whatever was cut off is whitespace only.
    FUZZ_CHECK(text::join_words(text.substr(0, trimmed.data() - text.data())).empty());
    FUZZ_CHECK(
        text::join_words(text.substr(trimmed.data() - text.data() + trimmed.size())).empty());
  } else {
    FUZZ_CHECK(text::join_words(text).empty());
  }
  FUZZ_CHECK(text::join_words(trimmed) == text::join_words(text));
}

void check_decode(std::string_view text) {
  std::string decoded = xml::decode_entities(text);
  FUZZ_CHECK(decoded == reference_decode(text));
  FUZZ_CHECK(decoded.size() <= text.size());
  // The buffer already holds a reference, which shows that append_decoded leaves earlier content
  // undecoded.
  std::string appended = "prefix&amp;";
  xml::append_decoded(appended, text);
  FUZZ_CHECK(appended == "prefix&amp;" + decoded);
  if (text::valid_utf8(text)) FUZZ_CHECK(text::valid_utf8(decoded));
}

// White space at either end must shrink to one space and not vanish: " a  b\n" becomes " a b ".
// Text that is all white space gives one space, and empty text gives nothing.
void check_collapse(std::string_view text) {
  std::string collapsed;
  page::append_collapsed(collapsed, text);
  std::string words = text::join_words(text);
  if (words.empty()) {
    FUZZ_CHECK(collapsed == (text.empty() ? "" : " "));
  } else {
    std::string_view trimmed = text::trim(text);
    bool lead = trimmed.data() != text.data();
    bool trail = trimmed.data() + trimmed.size() != text.data() + text.size();
    FUZZ_CHECK(collapsed == std::string(lead ? " " : "") + words + (trail ? " " : ""));
  }
  // The buffer ends in a space on purpose: a leading space in the new text must still be added and
  // not merged with it.
  std::string appended = "x ";
  page::append_collapsed(appended, text);
  FUZZ_CHECK(appended == "x " + collapsed);
}

std::string reference_tidy(std::string_view text) {
  std::string out;
  int empty_in_a_row = 0;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    std::string words = text::join_words(line);  // a "\r" before the "\n" is whitespace too
    if (!words.empty()) {
      out += words + "\n";
      empty_in_a_row = 0;
    } else if (++empty_in_a_row == 1) {
      out += "\n";
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return std::string(text::trim(out));
}

void check_tidy(std::string_view text) {
  std::string tidy = page::tidy_text(text);
  FUZZ_CHECK(tidy == reference_tidy(text));
  FUZZ_CHECK(fuzz::is_tidy(tidy));
  // Tidying must be stable: a second pass changes nothing. The next check makes sure that no word
  // was lost, joined or split.
  FUZZ_CHECK(page::tidy_text(tidy) == tidy);
  FUZZ_CHECK(text::join_words(tidy) == text::join_words(text));
  // Lines only ever lose whitespace: as many line breaks or fewer.
  std::size_t breaks_in = 0, breaks_out = 0;
  for (char c : text)
    breaks_in += c == '\n';
  for (char c : tidy)
    breaks_out += c == '\n';
  FUZZ_CHECK(breaks_out <= breaks_in);
}

// valid_utf8 against the reading of one sequence at a time, at each alignment of a block.
void check_utf8(std::string_view text) {
  // Skipping up to three bytes can cut a character in half, so valid input also yields invalid
  // parts, and both readings must agree on those. A length of 0 ends the inner loop through valid.
  for (std::size_t skip = 0; skip < 4 && skip <= text.size(); ++skip) {
    std::string_view part = text.substr(skip);
    bool valid = true;
    for (std::size_t i = 0; i < part.size() && valid;) {
      std::size_t n = text::utf8_length(part, i);
      valid = n != 0;
      i += n;
    }
    FUZZ_CHECK(text::valid_utf8(part) == valid);
  }
  FUZZ_CHECK(text::valid_utf8(text::lossy_utf8(text)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Only the size is limited. Bytes that are not UTF-8 go through all the checks as well.
  if (size > 64 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  check_white_space_set(text);
  check_decode(text);
  check_collapse(text);
  check_tidy(text);
  check_utf8(text);
  return 0;
}
