// OpenSSL as libcurl has loaded it: the functions through which the run's certificate store is
// loaded and handed to libcurl's TLS connections. Nothing of OpenSSL is linked into the program.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace fetch {

struct TlsLibrary {
  decltype(&X509_STORE_new) x509_store_new = nullptr;
  decltype(&X509_STORE_free) x509_store_free = nullptr;
  decltype(&X509_STORE_load_file) x509_store_load_file = nullptr;
  decltype(&X509_STORE_load_path) x509_store_load_path = nullptr;
  decltype(&X509_STORE_set_flags) x509_store_set_flags = nullptr;
  decltype(&SSL_CTX_set1_cert_store) ssl_ctx_set1_cert_store = nullptr;
  decltype(&ERR_clear_error) err_clear_error = nullptr;
};

// The functions, found once; null when libcurl's TLS library is not OpenSSL 3 (one is missing).
const TlsLibrary* tls_library();

}  // namespace fetch
