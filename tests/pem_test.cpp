/*
 * Holds fetch::pem_blocks to OpenSSL's own PEM reader: each text goes through both, and they must
 * agree on the kinds, contents and order of the blocks, or both refuse the text. The texts are
 * test certificates and small hand-written blocks, varied in layout, padding and end lines.
 */
#include "fetch/pem.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <optional>
#include <string>
#include <vector>

#include "test_ca.hpp"

namespace {

using Blocks = std::vector<std::pair<std::string, std::string>>;  // kind, contents

// The blocks as OpenSSL's own reader gives them, or nothing when it finds one damaged.
std::optional<Blocks> openssl_blocks(const std::string& text) {
  // The BIO reads the text in place without copying it, so the text has to outlive it.
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  Blocks blocks;
  bool whole = true;
  char *name = nullptr, *header = nullptr;
  unsigned char* data = nullptr;
  long size = 0;
  while (true) {
    if (PEM_read_bio(in, &name, &header, &data, &size) != 1) {
      // Running out of blocks is reported as a failure too. Only the reason "no start line" means
      // a normal end; any other means a damaged block.
      whole = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
      break;
    }
    // The size is passed because the decoded data is binary and may hold zero bytes. The copy is
    // made before the buffers, newly allocated by each successful read, are freed.
    blocks.emplace_back(name, std::string(reinterpret_cast<char*>(data), size));
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  // The error queue belongs to the thread and outlives this call, so the error that ended the loop
  // is cleared here.
  ERR_clear_error();
  BIO_free(in);
  if (!whole) return std::nullopt;
  return blocks;
}

std::optional<Blocks> our_blocks(const std::string& text) {
  auto blocks = fetch::pem_blocks(text);
  // A text with no blocks gives an empty list and a damaged one gives nothing; the comparison
  // keeps the two apart.
  if (!blocks) return std::nullopt;
  Blocks out;
  for (const fetch::PemBlock& block : *blocks)
    out.emplace_back(block.kind, block.contents);
  return out;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text. Turning "\n" into "\r\n" would otherwise find the
  // new line feed again and never end.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

struct Case {
  const char* name;
  std::string text;
  bool whole;
};

// Whatever the layout, the blocks are those OpenSSL reads, and a damaged one spoils the file as
// it does for OpenSSL.
TEST(PemBlocks, ReadsAsOpenSslReads) {
  const std::string one = testing_support::TestCa("One").pem();
  const std::string two = testing_support::TestCa("Two").pem();
  const std::string crl = "-----BEGIN X509 CRL-----\nAAEC\n-----END X509 CRL-----\n";
  const std::string cut = one.substr(0, one.find("-----END"));
  // A row marked false must yield nothing at all, even when a good block comes before the damaged
  // one, as in the last row.
  const Case cases[] = {
      {"Empty", "", true},
      {"NoBlock", "# just a comment\n", true},
      {"TwoCertificates", one + two, true},
      {"TextAround", "# Issuer: One\n" + one + "\n# Issuer: Two\n" + two + "trailing words", true},
      {"CarriageReturns", replaced(one + two, "\n", "\r\n"), true},
      {"TrailingBlanks", replaced(one, "\n", " \t\n"), true},
      {"NoLastLineFeed", one.substr(0, one.size() - 1), true},
      {"OtherKinds", crl + one, true},
      {"Header", replaced(one, "-----\n", "-----\nProc-Type: 4,CRL\n\n"), true},
      {"OneBytePadded", "-----BEGIN X-----\nAA==\n-----END X-----\n", true},
      {"TwoBytesPadded", "-----BEGIN X-----\nAAE=\n-----END X-----\n", true},
      {"Unpadded", "-----BEGIN X-----\nAAE\n-----END X-----\n", false},
      {"ShortPadding", "-----BEGIN X-----\nAA=\n-----END X-----\n", false},
      {"LongPadding", "-----BEGIN X-----\nAAAA====\n-----END X-----\n", false},
      {"PaddingAcrossLines", "-----BEGIN X-----\nAA=\n=\n-----END X-----\n", true},
      {"NoEnd", cut, false},
      {"EndOfAnotherKind", replaced(one, "END CERTIFICATE", "END X509 CRL"), false},
      {"NotBase64", replaced(one, "-----\n", "-----\n#"), false},
      {"DataAfterPadding", "-----BEGIN X-----\nAA==AAAA\n-----END X-----\n", false},
      {"OneCharacterLeft", "-----BEGIN X-----\nAAAAA\n-----END X-----\n", false},
      {"DamagedAfterAGoodOne", one + "-----BEGIN CERTIFICATE-----\n#\n-----END CERTIFICATE-----\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Blocks> expected = openssl_blocks(c.text);
    // This pins OpenSSL's verdict as well, so a row cannot pass merely because both readers agree
    // on the wrong answer.
    EXPECT_EQ(expected.has_value(), c.whole);
    EXPECT_EQ(our_blocks(c.text), expected);
  }
}

}  // namespace
