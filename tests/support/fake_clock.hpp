// A clock of the test's own: time moves only when the code under test sleeps, so pacing and
// poll intervals are checked without waiting for them.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "fetch/clock.hpp"

namespace testing_support {

class FakeClock {
 public:
  using time_point = fetch::Clock::time_point;

  // The clock to hand to the code under test; it must not outlive this object.
  fetch::Clock clock() {
    return fetch::Clock{[this] { return now(); }, [this](time_point until) { sleep_until(until); }};
  }

  time_point now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }

  // Time that passes outside the code under test, as between the passes of a long run.
  void advance(std::chrono::nanoseconds by) {
    std::lock_guard lock(mutex_);
    now_ += std::chrono::duration_cast<time_point::duration>(by);
  }

  // How long each sleep asked for lasted, in order.
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  void sleep_until(time_point until) {
    std::lock_guard lock(mutex_);
    sleeps_.push_back(until - now_);
    if (until > now_) now_ = until;
  }

  mutable std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
  std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace testing_support
