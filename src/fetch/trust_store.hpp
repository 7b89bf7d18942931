// The certificates HTTPS trusts, in one OpenSSL store for the run, handed to every TLS connection.
//
// libcurl, given a file and a folder, loads them anew for every connection (its CA cache keeps a
// store only for a file without a folder), and reading a system's bundle costs far more CPU than
// a handshake. So when libcurl's TLS library is OpenSSL 3, the store is loaded once with the
// functions and flags libcurl itself uses, libcurl is given neither file nor folder, and a
// callback puts the store on each new TLS context. Checking is then libcurl's to the letter.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "fetch/trust.hpp"

namespace fetch {

struct TlsLibrary;

// Why OpenSSL did not load a store.
struct StoreRefusal {
  std::string message;  // libcurl's words: "error setting certificate file: FILE"
  std::string reason;   // OpenSSL's first, in its words ("too long"); "" when it gave none
  bool folder = false;  // the folder was refused, not the file
};

// A store holding the file, read whole, and the folder, looked up by hash as connections need it
// ("" for none), as libcurl 7.88 loads CURLOPT_CAINFO and CURLOPT_CAPATH with OpenSSL 3, with
// the flags it sets.
std::expected<std::shared_ptr<x509_store_st>, StoreRefusal> load_store(const TlsLibrary& tls,
                                                                       const std::string& file,
                                                                       const std::string& folder);

class TrustStore {
 public:
  TrustStore();
  explicit TrustStore(Trust trust);
  ~TrustStore();
  TrustStore(TrustStore&&) noexcept;
  TrustStore& operator=(TrustStore&&) noexcept;

  // Sets the handle's options so that its TLS connections trust these certificates (with another
  // TLS library, libcurl reads them itself). A store not loaded yet, the system's, is loaded at
  // the first TLS connection. The TrustStore must outlive the handle.
  CURLcode configure(CURL* handle);

  // What is trusted, the system's file and folder filled in by configure.
  const Trust& trust() const;

  // Why the store could not be loaded, in libcurl's words, once a TLS connection tried: each
  // such connection then fails with CURLE_SSL_CACERT_BADFILE.
  const std::optional<std::string>& unusable() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace fetch
