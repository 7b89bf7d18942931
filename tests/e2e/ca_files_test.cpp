// Files and folders of authorities, each trusted by the program exactly as libcurl trusts it when
// given the same file and folder itself: a run of the binary and a plain libcurl transfer against
// one server must reach the same verdict, and the verdict each case expects.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_process.hpp"
#include "der_rewrite.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "files.hpp"
#include "good_feed.hpp"
#include "test_ca.hpp"

namespace testing_support {
namespace {

// Builds a chain of test authorities for every case, serves a good feed with a certificate from
// the middle one, and puts the same certificate file and folder before two judges: the adapter,
// told through its environment, and libcurl, told through its options. Each judge's output or
// error text is checked in full before it is reduced to one of these verdicts, which are then
// compared with each other and with the case's expectation. The adapter has to go first, because
// its check of the server's request list allows for no other client.
enum class Verdict {
  trusted,
  file_refused,       // the program at start-up, libcurl at the connection
  authority_unknown,  // the server's chain leads to no authority trusted
};

const char* name_of(Verdict verdict) {
  switch (verdict) {
    case Verdict::trusted:
      return "trusted";
    case Verdict::file_refused:
      return "file refused";
    case Verdict::authority_unknown:
      return "authority unknown";
  }
  // The switch has no default, so a compiler can warn when a verdict is added without a name; this
  // line serves only values outside the enumeration.
  return "?";
}

// The server's certificate is the middle authority's, which it sends after its own: the root and
// the middle each anchor its chain.
struct Authorities {
  // Members are initialised in the order of their declaration, and `middle` is issued by `root`,
  // so `root` must stay first.
  TestCa root;
  TestCa middle = root.intermediate("Middle CA");
  TestCa other{"Other CA"}, another{"Another CA"};
};

enum class Folder { none, hashed, misnamed };  // the folder holds the root, named so or not

// It ends in its own line feed, as block() requires.
constexpr std::string_view not_der = "bm90IGEgY2VydGlmaWNhdGUsIG5vciBhIGtleQ==\n";

// The base64 must be empty or end in a line feed, or the END marker would land on its last line.
// With "" the END line follows BEGIN directly.
std::string block(std::string_view kind, std::string_view base64) {
  return "-----BEGIN " + std::string(kind) + "-----\n" + std::string(base64) + "-----END " +
         std::string(kind) + "-----\n";
}

// The text with `insert` after its first `line` lines.
std::string after_line(std::string_view text, int line, std::string_view insert) {
  // Each pass steps just beyond the next line feed, so the text must have at least `line` of them.
  // With 1 the insertion comes right after the BEGIN line, with 2 after the first line of base64.
  std::size_t at = 0;
  for (int i = 0; i < line; ++i)
    at = text.find('\n', at) + 1;
  return std::string(text.substr(0, at)) + std::string(insert) + std::string(text.substr(at));
}

// Every line ends in the bytes before its line feed.
std::string line_ends(std::string_view text, std::string_view bytes) {
  std::string out;
  for (char c : text) {
    // "a\nb\n" with "\r" becomes "a\r\nb\r\n"; the line feeds themselves stay.
    if (c == '\n') out += bytes;
    out += c;
  }
  return out;
}

// The text without its last line.
std::string_view but_last_line(std::string_view text) {
  // The search starts before the final line feed, so it finds the one that ends the line above:
  // for "a\nb\n" it starts at 2, finds 1 and returns "a\n". The text must end in a line feed, and
  // the result is a view that is valid only as long as that text.
  return text.substr(0, text.rfind('\n', text.size() - 2) + 1);
}

struct Case {
  const char* name;
  std::string (*file)(const Authorities&);  // null: no file
  Folder folder;
  Verdict expected;
  const char* reason = nullptr;  // OpenSSL's first, for a file it refuses
};

const Case cases[] = {
    {"TheRootAlone", [](const Authorities& a) { return a.root.pem(); }, Folder::none,
     Verdict::trusted},
    {"TheRootAmongOthers",
     [](const Authorities& a) { return a.other.pem() + a.root.pem() + a.another.pem(); },
     Folder::none, Verdict::trusted},
    {"CrlfLines", [](const Authorities& a) { return line_ends(a.root.pem(), "\r"); }, Folder::none,
     Verdict::trusted},
    {"TextBeforeBegin",
     [](const Authorities& a) { return "# Adapter Feed Test CA\n# a comment\n\n" + a.root.pem(); },
     Folder::none, Verdict::trusted},
    {"TrustedCertificateBlock",
     [](const Authorities& a) { return trusted_pem_of(a.root.certificate().get()); }, Folder::none,
     Verdict::trusted},
    {"TheMiddleAloneAnchorsAPartialChain", [](const Authorities& a) { return a.middle.pem(); },
     Folder::none, Verdict::trusted},
    {"AnotherAuthority", [](const Authorities& a) { return a.other.pem(); }, Folder::none,
     Verdict::authority_unknown},
    {"AFolderAlone", nullptr, Folder::hashed, Verdict::trusted},
    {"AFolderUnderAnotherName", nullptr, Folder::misnamed, Verdict::authority_unknown},
    {"AnotherAuthorityAndTheRootInTheFolder", [](const Authorities& a) { return a.other.pem(); },
     Folder::hashed, Verdict::trusted},
    {"AnEmptyFile", [](const Authorities&) { return std::string(); }, Folder::none,
     Verdict::file_refused, "no certificate or crl found"},
    {"OnlyARevocationList", [](const Authorities& a) { return a.root.crl_pem(); }, Folder::none,
     Verdict::authority_unknown},
    {"TheLastEndLineCutShort",
     [](const Authorities& a) {
       return a.other.pem() + std::string(but_last_line(a.root.pem())) + "-----END  \n  \n\n";
     },
     Folder::none, Verdict::file_refused, "bad end line"},
    // OpenSSL refuses these whole.
    {"AHeaderLine",
     [](const Authorities& a) { return after_line(a.root.pem(), 1, "Comment: a\n"); }, Folder::none,
     Verdict::file_refused, "PEM lib"},
    {"AnEncryptedBlock",
     [](const Authorities& a) {
       return after_line(a.root.pem(), 1,
                         "Proc-Type: 4,ENCRYPTED\n"
                         "DEK-Info: AES-128-CBC,00112233445566778899AABBCCDDEEFF\n\n");
     },
     Folder::none, Verdict::file_refused, "wrong final block length"},
    {"ABlankLineInTheBase64",
     [](const Authorities& a) { return after_line(a.root.pem(), 2, "\n"); }, Folder::none,
     Verdict::file_refused, "not proc type"},
    {"ADamagedKey",
     [](const Authorities& a) { return a.root.pem() + block("PRIVATE KEY", not_der); },
     Folder::none, Verdict::file_refused, "unsupported"},
    {"ADamagedRevocationList",
     [](const Authorities& a) { return a.root.pem() + block("X509 CRL", not_der); }, Folder::none,
     Verdict::file_refused, "too long"},
    {"Base64ThatIsNoCertificate",
     [](const Authorities& a) { return a.root.pem() + block("CERTIFICATE", not_der); },
     Folder::none, Verdict::file_refused, "too long"},
    {"AnEmptyBlock", [](const Authorities& a) { return a.root.pem() + block("CERTIFICATE", ""); },
     Folder::none, Verdict::file_refused, "PEM lib"},
    {"AnUnusableFileAndTheRootInTheFolder",
     [](const Authorities& a) { return a.root.pem() + block("CERTIFICATE", not_der); },
     Folder::hashed, Verdict::file_refused, "too long"},
    // OpenSSL reads a line as far as its first NUL, and a line that is empty so is its end.
    {"ANulLineEndsTheFile",
     [](const Authorities& a) { return a.other.pem() + std::string("\0\n", 2) + a.root.pem(); },
     Folder::none, Verdict::authority_unknown},
    // OpenSSL reads these as their usual form.
    {"ANameTypeWithALongFormLength",
     [](const Authorities& a) {
       return pem_of(with_long_form_subject_type(a.root.certificate().get()).get());
     },
     Folder::none, Verdict::trusted},
    {"AByteOrderMarkBeforeBegin",
     [](const Authorities& a) { return "\xEF\xBB\xBF" + a.root.pem(); }, Folder::none,
     Verdict::trusted},
    {"ControlAndHighBytesAtLineEnds",
     [](const Authorities& a) { return line_ends(a.root.pem(), " \x01\xC2\xA0"); }, Folder::none,
     Verdict::trusted},
    {"ADashLineAfterTheBase64",
     [](const Authorities& a) {
       std::string pem = a.root.pem();
       return std::string(but_last_line(pem)) + "-----\n" + pem.substr(but_last_line(pem).size());
     },
     Folder::none, Verdict::trusted},
};

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
  // Any other count would tell libcurl that the write had failed, and the transfer would end in an
  // error that is none of the verdicts.
  return size * count;
}

// What libcurl decides, given the file and folder itself ("" for none).
Verdict libcurl_verdict(const std::string& url, const std::string& file,
                        const std::string& folder) {
  // A null pointer clears the option, including a default path that libcurl may have been built
  // with; otherwise the system's own authorities could decide a case that has no file.
  auto named = [](const std::string& path) { return path.empty() ? nullptr : path.c_str(); };
  char error[CURL_ERROR_SIZE] = {};
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_CAINFO, named(file));
  curl_easy_setopt(handle, CURLOPT_CAPATH, named(folder));
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &discard);
  CURLcode code = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  switch (code) {
    case CURLE_OK:
      return Verdict::trusted;
    case CURLE_SSL_CACERT_BADFILE:
      // The messages are compared as well as the codes, because one code covers several causes: a
      // failed peer verification could also be an expired certificate.
      EXPECT_EQ(std::string(error), "error setting certificate file: " + file);
      return Verdict::file_refused;
    case CURLE_PEER_FAILED_VERIFICATION:
      EXPECT_EQ(std::string(error),
                "SSL certificate problem: unable to get local issuer certificate");
      return Verdict::authority_unknown;
    default:
      // Every other code fails the test here; the value returned after it only satisfies the
      // signature.
      ADD_FAILURE() << "libcurl: " << error;
      return Verdict::authority_unknown;
  }
}

// What the program decides, told by SSL_CERT_FILE and SSL_CERT_DIR; its output is checked byte for
// byte for that verdict, a refusal with OpenSSL's reason.
Verdict program_verdict(const GoodFeed& good, const std::string& file, const std::string& folder,
                        const char* reason) {
  TempFile config(config_text({good.url()}));
  RunOptions options;
  options.environment = trust_environment(file, folder);
  RunResult run = run_adapter(adapter_args(config.path()), options);
  if (run.out.empty()) {
    EXPECT_EQ(run.err, "adapter-feed: `SSL_CERT_FILE` is " + file +
                           ", which OpenSSL cannot load: " + (reason ? reason : "?") + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(good.server.paths().empty());
    return Verdict::file_refused;
  }
  if (run.err.empty()) {
    std::vector<std::string> lines = {hello_line};
    for (const std::string& line : good.lines())
      lines.push_back(line);
    lines.push_back(done_line);
    EXPECT_EQ(run.out, joined(lines));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(good.server.paths(), (std::vector<std::string>{"/robots.txt", "/feed.xml"}));
    return Verdict::trusted;
  }
  EXPECT_EQ(run.err, "adapter-feed: " + good.url() +
                         ": SSL certificate problem: unable to get local issuer certificate\n"
                         "adapter-feed: not one of 1 feeds could be read\n");
  EXPECT_EQ(run.out, joined({hello_line, mark_line("feed-1:")}));
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(good.server.paths().empty());
  return Verdict::authority_unknown;
}

class CaFiles : public testing::TestWithParam<Case> {};

TEST_P(CaFiles, TrustedAsLibcurlTrustsThem) {
  const Case& c = GetParam();
  Authorities authorities;
  GoodFeed good(authorities.middle.issue("IP:127.0.0.1"));
  std::optional<TempFile> file, folder;
  if (c.file != nullptr) file.emplace(c.file(authorities), "ca.pem");
  if (c.folder != Folder::none) {
    folder.emplace(authorities.root.pem(),
                   c.folder == Folder::hashed ? authorities.root.hashed_name() : "root.pem");
  }
  const std::string file_path = file ? file->path() : "", folder_path = folder ? folder->dir() : "";

  Verdict program = program_verdict(good, file_path, folder_path, c.reason);
  Verdict library = libcurl_verdict(good.url(), file_path, folder_path);

  EXPECT_EQ(name_of(program), std::string(name_of(library)));
  EXPECT_EQ(name_of(program), std::string(name_of(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaFiles, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// With both file variables set, CURL_CA_BUNDLE is the one in use: a refusal names it, and a file
// in SSL_CERT_FILE that OpenSSL would refuse is not looked at.
TEST(CaFiles, CurlCaBundleBeforeSslCertFile) {
  Authorities authorities;
  GoodFeed good(authorities.middle.issue("IP:127.0.0.1"));
  TempFile root(authorities.root.pem(), "root.pem");
  TempFile damaged(authorities.root.pem() + block("CERTIFICATE", not_der), "damaged.pem");
  TempFile config(config_text({good.url()}));
  RunOptions options;

  options.environment = trust_environment(root.path(), "", damaged.path());
  RunResult refused = run_adapter(adapter_args(config.path()), options);
  EXPECT_EQ(refused.err, "adapter-feed: `CURL_CA_BUNDLE` is " + damaged.path() +
                             ", which OpenSSL cannot load: too long\n");
  EXPECT_EQ(refused.status, 1);

  options.environment = trust_environment(damaged.path(), "", root.path());
  RunResult trusted = run_adapter(adapter_args(config.path()), options);
  EXPECT_EQ(trusted.err, "");
  EXPECT_EQ(trusted.status, 0);
}

}  // namespace
}  // namespace testing_support
