#include "der_rewrite.hpp"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {
namespace {

// One element's header and contents, in definite-length DER.
struct Element {
  unsigned char tag;
  std::string_view contents;
  std::size_t size;  // header and contents
};

Element read_element(std::string_view der) {
  if (der.size() < 2) throw std::runtime_error("DER cut short");
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(der[i]); };
  std::size_t length = byte(1), header = 2;
  if (length & 0x80) {
    std::size_t count = length & 0x7f;
    if (count == 0 || count > 4 || der.size() < 2 + count) throw std::runtime_error("DER length");
    length = 0;
    for (std::size_t i = 0; i < count; ++i)
      length = length << 8 | byte(2 + i);
    header += count;
  }
  if (der.size() - header < length) throw std::runtime_error("DER cut short");
  return {byte(0), der.substr(header, length), header + length};
}

// The shortest length encoding, as DER wants it.
std::string element(unsigned char tag, std::string_view contents) {
  std::string out(1, static_cast<char>(tag));
  std::size_t n = contents.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string digits;
    for (; n > 0; n >>= 8)
      digits.insert(digits.begin(), static_cast<char>(n & 0xff));
    out += static_cast<char>(0x80 | digits.size());
    out += digits;
  }
  return out.append(contents);
}

// The element with its descendant at `path` (child positions, outermost first) replaced by
// `by`, the lengths of all that encloses it written anew.
std::string replaced(std::string_view der, const std::vector<std::size_t>& path, std::size_t depth,
                     const std::string& by) {
  if (depth == path.size()) return by;
  Element outer = read_element(der);
  std::string contents;
  std::string_view rest = outer.contents;
  for (std::size_t i = 0; !rest.empty(); ++i) {
    Element child = read_element(rest);
    std::string_view whole = rest.substr(0, child.size);
    contents += i == path[depth] ? replaced(whole, path, depth + 1, by) : std::string(whole);
    rest.remove_prefix(child.size);
  }
  return element(outer.tag, contents);
}

// The element at `path` below `der`.
Element element_at(std::string_view der, const std::vector<std::size_t>& path) {
  Element at = read_element(der);
  for (std::size_t position : path) {
    std::string_view rest = at.contents;
    for (std::size_t i = 0; i < position; ++i)
      rest.remove_prefix(read_element(rest).size);
    at = read_element(rest);
  }
  return at;
}

}  // namespace

Certificate with_long_form_subject_type(X509* certificate) {
  const std::string der = der_of(certificate);
  // Certificate, TBSCertificate, then the subject: after version (when written), serial number,
  // signature algorithm, issuer and validity. Then its first RDN, that RDN's first attribute,
  // and its type.
  constexpr unsigned char version_tag = 0xa0;
  std::size_t subject = element_at(der, {0, 0}).tag == version_tag ? 5 : 4;
  const std::vector<std::size_t> path = {0, subject, 0, 0, 0};
  Element type = element_at(der, path);
  std::string long_form = {static_cast<char>(type.tag), static_cast<char>(0x81),
                           static_cast<char>(type.contents.size())};
  long_form.append(type.contents);
  std::string rewritten = replaced(der, path, 0, long_form);
  const auto* bytes = reinterpret_cast<const unsigned char*>(rewritten.data());
  X509* read = d2i_X509(nullptr, &bytes, static_cast<long>(rewritten.size()));
  Certificate out(read, X509_free);
  // Read back, the certificate must keep the bytes as written, not OpenSSL's usual form.
  if (read == nullptr || der_of(read) != rewritten) {
    throw std::runtime_error("OpenSSL does not keep the rewritten certificate");
  }
  return out;
}

}  // namespace testing_support
