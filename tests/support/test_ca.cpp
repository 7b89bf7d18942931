/*
 * Builds keys, certificates and a revocation list in memory with OpenSSL, and writes them as PEM
 * or DER. Roots, intermediates, server certificates and self-signed ones all pass through
 * make_certificate, which differs by the Request it is given and by the issuer and key it signs
 * with. A TestCa keeps its certificate, its key and the chain its servers must send, and passes
 * that chain on when it issues an identity or creates an intermediate. OpenSSL objects that
 * outlive a call are held in shared pointers with their own free functions.
 */
#include "test_ca.hpp"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace testing_support {
namespace {

// The returned pointer owns the key and frees it with EVP_PKEY_free when its last holder goes, so
// identities and authorities may share it freely.
Key new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("cannot make a key");
  return Key(key, EVP_PKEY_free);
}

// Turns OpenSSL's configuration syntax into an extension. The context names both subject and
// issuer because values such as "hash" and "keyid:always" are computed from those certificates;
// the subject's public key must therefore be set before this is called.
void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (extension == nullptr || X509_add_ext(certificate, extension, -1) != 1) {
    throw std::runtime_error("cannot add the extension " + value);
  }
  // X509_add_ext stored a copy, so this one is still ours to free.
  X509_EXTENSION_free(extension);
}

struct Request {
  std::string_view common_name;
  std::string_view names = {};  // subjectAltName, or none
  Validity validity = Validity::current;
  bool authority = false;
  bool version_1 = false;
};

// A certificate for `key`, signed by `issuer_key` under `issuer`'s name (its own when null).
Certificate make_certificate(const Request& request, EVP_PKEY* key, X509* issuer,
                             EVP_PKEY* issuer_key) {
  // Shared by the whole process, so certificates from different authorities also get different
  // serial numbers; atomic, so that threads may make them at once.
  static std::atomic<long> serial{1};
  Certificate certificate(X509_new(), X509_free);
  X509* c = certificate.get();
  X509_set_version(c, request.version_1 ? X509_VERSION_1 : X509_VERSION_3);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
  constexpr long day = 86'400;
  bool expired = request.validity == Validity::expired;
  // Offsets in seconds from now. A current certificate runs from a minute ago to a day ahead; an
  // expired one from two days ago to one day ago, so its dates are in order but its end has
  // passed.
  X509_gmtime_adj(X509_getm_notBefore(c), expired ? -2 * day : -60);
  X509_gmtime_adj(X509_getm_notAfter(c), expired ? -day : day);
  X509_set_pubkey(c, key);
  std::string common_name(request.common_name);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(c), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  // A self-signed certificate is its own signer. Its subject name has to be filled in by now,
  // since the issuer name is copied from it.
  X509* signer = issuer != nullptr ? issuer : c;
  X509_set_issuer_name(c, X509_get_subject_name(signer));
  if (!request.version_1) {
    // This has to come before the authority key identifier: "keyid:always" reads the signer's
    // subject key identifier, and a self-signed certificate finds the one just added to itself.
    add_extension(c, signer, NID_subject_key_identifier, "hash");
    // A version 1 root has no key identifier to name.
    if (X509_get_version(signer) != X509_VERSION_1) {
      add_extension(c, signer, NID_authority_key_identifier, "keyid:always");
    }
    if (request.authority) {
      add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
      add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add_extension(c, signer, NID_basic_constraints, "CA:FALSE");
      add_extension(c, signer, NID_ext_key_usage, "serverAuth");
      add_extension(c, signer, NID_subject_alt_name, std::string(request.names));
    }
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would invalidate it.
  if (X509_sign(c, issuer_key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
  return certificate;
}

// The first name of a subjectAltName list, without its kind: what the subject is called.
std::string_view first_name(std::string_view names) {
  names = names.substr(0, names.find(','));
  return names.substr(names.find(':') + 1);
}

// What `write` puts in a memory BIO, as text.
template <class Write>
std::string pem_text(Write write) {
  std::shared_ptr<BIO> out(BIO_new(BIO_s_mem()), BIO_free);
  if (write(out.get()) != 1) throw std::runtime_error("cannot write PEM");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied out before the BIO is freed.
  long size = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

// The certificate is made in the body because certificate_ is declared before key_ and would
// otherwise be initialised before the key exists. The chain stays empty: servers issued by a root
// do not send the root.
TestCa::TestCa(std::string_view name, bool version_1) : key_(new_key()) {
  certificate_ = make_certificate({.common_name = name, .authority = true, .version_1 = version_1},
                                  key_.get(), nullptr, key_.get());
}

TestCa::TestCa(Certificate certificate, Key key, std::vector<Certificate> chain)
    : certificate_(std::move(certificate)), key_(std::move(key)), chain_(std::move(chain)) {}

TlsIdentity TestCa::issue(std::string_view names, Validity validity) const {
  Key key = new_key();
  Certificate certificate =
      make_certificate({.common_name = first_name(names), .names = names, .validity = validity},
                       key.get(), certificate_.get(), key_.get());
  return {certificate, chain_, key};
}

TestCa TestCa::intermediate(std::string_view name) const {
  Key key = new_key();
  Certificate certificate = make_certificate({.common_name = name, .authority = true}, key.get(),
                                             certificate_.get(), key_.get());
  // Nearest authority first. For a root that signs A, which signs B, A's chain is {A} and B's is
  // {B, A}; a server of B then sends its own certificate, B and A.
  std::vector<Certificate> chain = {certificate};
  chain.insert(chain.end(), chain_.begin(), chain_.end());
  return TestCa(certificate, key, chain);
}

std::string TestCa::pem() const {
  return pem_of(certificate_.get());
}

std::string TestCa::hashed_name() const {
  char name[16];
  // Eight hex digits, ".0" and the terminator take 11 of the 16 bytes. The hash depends on the
  // subject alone, so two authorities of the same name get the same file name.
  std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(certificate_.get()));
  return name;
}

std::string TestCa::crl_pem() const {
  std::shared_ptr<X509_CRL> crl(X509_CRL_new(), X509_CRL_free);
  X509_CRL* c = crl.get();
  X509_CRL_set_version(c, X509_CRL_VERSION_2);
  X509_CRL_set_issuer_name(c, X509_get_subject_name(certificate_.get()));
  std::shared_ptr<ASN1_TIME> now(X509_gmtime_adj(nullptr, 0), ASN1_TIME_free);
  std::shared_ptr<ASN1_TIME> next(X509_gmtime_adj(nullptr, 86'400), ASN1_TIME_free);
  // The set1 calls copy the times, so `now` and `next` keep ownership of theirs. The list is valid
  // for one day from now.
  X509_CRL_set1_lastUpdate(c, now.get());
  X509_CRL_set1_nextUpdate(c, next.get());
  if (X509_CRL_sign(c, key_.get(), EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
  return pem_text([c](BIO* out) { return PEM_write_bio_X509_CRL(out, c); });
}

TlsIdentity self_signed(std::string_view names) {
  Key key = new_key();
  Request request{.common_name = first_name(names), .names = names};
  return {make_certificate(request, key.get(), nullptr, key.get()), {}, key};
}

std::string pem_of(X509* certificate) {
  return pem_text([certificate](BIO* out) { return PEM_write_bio_X509(out, certificate); });
}

std::string trusted_pem_of(X509* certificate) {
  // The trust setting is added to a duplicate, which leaves the caller's certificate as it was.
  Certificate copy(X509_dup(certificate), X509_free);
  X509_add1_trust_object(copy.get(), OBJ_nid2obj(NID_server_auth));
  return pem_text([&copy](BIO* out) { return PEM_write_bio_X509_AUX(out, copy.get()); });
}

std::string der_of(X509* certificate) {
  unsigned char* data = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself; it must be released with
  // OPENSSL_free once copied.
  int size = i2d_X509(certificate, &data);
  if (size < 0) throw std::runtime_error("cannot encode a certificate");
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  OPENSSL_free(data);
  return bytes;
}

std::vector<std::string> trust_environment(std::string_view file, std::string_view folder,
                                           std::string_view bundle) {
  return {"CURL_CA_BUNDLE=" + std::string(bundle), "SSL_CERT_FILE=" + std::string(file),
          "SSL_CERT_DIR=" + std::string(folder)};
}

}  // namespace testing_support
