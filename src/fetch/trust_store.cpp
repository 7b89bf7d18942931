#include "fetch/trust_store.hpp"

#include <fstream>
#include <string>
#include <vector>

#include "fetch/curl.hpp"
#include "fetch/der.hpp"
#include "fetch/pem.hpp"
#include "fetch/tls_library.hpp"

namespace fetch {
namespace {

// A certificate of the file. Its subject name is parsed the first time one of its shape is looked
// for, the whole certificate the first time one of its name is.
struct Entry {
  std::string der;
  bool auxiliary = false;      // a TRUSTED CERTIFICATE: trust settings follow the certificate
  std::size_t subject_at = 0;  // where in `der` the subject name is, and its size
  std::size_t subject_size = 0;
  std::string shape;
  X509_NAME* subject = nullptr;
  X509* certificate = nullptr;
  bool unreadable = false;
};

// The whole file, or "" when it cannot be read.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  in.read(text.data(), size);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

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

  ~Index() {
    for (Entry& entry : entries)
      forget(entry);
  }

  void forget(Entry& entry) const {
    if (entry.subject != nullptr) tls->x509_name_free(entry.subject);
    if (entry.certificate != nullptr) tls->x509_free(entry.certificate);
  }

  X509* parse(const std::string& der, bool auxiliary) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    auto size = static_cast<long>(der.size());
    return auxiliary ? tls->d2i_x509_aux(nullptr, &bytes, size)
                     : tls->d2i_x509(nullptr, &bytes, size);
  }

  // The shapes of the subject names of the file's certificates. A block that is not PEM makes
  // the whole file unusable, as when OpenSSL loads it; a certificate that cannot be read is left
  // out.
  void load() {
    const std::string text = file_text(trust.file);
    std::optional<std::vector<PemBlock>> blocks = pem_blocks(text);
    if (!blocks) return;
    for (PemBlock& block : *blocks) {
      if (block.kind != "CERTIFICATE" && block.kind != "X509 CERTIFICATE" &&
          block.kind != "TRUSTED CERTIFICATE") {
        continue;
      }
      Entry& entry = entries.emplace_back();
      entry.auxiliary = block.kind == "TRUSTED CERTIFICATE";
      entry.der = std::move(block.contents);
      std::optional<std::string> shape;
      if (std::optional<std::string_view> subject = certificate_subject(entry.der)) {
        entry.subject_at = static_cast<std::size_t>(subject->data() - entry.der.data());
        entry.subject_size = subject->size();
        shape = name_shape(*subject);
      }
      if (!shape) {
        // Not laid out as this reader expects: OpenSSL reads the whole certificate instead.
        entry.certificate = parse(entry.der, entry.auxiliary);
        entry.unreadable = entry.certificate == nullptr;
        if (!entry.unreadable) {
          entry.subject = tls->x509_name_dup(tls->x509_get_subject_name(entry.certificate));
          shape = shape_of(entry.subject);
        }
      }
      if (!shape) {
        forget(entry);
        entries.pop_back();
        continue;
      }
      entry.shape = std::move(*shape);
    }
  }

  std::optional<std::string> shape_of(const X509_NAME* name) const {
    const unsigned char* der = nullptr;
    std::size_t size = 0;
    if (name == nullptr || tls->x509_name_get0_der(name, &der, &size) != 1) return std::nullopt;
    return name_shape(std::string_view(reinterpret_cast<const char*>(der), size));
  }

  // The entry's subject name, parsed now if it was not yet; null when it cannot be.
  X509_NAME* subject_of(Entry& entry) {
    if (entry.subject == nullptr && entry.subject_size > 0) {
      const auto* bytes =
          reinterpret_cast<const unsigned char*>(entry.der.data() + entry.subject_at);
      entry.subject = tls->d2i_x509_name(nullptr, &bytes, static_cast<long>(entry.subject_size));
      entry.subject_size = 0;
    }
    return entry.subject;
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
    std::optional<std::string> shape = shape_of(name);
    bool added = false;
    for (Entry& entry : entries) {
      if (shape && entry.shape != *shape) continue;
      X509_NAME* subject = subject_of(entry);
      if (subject == nullptr || tls->x509_name_cmp(subject, name) != 0) continue;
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
    if (curl().easy_getinfo(handle, CURLINFO_CAINFO, &file) != CURLE_OK ||
        curl().easy_getinfo(handle, CURLINFO_CAPATH, &folder) != CURLE_OK) {
      return CURLE_OK;
    }
    trust.file = file != nullptr ? file : "";
    trust.folder = folder != nullptr ? folder : "";
  }
  if (const TlsLibrary* tls = tls_library()) {
    CURLcode code = curl().easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &Index::on_tls_context);
    if (code == CURLE_OK) {
      index_->tls = tls;
      code = curl().easy_setopt(handle, CURLOPT_SSL_CTX_DATA, static_cast<void*>(index_.get()));
      if (code == CURLE_OK) code = curl().easy_setopt(handle, CURLOPT_CAINFO, nullptr);
      if (code == CURLE_OK) code = curl().easy_setopt(handle, CURLOPT_CAPATH, nullptr);
      return code;
    }
    if (code != CURLE_NOT_BUILT_IN) return code;
  }
  auto named = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
  CURLcode code = curl().easy_setopt(handle, CURLOPT_CAINFO, named(trust.file));
  if (code == CURLE_OK) code = curl().easy_setopt(handle, CURLOPT_CAPATH, named(trust.folder));
  return code;
}

}  // namespace fetch
