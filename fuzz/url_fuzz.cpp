// normalize_url, resolve_link, split_url and mask_user_info on any text: every URL that comes
// out is in normal form and normalising it again gives itself; a link does not depend on what
// its feed URL holds beyond scheme, host and directory; masking hides user information only.
#include <string>

#include "support.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace {

void check_normal(const std::optional<std::string>& url) {
  if (!url) return;
  FUZZ_CHECK(fuzz::is_normal_url(*url));
  FUZZ_CHECK(url::normalize_url(*url) == url);
}

bool no_capitals(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

// A path (empty, or from a "/") behind a plain host comes out from "/" with its dot segments
// resolved, whatever it holds.
void check_path(std::string_view path) {
  if (!path.empty() && !path.starts_with('/')) return;
  auto url = url::normalize_url("http://h" + std::string(path));
  FUZZ_CHECK(url && url->starts_with("http://h/"));
  check_normal(url);
}

// The feed URL's fragment and user information play no part in resolving a link.
void check_base_independence(std::string_view base, std::string_view reference) {
  auto resolved = url::resolve_link(base, reference);
  FUZZ_CHECK(url::resolve_link(std::string(base) + "#f", reference) == resolved);
  if (std::size_t sep = base.find("://"); sep != std::string_view::npos) {
    std::string with_user(base);
    with_user.insert(sep + 3, "user:pw@");
    FUZZ_CHECK(url::resolve_link(with_user, reference) == resolved);
  }
}

void check_masked(std::string_view url) {
  std::string masked = url::mask_user_info(url);
  FUZZ_CHECK(url::mask_user_info(masked) == masked);
  if (url.find('@') == std::string_view::npos) FUZZ_CHECK(masked == url);
  // The part after the last "@" stays as it was.
  if (std::size_t at = url.rfind('@'); at != std::string_view::npos) {
    FUZZ_CHECK(masked.ends_with(url.substr(at)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  // Outside text reaches these only as UTF-8 (bodies are checked when fetched).
  if (!text::valid_utf8(text)) return -1;

  auto normal = url::normalize_url(text);
  check_normal(normal);

  auto [base, reference] = fuzz::split_first_line(text);
  check_normal(url::normalize_url(base));
  auto resolved = url::resolve_link(base, reference);
  check_normal(resolved);
  check_base_independence(base, reference);
  // An absolute http(s) reference ignores the base.
  auto absolute = url::normalize_url(reference);
  if (absolute) FUZZ_CHECK(resolved == absolute);

  if (auto parts = url::split_url(text)) {
    FUZZ_CHECK(no_capitals(parts->scheme));
    FUZZ_CHECK(!parts->host.empty() && no_capitals(parts->host));
    FUZZ_CHECK(parts->host.find_first_of("@/#") == std::string::npos);
    FUZZ_CHECK(parts->path.starts_with('/'));
    FUZZ_CHECK(parts->path.find('#') == std::string::npos);
    std::string_view path = parts->path;
    check_path(path.substr(0, path.find('?')));
  }
  check_path(text.substr(0, text.find_first_of("?#")));
  check_masked(text);
  return 0;
}
