#include "fetch/der.hpp"

#include <algorithm>
#include <vector>

namespace fetch {
namespace {

constexpr unsigned char sequence = 0x30;
constexpr unsigned char set = 0x31;
constexpr unsigned char object_identifier = 0x06;
constexpr unsigned char explicit_version = 0xA0;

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

}  // namespace

std::optional<std::string_view> certificate_subject(std::string_view der) {
  // Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber,
  // signature, issuer, validity, subject, ... }, ... }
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

std::optional<std::string> name_shape(std::string_view der) {
  // Name ::= SEQUENCE OF SET OF SEQUENCE { type OBJECT IDENTIFIER, value ANY }
  std::optional<Element> name = next_element(der);
  if (!name || name->tag != sequence) return std::nullopt;
  std::string shape;
  std::vector<std::string_view> types;
  for (std::string_view rdns = name->contents; !rdns.empty();) {
    std::optional<Element> rdn = next_element(rdns);
    if (!rdn || rdn->tag != set) return std::nullopt;
    types.clear();
    for (std::string_view attributes = rdn->contents; !attributes.empty();) {
      std::optional<Element> attribute = next_element(attributes);
      if (!attribute || attribute->tag != sequence) return std::nullopt;
      std::string_view inside = attribute->contents;
      std::optional<Element> type = next_element(inside);
      if (!type || type->tag != object_identifier) return std::nullopt;
      types.push_back(type->whole);
    }
    if (types.empty()) continue;
    std::sort(types.begin(), types.end());
    // Each type begins with its tag, never 0: a 0 ends the RDN.
    for (std::string_view type : types)
      shape += type;
    shape += '\0';
  }
  return shape;
}

}  // namespace fetch
