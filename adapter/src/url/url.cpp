#include "adapter/url.hpp"

#include <vector>

#include "adapter/text.hpp"

namespace adapter {
namespace {

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

void strip_trailing_dots(std::string_view& host) {
  while (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
}

// Splits off a port: the last ":" when it does not follow "]" and only digits (or nothing) come
// after it. A bracketed host keeps whatever follows its "]" as part of the host text.
bool split_port(std::string_view& host, std::string_view& port) {
  std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos || (colon != 0 && host[colon - 1] == ']') ||
      !all_digits(host.substr(colon + 1))) {
    return false;
  }
  port = host.substr(colon + 1);
  host = host.substr(0, colon);
  return true;
}

// The segments of a path with "." and ".." resolved; the piece before the first "/" (or the
// whole of an empty path) is never a segment.
std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> segments;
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
  return segments;
}

void append_path(std::string& out, const std::vector<std::string_view>& segments) {
  if (segments.empty()) out += '/';
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
}

// A path that ends the URL must not end in whitespace, or reading the URL again would trim it
// and could uncover a dot segment; resolve until the end is stable.
void trim_path_end(std::vector<std::string_view>& segments) {
  while (!segments.empty()) {
    std::string_view last = trim_end(segments.back());
    if (last.size() == segments.back().size()) return;
    segments.pop_back();
    if (last == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (last != ".") {
      segments.push_back(last);
    }
  }
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view url) {
  url = trim(url);
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, sep);
  std::string_view default_port;
  if (equal_ignoring_ascii_case(scheme, "http")) {
    scheme = "http";
    default_port = "80";
  } else if (equal_ignoring_ascii_case(scheme, "https")) {
    scheme = "https";
    default_port = "443";
  } else {
    return std::nullopt;
  }

  std::string_view rest = url.substr(sep + 3);
  // Whitespace in front of a fragment would otherwise end the URL.
  rest = trim_end(rest.substr(0, rest.find('#')));
  std::size_t authority_end = rest.find_first_of("/?");
  if (authority_end == std::string_view::npos) authority_end = rest.size();
  std::string_view host = rest.substr(0, authority_end);
  std::string_view remainder = rest.substr(authority_end);

  std::size_t at = host.rfind('@');
  if (at != std::string_view::npos) host = host.substr(at + 1);

  std::string_view port;
  split_port(host, port);
  strip_trailing_dots(host);
  if (port == default_port) port = {};
  // While no port is written, the host must not end in a part that reads as one ("a:80.",
  // "a::"): such a host would be split differently when the URL is read again.
  std::string_view more;
  while (port.empty() && split_port(host, more)) {
    strip_trailing_dots(host);
    if (more != default_port) port = more;
  }
  if (host.empty()) return std::nullopt;

  std::size_t question = remainder.find('?');
  std::string_view path = remainder.substr(0, question);
  std::string_view query =
      question == std::string_view::npos ? std::string_view() : remainder.substr(question + 1);

  std::string out;
  out.reserve(url.size() + 2);
  out += scheme;
  out += "://";
  for (char c : host)
    out += ascii_lower(c);
  if (!port.empty()) {
    out += ':';
    out += port;
  }
  std::vector<std::string_view> segments = path_segments(path);
  if (query.empty()) trim_path_end(segments);
  append_path(out, segments);
  if (!query.empty()) {
    out += '?';
    out += query;
  }
  return out;
}

std::string normalize_path(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 1);
  append_path(out, path_segments(path));
  return out;
}

}  // namespace adapter
