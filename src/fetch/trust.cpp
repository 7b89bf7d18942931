#include "fetch/trust.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace fetch {
namespace {

bool is_set(const char* value) {
  return value != nullptr && *value != '\0';
}

bool readable_file(const char* path) {
  // Non-blocking, so that a named pipe cannot hold up the start.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat about;
  bool regular = fstat(fd, &about) == 0 && S_ISREG(about.st_mode);
  close(fd);
  return regular;
}

// Certificates in a hashed folder are opened by name: searching it is what counts.
bool searchable_folder(const char* path) {
  struct stat about;
  return stat(path, &about) == 0 && S_ISDIR(about.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

TrustVariables trust_variables() {
  return {std::getenv("CURL_CA_BUNDLE"), std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR")};
}

std::expected<Trust, std::string> trust_from(const TrustVariables& variables) {
  Trust trust;
  const char* name = nullptr;
  const char* file = nullptr;
  if (is_set(variables.curl_ca_bundle)) {
    name = "CURL_CA_BUNDLE";
    file = variables.curl_ca_bundle;
  } else if (is_set(variables.ssl_cert_file)) {
    name = "SSL_CERT_FILE";
    file = variables.ssl_cert_file;
  }
  if (file != nullptr) {
    if (!readable_file(file)) {
      return std::unexpected("`" + std::string(name) + "` is " + file +
                             ", and names a file of certificates that can be read");
    }
    trust.file = file;
  }
  if (is_set(variables.ssl_cert_dir)) {
    if (!searchable_folder(variables.ssl_cert_dir)) {
      return std::unexpected("`SSL_CERT_DIR` is " + std::string(variables.ssl_cert_dir) +
                             ", and names a folder of certificates that can be read");
    }
    trust.folder = variables.ssl_cert_dir;
  }
  trust.named = !trust.file.empty() || !trust.folder.empty();
  return trust;
}

}  // namespace fetch
