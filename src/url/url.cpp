#include "url/url.hpp"

#include <vector>

#include "text/char_class.hpp"
#include "text/text.hpp"

namespace url {
namespace {

constexpr auto npos = std::string_view::npos;

// A URL cut at its first "://": the scheme as written, and the text after the "://".
struct SchemeCut {
  std::string_view scheme;
  std::string_view rest;
};

std::optional<SchemeCut> cut_scheme(std::string_view url) {
  std::size_t sep = url.find("://");
  if (sep == npos) return std::nullopt;
  return SchemeCut{url.substr(0, sep), url.substr(sep + 3)};
}

// Where the host begins in an authority: after its last "@", which ends the user information.
std::size_t host_start(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  return at == npos ? 0 : at + 1;
}

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (!text::is_digit(c)) return false;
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
    std::string_view last = text::trim_end(segments.back());
    if (last.size() == segments.back().size()) return;
    segments.pop_back();
    if (last == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (last != ".") {
      segments.push_back(last);
    }
  }
}

// Appends the path (from the first "/" after the host up to the query) with its dot segments
// resolved; one that ends the URL loses the whitespace at its end too.
void normalize_path(std::string& out, std::string_view path, bool ends_url) {
  if ((path.empty() || path.front() == '/') && path.find("/.") == std::string_view::npos &&
      text::space_before(path, path.size()) == 0) {
    // No dot segment and no whitespace at the end, as in nearly every link: the path is already
    // what splitting it into segments and joining them again would give.
    out += path.empty() ? std::string_view("/") : path;
    return;
  }
  std::vector<std::string_view> segments = path_segments(path);
  if (ends_url) trim_path_end(segments);
  append_path(out, segments);
}

// True when normalize_url gives the URL back as it is, as it does for nearly every link: "http"
// or "https" in lower case, a host of lower-case letters, digits, dots and hyphens that does not
// end in a dot, a port only when it is not the default, then a path with no dot segment, no
// whitespace at its end and no fragment, and no empty query. Anything else takes the full reading.
bool already_normal(std::string_view url) {
  std::string_view rest, default_port;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
    default_port = "443";
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
    default_port = "80";
  } else {
    return false;
  }
  std::size_t i = 0;
  while (i < rest.size() && (text::is_ascii_alnum(rest[i]) || rest[i] == '.' || rest[i] == '-')) {
    if (rest[i] >= 'A' && rest[i] <= 'Z') return false;
    ++i;
  }
  if (i == 0 || rest[i - 1] == '.') return false;
  if (i < rest.size() && rest[i] == ':') {
    const std::size_t port = ++i;
    while (i < rest.size() && text::is_digit(rest[i]))
      ++i;
    if (i == port || rest.substr(port, i - port) == default_port) return false;
  }
  if (i == rest.size() || rest[i] != '/') return false;
  // Path and query in one look: a link is too short for a search per byte sought.
  const std::string_view tail = rest.substr(i);
  std::size_t question = npos;
  for (std::size_t k = 0; k < tail.size(); ++k) {
    const char c = tail[k];
    if (c == '#') return false;
    if (question != npos) continue;
    if (c == '?') {
      question = k;
    } else if (c == '.' && tail[k - 1] == '/') {
      return false;  // a dot segment, or what may be one
    }
  }
  if (question + 1 == tail.size()) return false;
  return text::space_before(tail, question == npos ? tail.size() : question) == 0 &&
         text::space_before(tail, tail.size()) == 0;
}

}  // namespace

std::optional<std::string> normalize_url(std::string_view url) {
  if (already_normal(url)) return std::string(url);
  url = text::trim(url);
  std::optional<SchemeCut> cut = cut_scheme(url);
  if (!cut) return std::nullopt;
  std::string_view scheme = cut->scheme;
  std::string_view default_port;
  if (text::equal_ignoring_ascii_case(scheme, "http")) {
    scheme = "http";
    default_port = "80";
  } else if (text::equal_ignoring_ascii_case(scheme, "https")) {
    scheme = "https";
    default_port = "443";
  } else {
    return std::nullopt;
  }

  // Whitespace in front of a fragment would otherwise end the URL.
  std::string_view rest = text::trim_end(cut->rest.substr(0, cut->rest.find('#')));
  // A plain loop: find_first_of searches the set once for every byte.
  std::size_t authority_end = 0;
  while (authority_end < rest.size() && rest[authority_end] != '/' && rest[authority_end] != '?')
    ++authority_end;
  std::string_view host = rest.substr(0, authority_end);
  std::string_view remainder = rest.substr(authority_end);

  host.remove_prefix(host_start(host));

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
  const std::size_t host_start = out.size();
  out += host;
  for (std::size_t i = host_start; i < out.size(); ++i)
    out[i] = text::ascii_lower(out[i]);
  if (!port.empty()) {
    out += ':';
    out += port;
  }
  normalize_path(out, path, query.empty());
  if (!query.empty()) {
    out += '?';
    out += query;
  }
  return out;
}

std::optional<UrlView> split_url_view(std::string_view url) {
  std::optional<SchemeCut> cut = cut_scheme(url);
  if (!cut) return std::nullopt;
  std::string_view rest = cut->rest.substr(0, cut->rest.find('#'));
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view host = authority.substr(host_start(authority));
  if (host.empty()) return std::nullopt;
  return UrlView{cut->scheme, host, slash == npos ? std::string_view("/") : rest.substr(slash)};
}

std::optional<UrlParts> split_url(std::string_view url) {
  std::optional<UrlView> view = split_url_view(url);
  if (!view) return std::nullopt;
  return UrlParts{text::ascii_lowercase(view->scheme), text::ascii_lowercase(view->host),
                  std::string(view->path)};
}

HostAndPort cut_port(std::string_view host) {
  std::string_view port;
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close == npos) return {host.substr(1), port};
    if (host.substr(close + 1).starts_with(':')) port = host.substr(close + 2);
    return {host.substr(1, close - 1), port};
  }
  split_port(host, port);
  return {host, port};
}

std::optional<std::string> resolve_link(std::string_view feed_url, std::string_view reference) {
  reference = text::trim(reference);
  if (reference.empty()) return std::nullopt;

  // Absolute when a scheme's letters come first and a ":" ends them.
  std::size_t colon = 0;
  while (colon < reference.size() &&
         (text::is_ascii_alnum(reference[colon]) || reference[colon] == '+' ||
          reference[colon] == '-' || reference[colon] == '.')) {
    ++colon;
  }
  if (colon != 0 && colon < reference.size() && reference[colon] == ':') {
    return normalize_url(reference);
  }

  std::optional<UrlParts> base = split_url(feed_url);
  if (!base) return std::nullopt;
  // The feed URL's query is no part of its host or directory, even when it holds a "/".
  std::string_view host = base->host;
  std::string_view path = base->path;
  if (std::size_t q = host.find('?'); q != npos) {
    host = host.substr(0, q);
    path = "/";
  }
  path = path.substr(0, path.find('?'));

  std::string joined;
  joined.reserve(base->scheme.size() + host.size() + path.size() + reference.size() + 4);
  if (reference.starts_with("//")) {
    joined.append(base->scheme).append(":").append(reference);
  } else if (reference.starts_with("/")) {
    joined.append(base->scheme).append("://").append(host).append(reference);
  } else {
    std::string_view directory = path.substr(0, path.rfind('/'));
    joined.append(base->scheme).append("://").append(host).append(directory);
    joined.append("/").append(reference);
  }
  return normalize_url(joined);
}

std::string mask_user_info(std::string_view url) {
  std::optional<SchemeCut> cut = cut_scheme(url);
  if (!cut) return std::string(url);
  // Here only a "/" ends the authority: whatever comes before the last "@" up to there is masked.
  std::string_view authority = cut->rest.substr(0, cut->rest.find('/'));
  std::size_t host = host_start(authority);
  if (host == 0) return std::string(url);
  std::string out(url.substr(0, url.size() - cut->rest.size()));  // the scheme and "://"
  out += "***";
  out += cut->rest.substr(host - 1);  // from the last "@" on
  return out;
}

}  // namespace url
