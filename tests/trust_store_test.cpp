#include "fetch/trust_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_ca.hpp"

namespace {

using fetch::certificate_subject;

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

}  // namespace
