#include "fetch/der.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_ca.hpp"

namespace {

using fetch::certificate_subject;
using fetch::name_shape;

std::string subject_der(X509* certificate) {
  unsigned char* data = nullptr;
  int size = i2d_X509_NAME(X509_get_subject_name(certificate), &data);
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  OPENSSL_free(data);
  return bytes;
}

// The bytes found are those OpenSSL encodes the subject as, with and without a version field.
TEST(CertificateSubject, FindsTheSubjectName) {
  testing_support::TestCa root;
  testing_support::TestCa old("Old Root", true);
  testing_support::TestCa middle = root.intermediate(std::string(60, 'm'));
  testing_support::TlsIdentity server = middle.issue("DNS:feeds.example");
  for (X509* certificate : {root.certificate().get(), old.certificate().get(),
                            middle.certificate().get(), server.certificate.get()}) {
    std::string der = testing_support::der_of(certificate);
    std::optional<std::string_view> subject = certificate_subject(der);
    ASSERT_TRUE(subject.has_value());
    EXPECT_EQ(*subject, subject_der(certificate));
  }
}

TEST(CertificateSubject, RefusesWhatIsNoCertificate) {
  std::string der = testing_support::der_of(testing_support::TestCa().certificate().get());
  // Cut anywhere, the certificate's own length is longer than what is left.
  for (std::size_t size = 0; size < der.size(); ++size) {
    EXPECT_FALSE(certificate_subject(std::string_view(der).substr(0, size))) << size;
  }
  const std::string not_certificates[] = {
      std::string("\x02\x01\x05", 3),                  // an integer
      std::string("\x30\x80\x30\x80\x00\x00", 6),      // indefinite lengths: not DER
      std::string("\x30\x03\x30\x01\x02", 5),          // a sequence too short for its fields
      std::string("\x30\x85\x01\x00\x00\x00\x00", 7),  // a length of five bytes
  };
  for (const std::string& bytes : not_certificates)
    EXPECT_FALSE(certificate_subject(bytes));
}

struct Attribute {
  const char* type;
  int string_type;  // V_ASN1_UTF8STRING, V_ASN1_PRINTABLESTRING, ...
  const char* value;
  bool joins_previous = false;  // in the same RDN as the attribute before it
};

// A name and its DER bytes.
struct Name {
  X509_NAME* name = X509_NAME_new();
  explicit Name(const std::vector<Attribute>& attributes) {
    for (const Attribute& a : attributes) {
      X509_NAME_add_entry_by_txt(name, a.type, a.string_type,
                                 reinterpret_cast<const unsigned char*>(a.value), -1, -1,
                                 a.joins_previous ? -1 : 0);
    }
  }
  ~Name() { X509_NAME_free(name); }
  std::string der() const {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    X509_NAME_get0_der(name, &bytes, &size);
    return std::string(reinterpret_cast<const char*>(bytes), size);
  }
};

struct ShapeCase {
  const char* what;
  std::vector<Attribute> one, other;
};

// Names OpenSSL counts as equal have one shape, however their values are written.
TEST(NameShape, IsTheSameForNamesOpenSslCountsEqual) {
  constexpr int utf8 = V_ASN1_UTF8STRING, printable = V_ASN1_PRINTABLESTRING;
  const ShapeCase cases[] = {
      {"letter case",
       {{"C", printable, "DE"}, {"CN", utf8, "Root CA"}},
       {{"C", printable, "de"}, {"CN", utf8, "ROOT ca"}}},
      {"string types", {{"O", printable, "Example"}}, {{"O", utf8, "Example"}}},
      {"spaces", {{"CN", utf8, "Root  CA "}}, {{"CN", utf8, " Root CA"}}},
      {"order within an RDN",
       {{"O", utf8, "Example"}, {"OU", utf8, "Roots", true}},
       {{"OU", utf8, "Roots"}, {"O", utf8, "Example", true}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Name one(c.one), other(c.other);
    ASSERT_EQ(X509_NAME_cmp(one.name, other.name), 0);
    std::optional<std::string> shape = name_shape(one.der());
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape, name_shape(other.der()));
  }
}

TEST(NameShape, TellsAttributesAndRdnsApart) {
  constexpr int utf8 = V_ASN1_UTF8STRING;
  const ShapeCase cases[] = {
      {"another attribute", {{"CN", utf8, "A"}}, {{"O", utf8, "A"}}},
      {"one more attribute", {{"CN", utf8, "A"}}, {{"O", utf8, "A"}, {"CN", utf8, "A"}}},
      {"attributes in another order",
       {{"O", utf8, "A"}, {"CN", utf8, "A"}},
       {{"CN", utf8, "A"}, {"O", utf8, "A"}}},
      {"one RDN or two",
       {{"O", utf8, "A"}, {"CN", utf8, "A", true}},
       {{"O", utf8, "A"}, {"CN", utf8, "A"}}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Name one(c.one), other(c.other);
    EXPECT_NE(name_shape(one.der()), name_shape(other.der()));
  }
  EXPECT_FALSE(name_shape(std::string("\x31\x00", 2)));          // a set, not a sequence
  EXPECT_FALSE(name_shape(std::string("\x30\x02\x30\x00", 4)));  // an RDN that is no set
}

}  // namespace
