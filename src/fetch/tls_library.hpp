// OpenSSL as libcurl has loaded it: the functions through which the trust store hands libcurl's
// TLS connections their certificates. Nothing of OpenSSL is linked into the program.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace fetch {

struct TlsLibrary {
  decltype(&ERR_set_mark) err_set_mark = nullptr;
  decltype(&ERR_pop_to_mark) err_pop_to_mark = nullptr;
  decltype(&d2i_X509) d2i_x509 = nullptr;
  decltype(&d2i_X509_AUX) d2i_x509_aux = nullptr;
  decltype(&X509_free) x509_free = nullptr;
  decltype(&X509_get_subject_name) x509_get_subject_name = nullptr;
  decltype(&d2i_X509_NAME) d2i_x509_name = nullptr;
  decltype(&X509_NAME_dup) x509_name_dup = nullptr;
  decltype(&X509_NAME_free) x509_name_free = nullptr;
  decltype(&X509_NAME_cmp) x509_name_cmp = nullptr;
  decltype(&X509_NAME_get0_der) x509_name_get0_der = nullptr;
  decltype(&X509_LOOKUP_meth_new) x509_lookup_meth_new = nullptr;
  decltype(&X509_LOOKUP_meth_set_get_by_subject) x509_lookup_meth_set_get_by_subject = nullptr;
  decltype(&X509_LOOKUP_set_method_data) x509_lookup_set_method_data = nullptr;
  decltype(&X509_LOOKUP_get_method_data) x509_lookup_get_method_data = nullptr;
  decltype(&X509_LOOKUP_get_store) x509_lookup_get_store = nullptr;
  decltype(&X509_LOOKUP_hash_dir) x509_lookup_hash_dir = nullptr;
  decltype(&X509_LOOKUP_ctrl) x509_lookup_ctrl = nullptr;
  decltype(&X509_STORE_add_lookup) x509_store_add_lookup = nullptr;
  decltype(&X509_STORE_add_cert) x509_store_add_cert = nullptr;
  decltype(&X509_STORE_lock) x509_store_lock = nullptr;
  decltype(&X509_STORE_unlock) x509_store_unlock = nullptr;
  decltype(&X509_STORE_get0_objects) x509_store_get0_objects = nullptr;
  decltype(&X509_OBJECT_retrieve_by_subject) x509_object_retrieve_by_subject = nullptr;
  decltype(&X509_OBJECT_get0_X509) x509_object_get0_x509 = nullptr;
  decltype(&X509_OBJECT_set1_X509) x509_object_set1_x509 = nullptr;
  decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
};

// The functions, found once; null when libcurl uses another TLS library or one is missing.
const TlsLibrary* tls_library();

}  // namespace fetch
