/*
 * Pins down how an argument list becomes a startup outcome: a loaded configuration, an answered
 * version query, or a failure with a message. The parsing tests send strings through parse, which
 * builds a C-style argv, and failure reduces the outcome to its message, so one string comparison
 * covers both kind and text. The version query writes to standard output, so it is checked once
 * with the stream captured and once in a child whose output is a broken pipe.
 */
#include "adapter/command_line.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "files.hpp"

namespace {

using adapter::program_name;

const std::string usage_tail = " --tarvex-interface [1 --config <file>]";

// Runs parse_command_line on the arguments, argument zero first.
adapter::Startup parse(std::vector<std::string> args) {
  // The pointers lead into the strings of args, which this function owns, so they are valid only
  // until it returns.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return adapter::parse_command_line(static_cast<int>(args.size()), argv.data());
}

// Gives a placeholder for the other outcomes, so a comparison with an expected message fails
// readably instead of dereferencing null.
std::string failure(const adapter::Startup& startup) {
  const auto* failed = std::get_if<adapter::Failed>(&startup);
  return failed ? failed->message : "(no failure)";
}

TEST(ProgramName, FinalComponentOfArgumentZero) {
  struct Case {
    const char* argv0;
    std::string name;
  };
  // Trailing slashes and "." components are dropped, so "bin/feedy/./" gives "feedy", while a
  // final ".." or nothing at all falls back to "adapter". Bytes that are not UTF-8 become U+FFFD.
  // The literals are split before "edy" because a hex escape would take in the "ed" as further
  // digits.
  const Case cases[] = {
      {"/srv/bin/feedy", "feedy"},
      {"feedy", "feedy"},
      {"./adapter-feed", "adapter-feed"},
      {"/usr/local/bin/adapter-feed", "adapter-feed"},
      {"bin/feedy/", "feedy"},
      {"bin/feedy//", "feedy"},
      {"bin/feedy/.", "feedy"},
      {"bin/feedy/./", "feedy"},
      {"bin/feedy/././/.", "feedy"},
      {"a//b", "b"},
      {"a/../b", "b"},
      {"...", "..."},
      {".hidden", ".hidden"},
      {"bin/.feedy", ".feedy"},
      {"feedy.", "feedy."},
      {"bin\xFF/fe\xFF"
       "edy",
       "fe\xEF\xBF\xBD"
       "edy"},
      {"\xC3", "\xEF\xBF\xBD"},
      {nullptr, "adapter"},
      {"", "adapter"},
      {"/", "adapter"},
      {"//", "adapter"},
      {".", "adapter"},
      {"./", "adapter"},
      {"/.", "adapter"},
      {"..", "adapter"},
      {"bin/..", "adapter"},
      {"bin/../", "adapter"},
      {"bin/../.", "adapter"},
  };
  for (const Case& c : cases) {
    // A null pointer must not be streamed as a C string, so the null case prints a substitute.
    EXPECT_EQ(program_name(c.argv0), c.name) << (c.argv0 ? c.argv0 : "(none)");
  }
}

TEST(ParseCommandLine, UsageForEveryOtherShape) {
  // Flags must match exactly and stand in a fixed order: the row with "--config" before "1" has
  // the accepted count of five arguments and still gets the usage message.
  const std::vector<std::vector<std::string>> cases = {
      {"adapter-feed"},
      {"adapter-feed", ""},
      {"adapter-feed", "--TARVEX-INTERFACE"},
      {"adapter-feed", "--tarvex-interface "},
      {"adapter-feed", "--tarvex-interface=1"},
      {"adapter-feed", "--tarvex-interface", "1"},
      {"adapter-feed", "--tarvex-interface", "1", "--config"},
      {"adapter-feed", "--tarvex-interface", "1", "--config", "f", "g"},
      {"adapter-feed", "--config", "f", "--tarvex-interface", "1"},
      {"adapter-feed", "--config", "1", "--tarvex-interface", "f"},
      {"adapter-feed", "--Tarvex-Interface", "1", "--config", "f"},
      {"adapter-feed", "--tarvex-interface", "1", "--CONFIG", "f"},
      {"adapter-feed", "--tarvex-interface", "1", "-c", "f"},
      {"adapter-feed", "--tarvex-interface", "--config", "1", "f"},
      {"adapter-feed", "--tarvex-interface", "--tarvex-interface"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(failure(parse(args)), "usage: adapter-feed" + usage_tail) << args.size();
  }
}

TEST(ParseCommandLine, UsageNamesTheProgram) {
  EXPECT_EQ(failure(parse({"/srv/bin/feedy", "--help"})), "usage: feedy" + usage_tail);
  EXPECT_EQ(failure(parse({"/", "x"})), "usage: adapter" + usage_tail);
  // With a count of zero there is no argument zero to read, and argv itself may be null.
  EXPECT_EQ(failure(adapter::parse_command_line(0, nullptr)), "usage: adapter" + usage_tail);
}

TEST(ParseCommandLine, VersionMismatchNeverOpensTheFile) {
  struct Case {
    std::string version;
    std::string shown;
  };
  // The version is compared as text, not as a number, so "01" and "+1" are refused. In "\xC3\x31"
  // the first byte starts a sequence that "1" cannot continue, so only that byte is replaced in
  // the message.
  const Case cases[] = {
      {"2", "2"},
      {"01", "01"},
      {" 1", " 1"},
      {"1 ", "1 "},
      {"", ""},
      {"11", "11"},
      {".1", ".1"},
      {"2.1", "2.1"},
      {"x.1", "x.1"},
      {"1,0", "1,0"},
      {"+1", "+1"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"1\n", "1\n"},
      {"\xC3\x31",
       "\xEF\xBF\xBD"
       "1"},
  };
  for (const Case& c : cases) {
    // A file that does not exist: opening it would give another message.
    auto startup = parse(
        {"adapter-feed", "--tarvex-interface", c.version, "--config", "/nonexistent/config.toml"});
    EXPECT_EQ(failure(startup), "asked for protocol " + c.shown + "; this adapter speaks 1");
  }
}

TEST(ParseCommandLine, MatchingVersionsLoadTheConfiguration) {
  testing_support::TempFile file("corpus = \"news\"\ncursor = \"feed-1:\"\nurls = [\"u\"]\n");
  // Only the text before the first dot has to be "1"; the rest may be empty or not even numeric.
  for (std::string version : {"1", "1.0", "1.4", "1.9.3", "1.", "1..", "1.x"}) {
    auto startup = parse({"adapter-feed", "--tarvex-interface", version, "--config", file.path()});
    const auto* run = std::get_if<adapter::Run>(&startup);
    ASSERT_NE(run, nullptr) << version << ": " << failure(startup);
    EXPECT_EQ(run->config.corpus, "news");
    EXPECT_EQ(run->config.cursor, "feed-1:");
    EXPECT_TRUE(run->config.settings.contains("urls"));
  }
}

TEST(ParseCommandLine, ConfigurationFailuresPassThrough) {
  testing_support::TempFile file("corpus = 5\n");
  EXPECT_EQ(failure(parse({"adapter-feed", "--tarvex-interface", "1", "--config", file.path()})),
            file.path() + ": no `corpus`");
  EXPECT_EQ(failure(parse({"adapter-feed", "--tarvex-interface", "1", "--config", "/nonexistent"})),
            "/nonexistent: No such file or directory");
}

TEST(ParseCommandLine, VersionQueryWritesOneLine) {
  testing::internal::CaptureStdout();
  auto startup = parse({"adapter-feed", "--tarvex-interface"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::holds_alternative<adapter::Answered>(startup)) << failure(startup);
  EXPECT_EQ(out, "1\n");
}

// Runs in a child: the host has stopped reading before the version line.
void answer_to_a_gone_reader() {
  // By default SIGPIPE would kill the child at the write; ignored, it lets the write fail with an
  // error that can be reported.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  if (pipe(fds) != 0) std::_Exit(2);
  // The read end has to be closed before the version line is written, or the pipe would accept it.
  close(fds[0]);
  dup2(fds[1], 1);
  auto startup = parse({"adapter-feed", "--tarvex-interface"});
  // Exit code 0 means the expected message, 1 another outcome, and 2 that no pipe could be made.
  std::_Exit(failure(startup) == "Broken pipe" ? 0 : 1);
}

TEST(ParseCommandLine, VersionLineThatCannotBeWrittenIsAFailure) {
  EXPECT_EXIT(answer_to_a_gone_reader(), testing::ExitedWithCode(0), "");
}

}  // namespace
