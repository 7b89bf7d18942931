// Process set-up and the message lines on standard error.
#pragma once

#include <chrono>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

namespace adapter {

// Ignores SIGPIPE and puts /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no
// later file or socket can take their place. Called first thing in main.
void prepare_process();

// Whether standard output was closed when prepare_process ran. /dev/null then only holds its
// place: records sent there would reach no host, so writing them fails instead.
bool standard_output_was_closed();

// Waits until `until`, or less when the reader at the other end of descriptor `fd` goes first: a
// pipe whose reader closed, a socket whose peer did. A file or terminal has no reader to lose and
// only waits. Once the reader has gone, gives the error a record written then would fail with.
std::expected<void, std::string> wait_watching_reader(int fd,
                                                      std::chrono::steady_clock::time_point until);

// The message with control characters written as visible escapes, so it stays on one line.
std::string one_line(std::string_view message);

// Writes "adapter-feed: {message}\n" to standard error: a diagnostic the run survives.
void report(std::string_view message);

// The same on another stream.
void report_to(std::FILE* stream, std::string_view message);

// Writes the fatal error line, flushes standard output and ends with status 1.
[[noreturn]] void fail(std::string_view message);

}  // namespace adapter
