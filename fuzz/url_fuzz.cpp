// normalize_url, resolve_link and split_url on any text: every URL that comes out is in normal
// form and normalising it again gives itself.
#include <string>

#include "adapter/text.hpp"
#include "adapter/url.hpp"
#include "feed.hpp"
#include "fetch/url_parts.hpp"
#include "support.hpp"

namespace {

void check_normal(const std::optional<std::string>& url) {
  if (!url) return;
  FUZZ_CHECK(fuzz::is_normal_url(*url));
  FUZZ_CHECK(adapter::normalize_url(*url) == url);
}

bool no_capitals(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

// The join of a link reference with the feed URL, read plainly from its rules.
std::optional<std::string> reference_resolve(std::string_view base, std::string_view reference) {
  reference = adapter::trim(reference);
  if (reference.empty()) return std::nullopt;
  std::size_t colon = reference.find(':');
  if (colon != std::string_view::npos && colon != 0) {
    bool scheme = true;
    for (char c : reference.substr(0, colon)) {
      scheme = scheme && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
    }
    if (scheme) return adapter::normalize_url(reference);
  }
  auto parts = feed::split_url(base);
  if (!parts) return std::nullopt;
  // The feed URL's query (after a "?" in the host or the path) joins nothing.
  std::string_view host = parts->host, path = parts->path;
  if (host.find('?') != std::string_view::npos) {
    host = host.substr(0, host.find('?'));
    path = "/";
  }
  path = path.substr(0, path.find('?'));
  std::string joined = parts->scheme;
  if (reference.starts_with("//")) {
    joined += ":";
  } else if (reference.starts_with('/')) {
    joined += "://" + std::string(host);
  } else {
    joined += "://" + std::string(host) + std::string(path.substr(0, path.rfind('/'))) + "/";
  }
  joined += reference;
  return adapter::normalize_url(joined);
}

void check_path(std::string_view path) {
  std::string normal = adapter::normalize_path(path);
  FUZZ_CHECK(normal.starts_with('/'));
  FUZZ_CHECK(fuzz::is_normal_url("http://h" + normal));
  FUZZ_CHECK(adapter::normalize_path(normal) == normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  // Outside text reaches these only as UTF-8 (bodies are checked when fetched).
  if (!adapter::valid_utf8(text)) return -1;

  auto normal = adapter::normalize_url(text);
  check_normal(normal);

  auto [base, reference] = fuzz::split_first_line(text);
  check_normal(adapter::normalize_url(base));
  auto resolved = feed::resolve_link(base, reference);
  check_normal(resolved);
  FUZZ_CHECK(resolved == reference_resolve(base, reference));
  // An absolute http(s) reference ignores the base.
  auto absolute = adapter::normalize_url(reference);
  if (absolute) FUZZ_CHECK(feed::resolve_link(base, reference) == absolute);

  if (auto parts = feed::split_url(text)) {
    FUZZ_CHECK(no_capitals(parts->scheme));
    FUZZ_CHECK(!parts->host.empty() && no_capitals(parts->host));
    FUZZ_CHECK(parts->host.find_first_of("@/#") == std::string::npos);
    FUZZ_CHECK(parts->path.starts_with('/'));
    FUZZ_CHECK(parts->path.find('#') == std::string::npos);
    std::string_view path = parts->path;
    check_path(path.substr(0, path.find('?')));
  }
  check_path(text.substr(0, text.find_first_of("?#")));
  return 0;
}
