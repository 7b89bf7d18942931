/*
 * Checks how messages are folded to one line, how descriptors 0 to 2 are held at start, and how a
 * wait notices that a reader has left. Code that closes standard descriptors or ends the process
 * runs inside EXPECT_EXIT, in a child, so the test runner keeps its own streams. Those child
 * functions answer through their exit status, with a different number for each check. The reader
 * test makes its descriptors through function pointers in a table, and an Ends object closes them
 * after each case.
 */
#include "adapter/process.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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
  // The last argument is a regular expression: four backslashes here are two in the pattern, which
  // match the single backslash of the escaped line feed.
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
    // F_GETFD fails on a number that is not open. The status tells which one: 11 means standard
    // output was left closed.
    if (fcntl(fd, F_GETFD) == -1) std::_Exit(10 + fd);
    std::error_code error;
    auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    if (error || target != "/dev/null") std::_Exit(20 + fd);
  }
  // open gives the lowest free number, so 0, 1 or 2 would mean a standard descriptor was still
  // free. A failed open, -1, ends here too.
  int file = open("/proc/self/status", O_RDONLY);
  if (file <= 2) std::_Exit(30);
  // Writes to standard output now succeed, and go nowhere; records fail, as they would have.
  if (std::fputs("record\n", stdout) < 0 || std::fflush(stdout) != 0) std::_Exit(31);
  if (!adapter::standard_output_was_closed()) std::_Exit(32);
  // Descriptor 1 accepts writes by now, so this error has to come from what prepare_process noted
  // before it filled the gap.
  auto written = adapter::emit(adapter::Done{false});
  if (written || written.error() != "Bad file descriptor") std::_Exit(33);
  std::_Exit(0);
}

TEST(PrepareProcess, HoldsClosedStandardDescriptorsWithDevNull) {
  EXPECT_EXIT(closed_descriptors_are_held(), testing::ExitedWithCode(0), "");
}

void open_descriptors_are_kept() {
  int before = open("/dev/null", O_RDONLY);
  // The duplicate goes on naming whatever descriptor 1 named before the call, which gives
  // something to compare with afterwards.
  int probe = dup(1);
  adapter::prepare_process();
  std::error_code error;
  auto was = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(probe), error);
  auto now = std::filesystem::read_symlink("/proc/self/fd/1", error);
  if (was != now) std::_Exit(1);
  // signal returns the former disposition; replacing it is the way to read it here, and the child
  // ends soon after.
  if (std::signal(SIGPIPE, SIG_DFL) != SIG_IGN) std::_Exit(2);
  if (adapter::standard_output_was_closed()) std::_Exit(3);
  close(before);
  std::_Exit(0);
}

TEST(PrepareProcess, KeepsOpenDescriptorsAndIgnoresBrokenPipes) {
  EXPECT_EXIT(open_descriptors_are_kept(), testing::ExitedWithCode(0), "");
}

// One end of a pair of descriptors, the other end closed or kept as the case says.
struct Ends {
  // -1 stands for no descriptor, and the destructor passes over it.
  int watched = -1;
  int other = -1;
  Ends() = default;
  // A copy would close the same numbers a second time.
  Ends(const Ends&) = delete;
  Ends& operator=(const Ends&) = delete;
  ~Ends() {
    if (watched >= 0) close(watched);
    if (other >= 0) close(other);
  }
  void drop_other() {
    close(other);
    // Without this the destructor would close the number again, perhaps after it had been given to
    // another file.
    other = -1;
  }
};

// The makers return void because ASSERT macros leave a function by a plain return; the caller then
// asks HasFatalFailure.
void pipe_ends(Ends& ends) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end is watched, as the question is whether anyone still reads from it.
  ends.watched = fds[1];
  ends.other = fds[0];
}

void socket_ends(Ends& ends) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  ends.watched = fds[0];
  ends.other = fds[1];
}

void file_ends(Ends& ends) {
  ends.watched = open("/proc/self/status", O_RDONLY);
  ASSERT_GE(ends.watched, 0);
}

void null_ends(Ends& ends) {
  ends.watched = open("/dev/null", O_WRONLY);
  ASSERT_GE(ends.watched, 0);
}

// A terminal: the watched end is the one a program would write to.
void terminal_ends(Ends& ends) {
  // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
  ends.other = posix_openpt(O_RDWR | O_NOCTTY);
  if (ends.other < 0 || grantpt(ends.other) != 0 || unlockpt(ends.other) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  ends.watched = open(ptsname(ends.other), O_RDWR | O_NOCTTY);
  ASSERT_GE(ends.watched, 0);
}

struct WatchCase {
  const char* name;
  void (*make)(Ends&);
  bool drop_other;
  bool gone;
};

// A reader that has gone ends the wait however far off its end, and is seen by a mere look too; a
// reader still there, a file, /dev/null and a terminal are waited on to the end.
TEST(WaitWatchingReader, TellsAReaderGoneFromOneThereOrNone) {
  const WatchCase cases[] = {
      {"pipe, reader closed", pipe_ends, true, true},
      {"socket, peer closed", socket_ends, true, true},
      {"pipe, reader there", pipe_ends, false, false},
      {"socket, peer there", socket_ends, false, false},
      {"file", file_ends, false, false},
      {"/dev/null", null_ends, false, false},
      {"terminal", terminal_ends, false, false},
  };
  using std::chrono::steady_clock;
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ends ends;
    c.make(ends);
    // A skip or failure in a maker leaves just the maker, so the test has to stop here itself. The
    // terminal row, the one that may skip, stands last so that the other rows have run by then.
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
    if (c.drop_other) ends.drop_other();
    // Long enough that a missed going shows; short enough to wait out where nothing goes.
    const auto wait = c.gone ? std::chrono::seconds(30) : std::chrono::milliseconds(20);

    // The first deadline has passed when the call is made, so it is the mere look; the second lies
    // ahead by the chosen wait.
    for (auto until : {steady_clock::now(), steady_clock::now() + wait}) {
      auto watched = adapter::wait_watching_reader(ends.watched, until);
      if (c.gone) {
        ASSERT_FALSE(watched.has_value());
        EXPECT_EQ(watched.error(), "Broken pipe");
      } else {
        EXPECT_TRUE(watched.has_value()) << watched.error();
        // Success must not come early: the call has to last until the deadline.
        EXPECT_GE(steady_clock::now(), until);
      }
    }
  }
}

}  // namespace
