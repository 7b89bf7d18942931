// The media type of a Content-Type header and the filters on it, and one_line, which keeps a
// message from a server or the HTTP client on one line of standard error.
#include <string>

#include "adapter/process.hpp"
#include "fetch/fetcher.hpp"
#include "fetch/media_type.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

// One byte outside printable ASCII, tab excepted, voids the whole header, even when it stands in
// the parameters. Otherwise " Text/HTML ; charset=utf-8" gives "text/html". Bytes from 0x80 up are
// caught whether char is signed or not.
std::string reference_media_type(std::string_view header) {
  for (char c : header) {
    if ((c < 0x20 || c > 0x7E) && c != '\t') return {};
  }
  std::string_view type = header.substr(0, header.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t'))
    type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t'))
    type.remove_suffix(1);
  std::string out(type);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void check_media_type(std::string_view header) {
  std::string type = fetch::media_type(header);
  FUZZ_CHECK(type == reference_media_type(header));
  // An empty type passes all three filters, so a missing or unreadable header does not rule a
  // response out. The suffix test lets in types such as application/rss+xml.
  FUZZ_CHECK(fetch::accepts_feed(type) ==
             (type.empty() || type.ends_with("xml") || type == "text/plain"));
  FUZZ_CHECK(fetch::accepts_page(type) ==
             (type.empty() || type == "text/html" || type == "text/plain" ||
              type == "application/xhtml+xml"));
  FUZZ_CHECK(fetch::accepts_robots(type) ==
             (type.empty() || (type.size() >= 5 && type.starts_with("text/"))));
}

// Works on bytes, so that it can also judge text that is not UTF-8. The controls U+0080 to U+009F
// are written as C2 80 to C2 9F; C2 A0, the no-break space, is not one of them.
bool has_control(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

void check_one_line(std::string_view message) {
  std::string line = adapter::one_line(message);
  FUZZ_CHECK(!has_control(line));
  // A message without controls must come back byte for byte.
  if (!has_control(message)) FUZZ_CHECK(line == message);
  if (text::valid_utf8(message)) FUZZ_CHECK(text::valid_utf8(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  check_media_type(text);
  check_one_line(text);
  return 0;
}
