// Certificates of the tests' own making, with OpenSSL: authorities, the server certificates they
// sign, and the environment that makes a run trust them. Keys are P-256, quick to make.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Certificate = std::shared_ptr<X509>;
using Key = std::shared_ptr<EVP_PKEY>;

// What a TLS server presents: its certificate, the chain it sends after it, and its key.
struct TlsIdentity {
  Certificate certificate;
  std::vector<Certificate> chain;
  Key key;
};

enum class Validity { current, expired };

class TestCa {
 public:
  // A root: its certificate signed by its own key. A version 1 root has no extensions at all,
  // as the oldest roots of the system's bundles.
  explicit TestCa(std::string_view name = "Adapter Feed Test CA", bool version_1 = false);

  // A server certificate for the names, written as for subjectAltName: "IP:127.0.0.1",
  // "DNS:feeds.example".
  TlsIdentity issue(std::string_view names, Validity validity = Validity::current) const;
  // An authority that this one signs; the servers it issues for send its certificate after
  // their own.
  TestCa intermediate(std::string_view name) const;

  const Certificate& certificate() const { return certificate_; }
  // The certificate as PEM text.
  std::string pem() const;
  // Its name in a hashed folder, as c_rehash gives it: the subject's hash and ".0".
  std::string hashed_name() const;
  // An empty revocation list it signed, as PEM text.
  std::string crl_pem() const;

 private:
  TestCa(Certificate certificate, Key key, std::vector<Certificate> chain);
  Certificate certificate_;
  Key key_;
  std::vector<Certificate> chain_;  // what a server of this authority sends after its own
};

// A server certificate signed by its own key, for the names.
TlsIdentity self_signed(std::string_view names);

// The PEM text of a certificate, and its DER bytes.
std::string pem_of(X509* certificate);
// The certificate as a TRUSTED CERTIFICATE block, OpenSSL's trust settings (here: for servers)
// after it.
std::string trusted_pem_of(X509* certificate);
std::string der_of(X509* certificate);

// The trust variables for a run of the program: those not given are empty, which counts as unset,
// so that the test's own environment does not count.
std::vector<std::string> trust_environment(std::string_view file, std::string_view folder = {},
                                           std::string_view bundle = {});

}  // namespace testing_support
