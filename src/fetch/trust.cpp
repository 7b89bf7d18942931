#include "fetch/trust.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "fetch/tls_library.hpp"
#include "fetch/trust_store.hpp"

namespace fetch {
namespace {

bool is_set(const char* value) {
  return value != nullptr && *value != '\0';
}

// Looked at, not opened: a named pipe cannot hold up the start, and the load opens the file once.
bool regular_file(const char* path) {
  struct stat about;
  return stat(path, &about) == 0 && S_ISREG(about.st_mode);
}

// Certificates in a hashed folder are opened by name: searching it is what counts.
bool searchable_folder(const char* path) {
  struct stat about;
  return stat(path, &about) == 0 && S_ISDIR(about.st_mode) && access(path, X_OK) == 0;
}

// How every message about a certificate variable begins: its name and its value.
std::string named(const char* variable, const std::string& value) {
  return "`" + std::string(variable) + "` is " + value;
}

std::string file_refused(const char* variable, const std::string& file) {
  return named(variable, file) + ", and names a file of certificates that can be read";
}

std::string folder_refused(const std::string& folder) {
  return named("SSL_CERT_DIR", folder) + ", and names a folder of certificates that can be read";
}

}  // namespace

TrustVariables trust_variables() {
  return {std::getenv("CURL_CA_BUNDLE"), std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR")};
}

std::expected<Trust, std::string> trust_from(const TrustVariables& variables) {
  Trust trust;
  if (is_set(variables.curl_ca_bundle)) {
    trust.file_variable = "CURL_CA_BUNDLE";
    trust.file = variables.curl_ca_bundle;
  } else if (is_set(variables.ssl_cert_file)) {
    trust.file_variable = "SSL_CERT_FILE";
    trust.file = variables.ssl_cert_file;
  }
  auto bad_file = [&] { return std::unexpected(file_refused(trust.file_variable, trust.file)); };
  auto bad_folder = [&] { return std::unexpected(folder_refused(trust.folder)); };
  if (!trust.file.empty() && !regular_file(trust.file.c_str())) return bad_file();
  if (is_set(variables.ssl_cert_dir)) {
    trust.folder = variables.ssl_cert_dir;
    if (!searchable_folder(trust.folder.c_str())) return bad_folder();
  }
  trust.named = !trust.file.empty() || !trust.folder.empty();
  if (!trust.named) return trust;
  if (const TlsLibrary* tls = tls_library()) {
    auto store = load_store(*tls, trust.file, trust.folder);
    if (!store) {
      const StoreRefusal& refusal = store.error();
      std::string message = refusal.folder || trust.file.empty()
                                ? named("SSL_CERT_DIR", trust.folder)
                                : named(trust.file_variable, trust.file);
      message += ", which OpenSSL cannot load";
      if (!refusal.reason.empty()) message += ": " + refusal.reason;
      return std::unexpected(std::move(message));
    }
    trust.store = std::move(*store);
  } else if (!trust.file.empty() && access(trust.file.c_str(), R_OK) != 0) {
    // Another TLS library: libcurl reads the file itself, at each connection.
    return bad_file();
  }
  return trust;
}

std::expected<void, std::string> still_readable(const Trust& trust) {
  // The system's store: world-readable where the system keeps it.
  if (!trust.named) return {};
  if (trust.file_variable != nullptr && trust.store == nullptr &&
      access(trust.file.c_str(), R_OK) != 0) {
    return std::unexpected(file_refused(trust.file_variable, trust.file));
  }
  if (!trust.folder.empty() && !searchable_folder(trust.folder.c_str())) {
    return std::unexpected(folder_refused(trust.folder));
  }
  return {};
}

}  // namespace fetch
