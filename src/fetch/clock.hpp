// The run's clock and its way of waiting, handed in by the caller so that tests can keep time of
// their own and need not wait.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace fetch {

struct Clock {
  using time_point = std::chrono::steady_clock::time_point;
  std::function<time_point()> now;
  std::function<void(time_point)> sleep_until;
};

// The steady clock, and the thread asleep until the time comes.
inline Clock real_clock() {
  return Clock{[] { return std::chrono::steady_clock::now(); },
               [](Clock::time_point until) { std::this_thread::sleep_until(until); }};
}

}  // namespace fetch
