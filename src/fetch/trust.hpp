// Which certificates HTTPS trusts: those the operator names through the standard variables, as
// the system's other tools read them, else the system's store.
#pragma once

#include <expected>
#include <memory>
#include <string>

struct x509_store_st;  // OpenSSL's X509_STORE, opaque outside the module's TLS files

namespace fetch {

struct Trust {
  std::string file;                     // a file of certificates (PEM), or "" for none
  const char* file_variable = nullptr;  // the variable that named it
  std::string folder;  // a folder of them, hashed as c_rehash leaves it, or "" for none
  // false: the system's store, at the file and folder given, else where the HTTP client was built
  // to find it (the client fills them in at its creation).
  bool named = false;
  // The file and folder loaded by OpenSSL, once for the run; null until then, and for good when
  // libcurl's TLS library is not OpenSSL 3 (libcurl then reads them itself).
  std::shared_ptr<x509_store_st> store;
};

struct TrustVariables {
  const char* curl_ca_bundle = nullptr;
  const char* ssl_cert_file = nullptr;
  const char* ssl_cert_dir = nullptr;
};

// The variables of this process's environment.
TrustVariables trust_variables();

// CURL_CA_BUNDLE, else SSL_CERT_FILE, names the file; SSL_CERT_DIR names the folder; an empty
// variable counts as unset. A variable that is used must name something that can be read, and the
// file one that OpenSSL loads whole: the store loaded here is the run's. One that is not used is
// not looked at.
std::expected<Trust, std::string> trust_from(const TrustVariables& variables);

// What of `trust` is read as certificates are needed, looked at again by the user the process is
// now (a run started as root has become another): its folder searched, and its file read where
// libcurl reads it at each connection (no store loaded). The same message as trust_from's when
// one cannot be.
std::expected<void, std::string> still_readable(const Trust& trust);

}  // namespace fetch
