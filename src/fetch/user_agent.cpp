/*
 * Vets a User-Agent and derives the lowercased product name from it. The checks run in order, for
 * control characters, a leading name and a contact, and the first to fail supplies the message.
 */
#include "fetch/user_agent.hpp"

#include "text/text.hpp"

namespace fetch {
namespace {

bool name_char(char c) {
  return text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_';
}

// A control character would end the header early (NUL) or begin another one (CR, LF); a tab is
// allowed in a header value.
bool holds_control(std::string_view s) {
  for (char c : s) {
    // Where char is signed, bytes of UTF-8 text are negative and would pass for control characters
    // without this cast.
    auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::expected<std::string, std::string> check_user_agent(std::string_view user_agent) {
  std::string_view trimmed = text::trim(user_agent);
  if (holds_control(trimmed)) {
    return std::unexpected("`user_agent` is " + std::string(trimmed) +
                           ", and holds a control character");
  }
  // The name ends at the first slash or space, so "ExampleBot/1.0" yields "examplebot"; a leading
  // slash leaves it empty, which is refused.
  std::string_view name = trimmed.substr(0, trimmed.find_first_of("/ "));
  bool named = !name.empty();
  for (char c : name)
    named = named && name_char(c);
  if (!named) {
    return std::unexpected(
        "`user_agent` is " + std::string(trimmed) +
        ", and begins with a name — `ExampleBot/1.0 (+https://example.org/bot)`");
  }
  if (trimmed.find("http://") == std::string_view::npos &&
      trimmed.find("https://") == std::string_view::npos &&
      trimmed.find('@') == std::string_view::npos) {
    return std::unexpected("`user_agent` is " + std::string(trimmed) +
                           ", and carries no way to reach you. A publisher who wants this stopped "
                           "has only one other option, which is to block you without asking");
  }
  return text::ascii_lowercase(name);
}

}  // namespace fetch
