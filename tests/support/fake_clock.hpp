// A clock of the test's own: time moves only when the code under test sleeps, so pacing and
// poll intervals are checked without waiting for them. The run can be made to end at a time set
// by the test, as when the host's reader goes.
#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fetch/clock.hpp"

namespace testing_support {

class FakeClock {
 public:
  using time_point = fetch::Clock::time_point;

  // The clock to hand to the code under test; it must not outlive this object.
  fetch::Clock clock() {
    return fetch::Clock{[this] { return now(); },
                        [this](time_point until) { return sleep_until(until); }};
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

  // From this time on, every wait ends there with "Broken pipe", the way the program's clock
  // tells that the host's reader has gone.
  void end_run_at(time_point at) {
    std::lock_guard lock(mutex_);
    end_at_ = at;
  }

  // How long each wait that lasted lasted, in order; a look at a time already past is none.
  std::vector<std::chrono::nanoseconds> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  std::expected<void, std::string> sleep_until(time_point until) {
    std::lock_guard lock(mutex_);
    const bool ends = end_at_ && *end_at_ <= until;
    if (ends) until = std::max(*end_at_, now_);
    if (until > now_) {
      sleeps_.push_back(until - now_);
      now_ = until;
    }
    if (ends) return std::unexpected(std::string("Broken pipe"));
    return {};
  }

  mutable std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
  std::optional<time_point> end_at_;
  std::vector<std::chrono::nanoseconds> sleeps_;
};

}  // namespace testing_support
