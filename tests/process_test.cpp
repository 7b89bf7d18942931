#include "adapter/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapter/records.hpp"

namespace {

using adapter::one_line;

TEST(OneLine, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::string message;
    std::string line;
  };
  const Case cases[] = {
      {"", ""},
      {"plain message", "plain message"},
      {"caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80"},
      {"back\\slash and `quotes` \"kept\"", "back\\slash and `quotes` \"kept\""},
      {"f.toml: bad\n\t(error occurred at line 1, column 5)",
       "f.toml: bad\\n\\t(error occurred at line 1, column 5)"},
      {"http://a.example/\r\nadapter-feed: forged", "http://a.example/\\r\\nadapter-feed: forged"},
      {std::string("nul\0here", 8), "nul\\u0000here"},
      {"\x1b[31mred", "\\u001b[31mred"},
      {"\x01\x1f\x7f", "\\u0001\\u001f\\u007f"},
      {"\x0b\x0c", "\\u000b\\u000c"},
      {"nel\xC2\x85"
       "csi\xC2\x9B"
       "end",
       "nel\\u0085csi\\u009bend"},
      {"\xC2\xA0nbsp \xC2\xA9", "\xC2\xA0nbsp \xC2\xA9"},
      {"\n", "\\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(one_line(c.message), c.line);
}

TEST(Report, WritesOnePrefixedLine) {
  testing::internal::CaptureStderr();
  adapter::report("a.example: no\nitems");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "adapter-feed: a.example: no\\nitems\n");
}

TEST(Fail, WritesTheLineAndEndsWithStatusOne) {
  EXPECT_EXIT(adapter::fail("it broke\nbadly"), testing::ExitedWithCode(1),
              "^adapter-feed: it broke\\\\nbadly\n$");
}

// Runs in a child: the standard descriptors are closed, then prepare_process holds them.
void closed_descriptors_are_held() {
  close(0);
  close(1);
  close(2);
  adapter::prepare_process();
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1) std::_Exit(10 + fd);
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error || target != "/dev/null") std::_Exit(20 + fd);
  }
  int file = open("/proc/self/status", O_RDONLY);
  if (file <= 2) std::_Exit(30);
  // Writes to standard output now succeed, and go nowhere; records fail, as they would have.
  if (std::fputs("record\n", stdout) < 0 || std::fflush(stdout) != 0) std::_Exit(31);
  if (!adapter::standard_output_was_closed()) std::_Exit(32);
  auto written = adapter::emit(adapter::Done{false});
  if (written || written.error() != "Bad file descriptor") std::_Exit(33);
  std::_Exit(0);
}

TEST(PrepareProcess, HoldsClosedStandardDescriptorsWithDevNull) {
  EXPECT_EXIT(closed_descriptors_are_held(), testing::ExitedWithCode(0), "");
}

void open_descriptors_are_kept() {
  int before = open("/dev/null", O_RDONLY);
  int probe = dup(1);
  adapter::prepare_process();
  std::error_code error;
  auto was = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(probe), error);
  auto now = std::filesystem::read_symlink("/proc/self/fd/1", error);
  if (was != now) std::_Exit(1);
  if (std::signal(SIGPIPE, SIG_DFL) != SIG_IGN) std::_Exit(2);
  if (adapter::standard_output_was_closed()) std::_Exit(3);
  close(before);
  std::_Exit(0);
}

TEST(PrepareProcess, KeepsOpenDescriptorsAndIgnoresBrokenPipes) {
  EXPECT_EXIT(open_descriptors_are_kept(), testing::ExitedWithCode(0), "");
}

}  // namespace
