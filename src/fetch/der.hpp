// What the trust store reads of a certificate without OpenSSL: DER, walked element by element.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fetch {

// The subject name of a DER certificate, as the bytes that encode it; nothing when the bytes are
// no certificate.
std::optional<std::string_view> certificate_subject(std::string_view der);

// The attribute types of a DER name, RDN by RDN (sorted within one, empty ones left out): two
// names OpenSSL counts as equal have the same shape, for it compares them with their values
// lowercased and their spaces folded, but their types and RDNs as they are. Nothing when the
// bytes are no name.
std::optional<std::string> name_shape(std::string_view der);

}  // namespace fetch
