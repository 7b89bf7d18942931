// Write failures that a line-buffered standard output hides from fwrite and fflush.
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "adapter/records.hpp"

namespace {

TEST(EmitRegression, EveryRecordAfterTheReaderLeftFailsOnALineBufferedStream) {
  // The stream as the adapter sets up its standard output: line-buffered, SIGPIPE ignored.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* stream = fdopen(fds[1], "w");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::setvbuf(stream, nullptr, _IOLBF, 1 << 16), 0);
  ASSERT_TRUE(adapter::emit_to(stream, adapter::Mark{"feed-1:"}).has_value());
  close(fds[0]);

  for (std::size_t size : {10u, 1500u, 70000u, 10u}) {
    adapter::Doc doc;
    doc.address = "https://host.example/a";
    doc.text = std::string(size, 'x');
    auto result = adapter::emit_to(stream, doc);
    ASSERT_FALSE(result.has_value()) << size;
    EXPECT_EQ(result.error().message, "Broken pipe") << size;
  }
  std::fclose(stream);
  std::signal(SIGPIPE, previous);
}

}  // namespace
