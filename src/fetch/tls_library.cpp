#include "fetch/tls_library.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "fetch/curl.hpp"

namespace fetch {

const TlsLibrary* tls_library() {
  static const TlsLibrary* found = []() -> const TlsLibrary* {
    if (!load_curl()) return nullptr;
    // Another library may offer functions of the same names that take other objects.
    const curl_version_info_data* version = curl().curl_version_info(CURLVERSION_NOW);
    if (version == nullptr || version->ssl_version == nullptr ||
        !std::string_view(version->ssl_version).starts_with("OpenSSL/")) {
      return nullptr;
    }
    static TlsLibrary table;
    // Looked up through libcurl, the names are found in the libraries it was loaded with.
    table.library = curl().library;
    std::optional<std::string> missing;
    TLS_FUNCTIONS(LOAD_FIND, table, missing)
    return missing ? nullptr : &table;
  }();
  return found;
}

}  // namespace fetch
