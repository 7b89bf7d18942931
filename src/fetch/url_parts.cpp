/*
 * Cuts a URL into lowercased scheme and host plus a path with its case kept, refusing one without
 * "://" or with an empty host.
 */
#include "fetch/url_parts.hpp"

#include "adapter/text.hpp"

namespace feed {

std::optional<UrlParts> split_url(std::string_view url) {
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view rest = url.substr(sep + 3);
  // The fragment goes first, and the authority is cut out before "@" is sought, so neither a
  // fragment nor a path can alter the host.
  rest = rest.substr(0, rest.find('#'));
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.empty()) return std::nullopt;
  UrlParts parts;
  parts.scheme = adapter::ascii_lowercase(url.substr(0, sep));
  parts.host = adapter::ascii_lowercase(host);
  parts.path = slash == std::string_view::npos ? std::string("/") : std::string(rest.substr(slash));
  return parts;
}

}  // namespace feed
