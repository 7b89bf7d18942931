// The host's first contact: the version query, usage and protocol failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter_process.hpp"
#include "files.hpp"

namespace testing_support {
namespace {

// The first `adapter-feed` is the fixed prefix of a diagnostic; the second is the program's name,
// which follows argument zero.
const std::string usage_line =
    "adapter-feed: usage: adapter-feed --tarvex-interface [1 --config <file>]\n";

TEST(Handshake, VersionQueryWritesOneLine) {
  RunResult run = run_adapter({"--tarvex-interface"});
  EXPECT_EQ(run.out, "1\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.signal, 0);
}

// The answer has nowhere to go, yet the run still counts as a success and reports nothing.
TEST(Handshake, VersionQueryWithStandardOutputClosed) {
  RunOptions options;
  options.close_stdout = true;
  RunResult run = run_adapter({"--tarvex-interface"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// Flags are matched with their case and in a fixed order, and a missing or surplus argument is
// refused as well. Each shape must give the same single line and status 1.
TEST(Handshake, UsageForEveryOtherShape) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--TARVEX-INTERFACE"},
      {"--tarvex-interface", "1", "--config"},
      {"--tarvex-interface", "1", "--config", "f", "extra"},
      {"--config", "f", "--tarvex-interface", "1"},
      {"--tarvex-interface", "1", "--Config", "f"},
      {"--Tarvex-Interface", "1", "--config", "f"},
      {"--help"},
  };
  for (const auto& args : cases) {
    RunResult run = run_adapter(args);
    EXPECT_EQ(run.err, usage_line) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Handshake, UsageNamesTheProgramByArgumentZero) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  // The name is the last path component, found even before a trailing slash. Where none is left,
  // `adapter` stands in. A byte that is not UTF-8 is shown as U+FFFD. The literals are split after
  // the escape because a hex escape would otherwise take the following `d` as another digit.
  const Case cases[] = {
      {"/srv/bin/feedy", "feedy"},
      {"feedy/", "feedy"},
      {"/srv/bin/fe\xFF"
       "dy",
       "fe\xEF\xBF\xBD"
       "dy"},
      {"/", "adapter"},
      {"", "adapter"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.argv0 = c.argv0;
    // Two arguments are not an accepted shape, so usage is reported and the version 2 is not
    // complained of.
    RunResult run = run_adapter({"--tarvex-interface", "2"}, options);
    EXPECT_EQ(run.err,
              "adapter-feed: usage: " + c.name + " --tarvex-interface [1 --config <file>]\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Handshake, ProtocolMismatch) {
  struct Case {
    std::string version;
    std::string shown;
  };
  // The major version is compared as text, not as a number, so `01` and ` 1` do not pass for 1.
  // The newline is shown escaped, which keeps the argument from adding a diagnostic line of its
  // own.
  const Case cases[] = {
      {"2", "2"},
      {"", ""},
      {"01", "01"},
      {" 1", " 1"},
      {"2.1", "2.1"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"1\nadapter-feed: forged", "1\\nadapter-feed: forged"},
  };
  // The file would load: the mismatch is found before it is opened.
  TempFile file("corpus = 5\n");
  for (const Case& c : cases) {
    RunResult run = run_adapter({"--tarvex-interface", c.version, "--config", file.path()});
    EXPECT_EQ(run.err, "adapter-feed: asked for protocol " + c.shown + "; this adapter speaks 1\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(Handshake, MatchingVersionsReadTheFile) {
  TempFile file("corpus = 5\n");
  // Whatever follows the first dot is ignored, even when it is empty. The complaint about `corpus`
  // shows that the version was accepted and the file read.
  for (std::string version : {"1", "1.0", "1.4", "1.9.3", "1."}) {
    RunResult run = run_adapter({"--tarvex-interface", version, "--config", file.path()});
    EXPECT_EQ(run.err, "adapter-feed: " + file.path() + ": no `corpus`\n") << version;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// The message is lost here, so the exit status alone tells the host of the failure.
TEST(Handshake, FailureWithStandardErrorClosedStillEndsWithStatus1) {
  RunOptions options;
  options.close_stderr = true;
  RunResult run = run_adapter({"--tarvex-interface", "2", "--config", "f"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.signal, 0);
}

}  // namespace
}  // namespace testing_support
