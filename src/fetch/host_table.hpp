// What the fetcher knows of each host (name with port): the robots.txt rules it keeps and when
// it may be asked next. The rules of all hosts together stay within a limit, so that no number
// of hosts makes a run keep memory without bound: the largest rule sets give theirs up first (so
// a publisher's large files push out each other, not a small one), among equal sizes the host
// judged longest ago, and a host learns its rules again when it is next judged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "fetch/clock.hpp"
#include "robots/robots.hpp"

namespace fetch {

struct HostState {
  robots::RobotsRules rules;  // empty: everything may be read
  std::chrono::nanoseconds crawl_delay{0};
  Clock::time_point next_request{};
  // When robots.txt last answered (or failed to); none while it is still to be asked.
  std::optional<Clock::time_point> learned{};

 private:
  friend class HostTable;
  std::size_t kept = 0;         // bytes counted against the limit
  std::uint64_t judged_at = 0;  // the table's count of judgements when it was last judged
};

class HostTable {
 public:
  explicit HostTable(std::size_t limit) : limit_(limit) {}

  // The host's entry, counted as judged last; a new host may be asked at once.
  HostState& judged(std::string_view host, Clock::time_point now);
  // The host's entry for pacing a request, made when there is none.
  HostState& paced(std::string_view host, Clock::time_point now);
  // Keeps what the host's robots.txt gave now. When the rules kept would pass the limit, the other
  // hosts drop theirs, the largest first, until they fit; one whose pause is over is forgotten.
  void learn(std::string_view host, robots::Robots robots, Clock::time_point now);

  void set_limit(std::size_t bytes) { limit_ = bytes; }
  std::size_t kept_bytes() const { return kept_; }
  std::size_t size() const { return states_.size(); }

 private:
  using States = std::map<std::string, HostState, std::less<>>;
  // A host that keeps rules, in the order in which hosts give them up.
  struct Keeper {
    std::size_t kept;
    std::uint64_t judged_at;
    std::string_view host;
    bool operator<(const Keeper& other) const {
      if (kept != other.kept) return kept > other.kept;
      return judged_at < other.judged_at;
    }
  };

  States::iterator add(std::string_view host, Clock::time_point now);
  void drop(States::iterator host, Clock::time_point now);
  static Keeper keeper(const States::value_type& entry) {
    return {entry.second.kept, entry.second.judged_at, entry.first};
  }

  States states_;
  std::set<Keeper> keepers_;
  std::uint64_t judgements_ = 0;
  std::size_t limit_;
  std::size_t kept_ = 0;
  std::size_t sweep_at_ = 64;  // hosts that keep nothing are swept out when the table grows to this
};

}  // namespace fetch
