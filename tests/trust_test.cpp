/*
 * Gives fetch::trust_from combinations of the three trust variables and checks either the file,
 * folder and store it settles on or the exact message it fails with. The values are handed over in
 * a struct, so nothing is set in the process's environment. The paths lead to real things made
 * first: a good certificate file and its folder, a damaged file and a named pipe.
 */
#include "fetch/trust.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files.hpp"
#include "test_ca.hpp"

namespace {

using fetch::Trust;
using fetch::TrustVariables;

// A message that is not empty marks a row that must fail, and its file and folder are then not
// looked at. The variables stand in the order CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR.
struct Case {
  const char* name;
  TrustVariables variables;
  std::string file;  // expected; "" for none
  std::string folder;
  std::string message;  // the failure expected, or "" for none
};

// The file is loaded here, once for the run: one OpenSSL does not load whole is refused.
TEST(Trust, TheVariablesUsedAreChecked) {
  testing_support::TempFile bundle(testing_support::TestCa().pem(), "ca.pem");
  const char* file = bundle.path().c_str();
  const char* folder = bundle.dir().c_str();
  const std::string folder_text = bundle.dir();
  const char* missing = "/nonexistent/ca.pem";
  // Readable, but with no body and no end line, so it gets past the check for a readable file and
  // fails only when OpenSSL parses it.
  testing_support::TempFile damaged("-----BEGIN CERTIFICATE-----\n", "damaged.pem");
  // A named pipe no one writes to would hold up a reader forever.
  const std::string pipe = damaged.dir() + "/pipe.pem";
  // Must stop the test on failure: a pipe that was not made would be refused as a missing file
  // with the same message, and its row would pass without testing anything.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A variable that is overruled is not checked, so a missing SSL_CERT_FILE does no harm behind a
  // good CURL_CA_BUNDLE. File and folder are both used, though, and a good one does not make up
  // for a bad one.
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
      {"DamagedFile",
       {nullptr, damaged.path().c_str(), nullptr},
       "",
       "",
       "`SSL_CERT_FILE` is " + damaged.path() + ", which OpenSSL cannot load: bad end line"},
      {"DamagedFileBesideAFolder",
       {damaged.path().c_str(), nullptr, folder},
       "",
       "",
       "`CURL_CA_BUNDLE` is " + damaged.path() + ", which OpenSSL cannot load: bad end line"},
      {"NamedPipe",
       {nullptr, pipe.c_str(), nullptr},
       "",
       "",
       "`SSL_CERT_FILE` is " + pipe + ", and names a file of certificates that can be read"},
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
      // Stops before error() is asked of a result that has none.
      ASSERT_FALSE(trust.has_value());
      EXPECT_EQ(trust.error(), c.message);
      continue;
    }
    ASSERT_TRUE(trust.has_value()) << trust.error();
    EXPECT_EQ(trust->file, c.file);
    EXPECT_EQ(trust->folder, c.folder);
    // False for the first two rows, where both are empty, and the store must then be null.
    EXPECT_EQ(trust->named, !c.file.empty() || !c.folder.empty());
    // The system's store waits for the first HTTPS connection.
    EXPECT_EQ(trust->store != nullptr, trust->named);
  }
}

}  // namespace
