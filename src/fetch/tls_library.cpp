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
    bool all =
        find(tls.err_set_mark, "ERR_set_mark") && find(tls.err_pop_to_mark, "ERR_pop_to_mark") &&
        find(tls.d2i_x509, "d2i_X509") && find(tls.d2i_x509_aux, "d2i_X509_AUX") &&
        find(tls.x509_free, "X509_free") &&
        find(tls.x509_get_subject_name, "X509_get_subject_name") &&
        find(tls.d2i_x509_name, "d2i_X509_NAME") && find(tls.x509_name_dup, "X509_NAME_dup") &&
        find(tls.x509_name_free, "X509_NAME_free") && find(tls.x509_name_cmp, "X509_NAME_cmp") &&
        find(tls.x509_name_get0_der, "X509_NAME_get0_der") &&
        find(tls.x509_lookup_meth_new, "X509_LOOKUP_meth_new") &&
        find(tls.x509_lookup_meth_set_get_by_subject, "X509_LOOKUP_meth_set_get_by_subject") &&
        find(tls.x509_lookup_set_method_data, "X509_LOOKUP_set_method_data") &&
        find(tls.x509_lookup_get_method_data, "X509_LOOKUP_get_method_data") &&
        find(tls.x509_lookup_get_store, "X509_LOOKUP_get_store") &&
        find(tls.x509_lookup_hash_dir, "X509_LOOKUP_hash_dir") &&
        find(tls.x509_lookup_ctrl, "X509_LOOKUP_ctrl") &&
        find(tls.x509_store_add_lookup, "X509_STORE_add_lookup") &&
        find(tls.x509_store_add_cert, "X509_STORE_add_cert") &&
        find(tls.x509_store_lock, "X509_STORE_lock") &&
        find(tls.x509_store_unlock, "X509_STORE_unlock") &&
        find(tls.x509_store_get0_objects, "X509_STORE_get0_objects") &&
        find(tls.x509_object_retrieve_by_subject, "X509_OBJECT_retrieve_by_subject") &&
        find(tls.x509_object_get0_x509, "X509_OBJECT_get0_X509") &&
        find(tls.x509_object_set1_x509, "X509_OBJECT_set1_X509") &&
        find(tls.ssl_ctx_get_cert_store, "SSL_CTX_get_cert_store");
    return all ? &tls : nullptr;
  }();
  return found;
}

}  // namespace fetch
