// The certificates HTTPS trusts, handed to the HTTP client once for the run.
//
// Reading a file of certificates costs far more CPU than a TLS handshake (some 30 ms for a
// system's bundle of 140), and libcurl reads it anew for every connection unless it may keep a
// cache, which it does only for a file without a folder. So when libcurl's TLS library is
// OpenSSL, the file is read once, at the first TLS connection, and of each certificate only its
// subject name then: a connection looks up the issuers it needs by name, as OpenSSL looks them up
// in a hashed folder, and each certificate is parsed the first time it is needed. The file is
// asked before the folder, as when libcurl loads both itself, so checking is unchanged.
#pragma once

#include <curl/curl.h>

#include <memory>

#include "fetch/trust.hpp"

namespace fetch {

class TrustStore {
 public:
  TrustStore();
  explicit TrustStore(Trust trust);
  ~TrustStore();
  TrustStore(TrustStore&&) noexcept;
  TrustStore& operator=(TrustStore&&) noexcept;

  // Sets the handle's options so that its TLS connections trust these certificates (with another
  // TLS library, libcurl reads them itself). The store must outlive the handle.
  CURLcode configure(CURL* handle);

 private:
  struct Index;
  std::unique_ptr<Index> index_;
};

}  // namespace fetch
