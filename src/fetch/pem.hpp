// The blocks of a PEM file, read as OpenSSL reads them: a line "-----BEGIN {kind}-----", optional
// header lines ended by a blank line, the contents in base64, and "-----END {kind}-----". Text
// between blocks is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fetch {

struct PemBlock {
  std::string_view kind;  // CERTIFICATE, TRUSTED CERTIFICATE, X509 CRL, ...
  std::string contents;   // the decoded bytes
};

// Every block, in order; nothing when one is damaged (no end line, or contents that are not
// base64), for then OpenSSL refuses the whole file.
std::optional<std::vector<PemBlock>> pem_blocks(std::string_view text);

}  // namespace fetch
