// Certificates re-encoded byte by byte, for files of authorities that OpenSSL reads as it reads
// their usual form.
#pragma once

#include "test_ca.hpp"

namespace testing_support {

// The certificate with the first attribute type of its subject name written with a long-form
// length (06 81 03 55 04 03 for 06 03 55 04 03), every enclosing length fixed up. Its signature
// no longer holds, which OpenSSL does not check on a trust anchor.
Certificate with_long_form_subject_type(X509* certificate);

}  // namespace testing_support
