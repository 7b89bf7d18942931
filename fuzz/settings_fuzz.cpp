// parse_poll and check_user_agent on any text, against plain readings of their rules: the same
// interval or the same message, the same robots_token or the same refusal.
#include <algorithm>
#include <string>

#include "driver/settings.hpp"
#include "fetch/user_agent.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

// The expected answer is built step by step from the trimmed text: leading digits, then a unit,
// then the product in seconds. For " 5m " the digits give n = 5, the unit "m" gives per = 60, and
// the parser must return 300.
void check_poll(std::string_view text) {
  auto got = driver::parse_poll(text);
  std::string_view t = text::trim(text);
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9')
    ++digits;
  std::string like = "`poll` is " + std::string(t) + ", and is a time like `5m`";
  std::uint64_t n = 0;
  bool fits = digits > 0;
  for (std::size_t i = 0; i < digits && fits; ++i) {
    unsigned d = static_cast<unsigned>(t[i] - '0');
    // Tests before multiplying, so it is exact: with d = 5 an n of 1844674407370955161 still fits,
    // with d = 6 it does not. The n computed after a failure may have wrapped, but the loop stops
    // and the branch below returns without using it.
    if (n > (UINT64_MAX - d) / 10) fits = false;
    n = n * 10 + d;
  }
  if (!fits) {
    FUZZ_CHECK(!got && got.error() == like);
    return;
  }
  std::string_view unit = text::trim(t.substr(digits));
  // Zero stands for an unknown unit. Units are matched by case, so "5M" must be refused with the
  // unit message, while a bare number counts as seconds.
  std::uint64_t per = 0;
  if (unit.empty() || unit == "s" || unit == "sec" || unit == "secs") per = 1;
  if (unit == "m" || unit == "min" || unit == "mins") per = 60;
  if (unit == "h" || unit == "hr" || unit == "hrs") per = 3600;
  if (per == 0) {
    FUZZ_CHECK(!got &&
               got.error() == "`poll` is in " + std::string(unit) + ", and is in s, m or h");
    return;
  }
  std::string short_poll =
      "`poll` is " + std::string(t) + "; 30s is the shortest this asks a publisher for";
  std::uint64_t seconds = n * per;                                  // wraps beyond 64 bits
  // The division finds out whether the product above wrapped. If it did, the `like` refusal is
  // accepted; otherwise the parser is held to the wrapped value by the checks below.
  if (n > UINT64_MAX / per && !got && got.error() == like) return;  // refusing it is open too
  if (seconds < 30) {
    FUZZ_CHECK(!got && got.error() == short_poll);
    return;
  }
  FUZZ_CHECK(got && *got == seconds);
}
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The refusals are tested in a fixed order: control character, then product name, then contact. A
// text with several faults must get the message of the first one.
void check_user_agent(std::string_view text) {
  auto got = fetch::check_user_agent(text);
  std::string_view t = text::trim(text);
  std::string_view product = t.substr(0, t.find_first_of("/ "));
  std::string shown(t);
  bool control = std::any_of(t.begin(), t.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // without this cast.
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
  if (control) {
    FUZZ_CHECK(!got &&
               got.error() == "`user_agent` is " + shown + ", and holds a control character");
    return;
  }
  // all_of is true for an empty range, so a text such as "/1.0", whose product is empty, needs its
  // own test.
  if (product.empty() || !std::all_of(product.begin(), product.end(), name_char)) {
    FUZZ_CHECK(!got);
    const std::string& m = got.error();
    std::string lead = "`user_agent` is " + shown + ", and begins with a name \u2014 `";
    FUZZ_CHECK(m.starts_with(lead) && m.ends_with(")`"));
    std::string_view example = std::string_view(m).substr(lead.size());
    FUZZ_CHECK(example.find("Bot/1.0 (+https://") != std::string_view::npos);
    return;
  }
  if (t.find("http://") == std::string_view::npos && t.find("https://") == std::string_view::npos &&
      t.find('@') == std::string_view::npos) {
    FUZZ_CHECK(!got &&
               got.error() == "`user_agent` is " + shown +
                                  ", and carries no way to reach you. A publisher who wants "
                                  "this stopped has only one other option, which is to "
                                  "block you without asking");
    return;
  }
  std::string token(product);
  for (char& c : token) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  FUZZ_CHECK(got && *got == token);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return -1;
  std::string_view text = fuzz::as_text(data, size);
  if (!text::valid_utf8(text)) return -1;  // both come from TOML strings
  check_poll(text);
  check_user_agent(text);
  return 0;
}
