#include "fetch/trust_store.hpp"

#include <optional>
#include <utility>

#include "fetch/curl.hpp"
#include "fetch/tls_library.hpp"

namespace fetch {

std::expected<std::shared_ptr<X509_STORE>, StoreRefusal> load_store(const TlsLibrary& tls,
                                                                    const std::string& file,
                                                                    const std::string& folder) {
  StoreRefusal refusal;
  std::shared_ptr<X509_STORE> store(tls.X509_STORE_new(), tls.X509_STORE_free);
  if (store == nullptr) {
    refusal.message = curl().curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return std::unexpected(std::move(refusal));
  }
  // Only this load's errors are read below.
  tls.ERR_clear_error();
  if (!file.empty() && tls.X509_STORE_load_file(store.get(), file.c_str()) == 0) {
    refusal.message = "error setting certificate file: " + file;
  } else if (!folder.empty() && tls.X509_STORE_load_path(store.get(), folder.c_str()) == 0) {
    refusal.message = "error setting certificate path: " + folder;
    refusal.folder = true;
  }
  if (!refusal.message.empty()) {
    // The first error queued is where the reading stopped; those after it say what gave up.
    const char* reason = tls.ERR_reason_error_string(tls.ERR_peek_error());
    if (reason != nullptr) refusal.reason = reason;
  }
  // Left in OpenSSL's queue, a failed load's errors would word a later connection's failure.
  tls.ERR_clear_error();
  if (!refusal.message.empty()) return std::unexpected(std::move(refusal));
  // Issuers in the store before those a server sends, and any authority in it as an anchor.
  tls.X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

struct TrustStore::State {
  Trust trust;
  const TlsLibrary* tls = nullptr;
  std::optional<std::string> unusable;

  // libcurl 7.88 calls this before it sets up the context's store, which it then does on the
  // store put here (with neither file nor folder it loads nothing) and keeps for the handle's
  // later contexts; a newer one sets its store up first, and this one replaces it.
  static CURLcode on_tls_context(CURL*, void* context, void* user) {
    State& state = *static_cast<State*>(user);
    if (state.trust.store == nullptr && !state.unusable) {
      auto store = load_store(*state.tls, state.trust.file, state.trust.folder);
      if (store) {
        state.trust.store = std::move(*store);
      } else {
        state.unusable = std::move(store.error().message);
      }
    }
    if (state.trust.store == nullptr) return CURLE_SSL_CACERT_BADFILE;
    state.tls->SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), state.trust.store.get());
    return CURLE_OK;
  }
};

TrustStore::TrustStore() : TrustStore(Trust{}) {}
TrustStore::TrustStore(Trust trust) : state_(std::make_unique<State>()) {
  state_->trust = std::move(trust);
}
TrustStore::~TrustStore() = default;
TrustStore::TrustStore(TrustStore&&) noexcept = default;
TrustStore& TrustStore::operator=(TrustStore&&) noexcept = default;

const Trust& TrustStore::trust() const {
  return state_->trust;
}

const std::optional<std::string>& TrustStore::unusable() const {
  return state_->unusable;
}

CURLcode TrustStore::configure(CURL* handle) {
  Trust& trust = state_->trust;
  if (!trust.named && trust.file.empty() && trust.folder.empty()) {
    // The system's store is where this libcurl was built to look; one too old to say keeps it.
    char* file = nullptr;
    char* folder = nullptr;
    if (curl().curl_easy_getinfo(handle, CURLINFO_CAINFO, &file) != CURLE_OK ||
        curl().curl_easy_getinfo(handle, CURLINFO_CAPATH, &folder) != CURLE_OK) {
      return CURLE_OK;
    }
    trust.file = file != nullptr ? file : "";
    trust.folder = folder != nullptr ? folder : "";
  }
  if (const TlsLibrary* tls = tls_library()) {
    CURLcode code =
        curl().curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &State::on_tls_context);
    if (code == CURLE_OK) {
      state_->tls = tls;
      code =
          curl().curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, static_cast<void*>(state_.get()));
      // An HTTPS proxy's context gets the store too: libcurl must load nothing into it for one.
      for (CURLoption option :
           {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}) {
        if (code == CURLE_OK) code = curl().curl_easy_setopt(handle, option, nullptr);
      }
      return code;
    }
    if (code != CURLE_NOT_BUILT_IN) return code;
  }
  auto named = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
  CURLcode code = curl().curl_easy_setopt(handle, CURLOPT_CAINFO, named(trust.file));
  if (code == CURLE_OK) code = curl().curl_easy_setopt(handle, CURLOPT_CAPATH, named(trust.folder));
  return code;
}

}  // namespace fetch
