// URLs as text: the normal form of absolute http and https URLs, the parts the fetcher keys
// hosts and robots.txt on, links made absolute against a feed URL, and URLs as messages show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url {

// The URL in normal form, or nothing when it is not an absolute http(s) URL with a host.
std::optional<std::string> normalize_url(std::string_view url);

struct UrlParts {
  std::string scheme;  // ASCII-lowercased, may be empty
  std::string host;    // after the last "@", ASCII-lowercased, port kept
  std::string path;    // from the first "/" to any "#", query included; "/" when absent
};

// The parts of a URL, nothing decoded or resolved; nothing without "://" or without a host.
std::optional<UrlParts> split_url(std::string_view url);

// The same parts as views into the URL, scheme and host as written: for a caller that judges a
// URL per item and needs no copies.
struct UrlView {
  std::string_view scheme;
  std::string_view host;
  std::string_view path;
};
std::optional<UrlView> split_url_view(std::string_view url);

// A host as a URL gives it (a name or a bracketed IPv6 literal, either with ":port") cut at its
// port: the name, an IPv6 literal without its brackets, and the port as written, "" for none.
struct HostAndPort {
  std::string_view name;
  std::string_view port;
};
HostAndPort cut_port(std::string_view host);

// The reference made absolute against the feed URL and normalised, or nothing.
std::optional<std::string> resolve_link(std::string_view feed_url, std::string_view reference);

// The URL with its user information (such as a password) written as "***", so that credentials
// in a configured URL never reach a message.
std::string mask_user_info(std::string_view url);

}  // namespace url
