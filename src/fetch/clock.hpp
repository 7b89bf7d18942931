// The run's clock and its way of waiting, handed in by the caller so that tests can keep time of
// their own and need not wait.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <thread>

namespace fetch {

struct Clock {
  using time_point = std::chrono::steady_clock::time_point;
  std::function<time_point()> now;
  // Waits until the time given, or less when the run has to end (its host has gone): then gives
  // why, and no further request is made. Given a time already past, it only looks.
  std::function<std::expected<void, std::string>(time_point)> sleep_until;
};

// The steady clock, and the thread asleep until the time comes; the run never ends on its own.
inline Clock real_clock() {
  return Clock{[] { return std::chrono::steady_clock::now(); },
               [](Clock::time_point until) -> std::expected<void, std::string> {
                 std::this_thread::sleep_until(until);
                 return {};
               }};
}

}  // namespace fetch
