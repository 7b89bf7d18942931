#include "fetch/trust.hpp"

#include <gtest/gtest.h>

#include <string>

#include "files.hpp"

namespace {

using fetch::Trust;
using fetch::TrustVariables;

struct Case {
  const char* name;
  TrustVariables variables;
  std::string file;  // expected; "" for none
  std::string folder;
  std::string message;  // the failure expected, or "" for none
};

TEST(Trust, TheVariablesUsedAreChecked) {
  testing_support::TempFile bundle("-----BEGIN CERTIFICATE-----\n", "ca.pem");
  const char* file = bundle.path().c_str();
  const char* folder = bundle.dir().c_str();
  const std::string folder_text = bundle.dir();
  const char* missing = "/nonexistent/ca.pem";
  const Case cases[] = {
      {"NoneSet", {}, "", "", ""},
      {"EmptyCountsAsUnset", {"", "", ""}, "", "", ""},
      {"CurlCaBundle", {file, nullptr, nullptr}, file, "", ""},
      {"SslCertFile", {nullptr, file, nullptr}, file, "", ""},
      {"CurlCaBundleComesFirst", {file, missing, nullptr}, file, "", ""},
      {"EmptyCurlCaBundleLeavesSslCertFile", {"", file, nullptr}, file, "", ""},
      {"SslCertDir", {nullptr, nullptr, folder}, "", folder, ""},
      {"FileAndFolder", {nullptr, file, folder}, file, folder, ""},
      {"MissingFile",
       {nullptr, missing, nullptr},
       "",
       "",
       "`SSL_CERT_FILE` is /nonexistent/ca.pem, and names a file of certificates that can be read"},
      {"FolderForAFile",
       {folder, nullptr, nullptr},
       "",
       "",
       "`CURL_CA_BUNDLE` is " + folder_text +
           ", and names a file of certificates that can be read"},
      {"FileForAFolder",
       {nullptr, nullptr, file},
       "",
       "",
       "`SSL_CERT_DIR` is " + bundle.path() +
           ", and names a folder of certificates that can be read"},
      {"MissingFolder",
       {nullptr, file, "/nonexistent"},
       "",
       "",
       "`SSL_CERT_DIR` is /nonexistent, and names a folder of certificates that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto trust = fetch::trust_from(c.variables);
    if (!c.message.empty()) {
      ASSERT_FALSE(trust.has_value());
      EXPECT_EQ(trust.error(), c.message);
      continue;
    }
    ASSERT_TRUE(trust.has_value()) << trust.error();
    EXPECT_EQ(trust->file, c.file);
    EXPECT_EQ(trust->folder, c.folder);
    EXPECT_EQ(trust->named, !c.file.empty() || !c.folder.empty());
  }
}

}  // namespace
