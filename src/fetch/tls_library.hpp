// OpenSSL as libcurl has loaded it: the functions through which the run's certificate store is
// loaded and handed to libcurl's TLS connections. Nothing of OpenSSL is linked into the program.
#pragma once

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "load/library.hpp"

namespace fetch {

// Each function the program calls, once: the table's fields and their lookup both come from here.
// clang-format off
#define TLS_FUNCTIONS(function, ...)             \
  function(X509_STORE_new, __VA_ARGS__)          \
  function(X509_STORE_free, __VA_ARGS__)         \
  function(X509_STORE_load_file, __VA_ARGS__)    \
  function(X509_STORE_load_path, __VA_ARGS__)    \
  function(X509_STORE_set_flags, __VA_ARGS__)    \
  function(SSL_CTX_set1_cert_store, __VA_ARGS__) \
  function(ERR_peek_error, __VA_ARGS__)          \
  function(ERR_reason_error_string, __VA_ARGS__) \
  function(ERR_clear_error, __VA_ARGS__)
// clang-format on

struct TlsLibrary {
  TLS_FUNCTIONS(LOAD_FIELD)
  void* library = nullptr;  // libcurl's, through which these are found
};

// The functions, found once; null when libcurl's TLS library is not OpenSSL 3 (one is missing).
const TlsLibrary* tls_library();

}  // namespace fetch
