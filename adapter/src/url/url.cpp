#include "adapter/url.hpp"

#include <vector>

#include "adapter/text.hpp"

namespace adapter {
namespace {

void append_lower(std::string& out, std::string_view s) {
  for (char c : s)
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view url) {
  url = trim(url);
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, sep);
  std::string_view default_port;
  if (equals_lower(scheme, "http")) {
    scheme = "http";
    default_port = "80";
  } else if (equals_lower(scheme, "https")) {
    scheme = "https";
    default_port = "443";
  } else {
    return std::nullopt;
  }

  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find('#'));
  std::size_t authority_end = rest.find_first_of("/?");
  if (authority_end == std::string_view::npos) authority_end = rest.size();
  std::string_view host = rest.substr(0, authority_end);
  std::string_view remainder = rest.substr(authority_end);

  std::size_t at = host.rfind('@');
  if (at != std::string_view::npos) host = host.substr(at + 1);

  // A bracketed host keeps whatever follows its "]" as part of the host text.
  std::string_view port;
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && (colon == 0 || host[colon - 1] != ']') &&
      all_digits(host.substr(colon + 1))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  while (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  if (host.empty()) return std::nullopt;

  std::size_t question = remainder.find('?');
  std::string_view path = remainder.substr(0, question);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : remainder.substr(question + 1);

  std::string out;
  out.reserve(url.size() + 2);
  out += scheme;
  out += "://";
  append_lower(out, host);
  if (!port.empty() && port != default_port) {
    out += ':';
    out += port;
  }
  out += normalize_path(path);
  if (!query.empty()) {
    out += '?';
    out += query;
  }
  return out;
}

std::string normalize_path(std::string_view path) {
  std::vector<std::string_view> segments;
  // The piece before the first "/" (or the whole of an empty path) is never a segment.
  std::size_t pos = path.find('/');
  while (pos != std::string_view::npos) {
    std::size_t start = pos + 1;
    std::size_t next = path.find('/', start);
    std::string_view piece =
        path.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (piece != ".") {
      segments.push_back(piece);
    }
    pos = next;
  }
  std::string out;
  out.reserve(path.size() + 1);
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (out.empty()) out = "/";
  return out;
}

}  // namespace adapter
