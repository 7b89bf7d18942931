#include "fetch/tls_library.hpp"

#include <string_view>

#include "fetch/curl.hpp"

namespace fetch {
namespace {

template <class Function>
bool find(Function& function, const char* name) {
  function = reinterpret_cast<Function>(curl_library_function(name));
  return function != nullptr;
}

}  // namespace

const TlsLibrary* tls_library() {
  static const TlsLibrary* found = []() -> const TlsLibrary* {
    // Another library may offer functions of the same names that take other objects.
    const Curl* lib = load_curl();
    const curl_version_info_data* version =
        lib != nullptr ? lib->version_info(CURLVERSION_NOW) : nullptr;
    if (version == nullptr || version->ssl_version == nullptr ||
        !std::string_view(version->ssl_version).starts_with("OpenSSL/")) {
      return nullptr;
    }
    static TlsLibrary tls;
    bool all = find(tls.x509_store_new, "X509_STORE_new") &&
               find(tls.x509_store_free, "X509_STORE_free") &&
               find(tls.x509_store_load_file, "X509_STORE_load_file") &&
               find(tls.x509_store_load_path, "X509_STORE_load_path") &&
               find(tls.x509_store_set_flags, "X509_STORE_set_flags") &&
               find(tls.ssl_ctx_set1_cert_store, "SSL_CTX_set1_cert_store") &&
               find(tls.err_clear_error, "ERR_clear_error");
    return all ? &tls : nullptr;
  }();
  return found;
}

}  // namespace fetch
