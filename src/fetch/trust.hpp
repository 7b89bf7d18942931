// Which certificates HTTPS trusts: those the operator names through the standard variables, as
// the system's other tools read them, else the system's store.
#pragma once

#include <expected>
#include <string>

namespace fetch {

struct Trust {
  std::string file;    // a file of certificates (PEM), or "" for none
  std::string folder;  // a folder of them, hashed as c_rehash leaves it, or "" for none
  bool named = false;  // false: the system's store, where the HTTP client was built to find it
};

struct TrustVariables {
  const char* curl_ca_bundle = nullptr;
  const char* ssl_cert_file = nullptr;
  const char* ssl_cert_dir = nullptr;
};

// The variables of this process's environment.
TrustVariables trust_variables();

// CURL_CA_BUNDLE, else SSL_CERT_FILE, names the file; SSL_CERT_DIR names the folder; an empty
// variable counts as unset. A variable that is used must name something that can be read; one
// that is not used is not looked at.
std::expected<Trust, std::string> trust_from(const TrustVariables& variables);

}  // namespace fetch
