#include "fetch/trust_store.hpp"

#include <string>
#include <vector>

#include "fetch/tls_library.hpp"

namespace fetch {
namespace {

// One DER element: its tag, its contents, and the whole of it.
struct Element {
  unsigned char tag;
  std::string_view contents;
  std::string_view whole;
};

// The element at the start of `rest`, which then begins after it.
std::optional<Element> next_element(std::string_view& rest) {
  if (rest.size() < 2) return std::nullopt;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
  std::size_t length = byte(1);
  std::size_t header = 2;
  if (length & 0x80) {
    // No indefinite length (not DER), nor one past 32 bits (larger than any certificate).
    std::size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || rest.size() < header + bytes) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i)
      length = length << 8 | byte(header + i);
    header += bytes;
  }
  if (length > rest.size() - header) return std::nullopt;
  Element element{byte(0), rest.substr(header, length), rest.substr(0, header + length)};
  rest.remove_prefix(header + length);
  return element;
}

// A certificate of the file, parsed when first needed.
struct Entry {
  std::string der;
  bool auxiliary = false;  // a TRUSTED CERTIFICATE: trust settings follow the certificate
  X509_NAME* subject = nullptr;
  X509* certificate = nullptr;
  bool unreadable = false;
};

// One lookup method for the process; each store's lookup carries the index it asks.
X509_LOOKUP_METHOD* file_method(const TlsLibrary& tls, X509_LOOKUP_get_by_subject_fn by_subject) {
  static X509_LOOKUP_METHOD* method = [&] {
    X509_LOOKUP_METHOD* made = tls.x509_lookup_meth_new("certificate file by subject");
    if (made != nullptr) tls.x509_lookup_meth_set_get_by_subject(made, by_subject);
    return made;
  }();
  return method;
}

}  // namespace

struct TrustStore::Index {
  Trust trust;
  const TlsLibrary* tls = nullptr;
  bool loaded = false;
  std::vector<Entry> entries;

  ~Index() { forget_entries(); }

  void forget_entries() {
    for (Entry& entry : entries) {
      if (entry.subject != nullptr) tls->x509_name_free(entry.subject);
      if (entry.certificate != nullptr) tls->x509_free(entry.certificate);
    }
    entries.clear();
  }

  X509* parse(const std::string& der, bool auxiliary) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    auto size = static_cast<long>(der.size());
    return auxiliary ? tls->d2i_x509_aux(nullptr, &bytes, size)
                     : tls->d2i_x509(nullptr, &bytes, size);
  }

  // The subject names of the file's certificates. A block that is not PEM makes the whole file
  // unusable, as when OpenSSL loads it; a certificate that cannot be read is left out.
  void load() {
    BIO* file = tls->bio_new_file(trust.file.c_str(), "r");
    if (file == nullptr) return;
    bool whole = true;
    while (true) {
      char* name = nullptr;
      char* header = nullptr;
      unsigned char* data = nullptr;
      long size = 0;
      if (tls->pem_read_bio(file, &name, &header, &data, &size) != 1) {
        whole = ERR_GET_REASON(tls->err_peek_last_error()) == PEM_R_NO_START_LINE;
        break;
      }
      std::string_view kind = name;
      if (kind == PEM_STRING_X509 || kind == PEM_STRING_X509_OLD ||
          kind == PEM_STRING_X509_TRUSTED) {
        Entry entry;
        entry.der.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
        entry.auxiliary = kind == PEM_STRING_X509_TRUSTED;
        if (std::optional<std::string_view> subject = certificate_subject(entry.der)) {
          const auto* bytes = reinterpret_cast<const unsigned char*>(subject->data());
          entry.subject = tls->d2i_x509_name(nullptr, &bytes, static_cast<long>(subject->size()));
        }
        if (entry.subject == nullptr) {
          // Not laid out as this reader expects: OpenSSL reads the whole certificate instead.
          entry.certificate = parse(entry.der, entry.auxiliary);
          if (entry.certificate != nullptr) {
            entry.subject = tls->x509_name_dup(tls->x509_get_subject_name(entry.certificate));
          }
        }
        if (entry.subject != nullptr) {
          entries.push_back(std::move(entry));
        } else if (entry.certificate != nullptr) {
          tls->x509_free(entry.certificate);
        }
      }
      tls->crypto_free(name, __FILE__, __LINE__);
      tls->crypto_free(header, __FILE__, __LINE__);
      tls->crypto_free(data, __FILE__, __LINE__);
    }
    tls->bio_free(file);
    if (!whole) forget_entries();
  }

  // The file's lookup, then the folder's, on a store of a new TLS connection. A store libcurl
  // keeps for later connections has them already, and adding either again changes nothing.
  bool attach(X509_STORE* store) {
    tls->err_set_mark();
    if (!loaded && !trust.file.empty()) load();
    loaded = true;
    bool attached = true;
    if (!trust.file.empty()) {
      X509_LOOKUP_METHOD* method = file_method(*tls, &by_subject);
      X509_LOOKUP* lookup = method != nullptr ? tls->x509_store_add_lookup(store, method) : nullptr;
      attached = lookup != nullptr && tls->x509_lookup_set_method_data(lookup, this) == 1;
    }
    if (attached && !trust.folder.empty()) {
      X509_LOOKUP* lookup = tls->x509_store_add_lookup(store, tls->x509_lookup_hash_dir());
      attached =
          lookup != nullptr && tls->x509_lookup_ctrl(lookup, X509_L_ADD_DIR, trust.folder.c_str(),
                                                     X509_FILETYPE_PEM, nullptr) == 1;
    }
    tls->err_pop_to_mark();
    return attached;
  }

  // Every certificate of the file with this subject goes into the store, as a hashed folder's
  // certificates of one name do; OpenSSL then chooses among them.
  int find(X509_STORE* store, const X509_NAME* name, X509_OBJECT* found) {
    tls->err_set_mark();
    bool added = false;
    for (Entry& entry : entries) {
      if (tls->x509_name_cmp(entry.subject, name) != 0) continue;
      if (entry.certificate == nullptr && !entry.unreadable) {
        entry.certificate = parse(entry.der, entry.auxiliary);
        entry.unreadable = entry.certificate == nullptr;
      }
      if (entry.certificate != nullptr && tls->x509_store_add_cert(store, entry.certificate) == 1) {
        added = true;
      }
    }
    X509_OBJECT* object = nullptr;
    if (added) {
      tls->x509_store_lock(store);
      object = tls->x509_object_retrieve_by_subject(tls->x509_store_get0_objects(store),
                                                    X509_LU_X509, name);
      tls->x509_store_unlock(store);
    }
    if (object != nullptr) {
      // The caller takes its own reference, as from OpenSSL's own lookups: `found` keeps none.
      X509* certificate = tls->x509_object_get0_x509(object);
      tls->x509_object_set1_x509(found, certificate);
      tls->x509_free(certificate);
    }
    tls->err_pop_to_mark();
    return object != nullptr ? 1 : 0;
  }

  static int by_subject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                        X509_OBJECT* found) {
    // Revocation lists are consulted only when libcurl is given a file of them, never here.
    if (type != X509_LU_X509) return 0;
    const TlsLibrary& tls = *tls_library();
    auto* index = static_cast<Index*>(tls.x509_lookup_get_method_data(lookup));
    return index->find(tls.x509_lookup_get_store(lookup), name, found);
  }

  static CURLcode on_tls_context(CURL*, void* context, void* user) {
    auto& index = *static_cast<Index*>(user);
    X509_STORE* store = index.tls->ssl_ctx_get_cert_store(static_cast<SSL_CTX*>(context));
    return store != nullptr && index.attach(store) ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  }
};

TrustStore::TrustStore() : TrustStore(Trust{}) {}
TrustStore::TrustStore(Trust trust) : index_(std::make_unique<Index>()) {
  index_->trust = std::move(trust);
}
TrustStore::~TrustStore() = default;
TrustStore::TrustStore(TrustStore&&) noexcept = default;
TrustStore& TrustStore::operator=(TrustStore&&) noexcept = default;

CURLcode TrustStore::configure(CURL* handle) {
  Trust& trust = index_->trust;
  if (!trust.named) {
    // The system's store is where this libcurl was built to look; one too old to say keeps it.
    char* file = nullptr;
    char* folder = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &file) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_CAPATH, &folder) != CURLE_OK) {
      return CURLE_OK;
    }
    trust.file = file != nullptr ? file : "";
    trust.folder = folder != nullptr ? folder : "";
  }
  if (const TlsLibrary* tls = tls_library()) {
    CURLcode code = curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &Index::on_tls_context);
    if (code == CURLE_OK) {
      index_->tls = tls;
      code = curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, index_.get());
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
      if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
      return code;
    }
    if (code != CURLE_NOT_BUILT_IN) return code;
  }
  auto named = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
  CURLcode code = curl_easy_setopt(handle, CURLOPT_CAINFO, named(trust.file));
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_CAPATH, named(trust.folder));
  return code;
}

std::optional<std::string_view> certificate_subject(std::string_view der) {
  // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
  // signature, issuer, validity, subject, ... }, ... }
  constexpr unsigned char sequence = 0x30;
  constexpr unsigned char explicit_version = 0xA0;
  std::optional<Element> certificate = next_element(der);
  if (!certificate || certificate->tag != sequence) return std::nullopt;
  std::string_view rest = certificate->contents;
  std::optional<Element> to_be_signed = next_element(rest);
  if (!to_be_signed || to_be_signed->tag != sequence) return std::nullopt;
  rest = to_be_signed->contents;
  std::optional<Element> field = next_element(rest);
  if (field && field->tag == explicit_version) field = next_element(rest);
  // Past the serial number, the signature algorithm, the issuer and the validity.
  for (int passed = 0; field && passed < 4; ++passed)
    field = next_element(rest);
  if (!field || field->tag != sequence) return std::nullopt;
  return field->whole;
}

}  // namespace fetch
