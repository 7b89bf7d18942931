#include "fetch/address_table.hpp"

#include <algorithm>
#include <chrono>

#include "fetch/policy.hpp"

namespace fetch {

std::optional<Clock::time_point> AddressTable::due(const Endpoint& at,
                                                   Clock::time_point now) const {
  auto found = next_.find(at);
  if (found == next_.end() || found->second <= now) return std::nullopt;
  return found->second;
}

void AddressTable::ended(const Endpoint& at, Clock::time_point now) {
  if (next_.size() >= sweep_at_) {
    // An address whose pause has passed imposes nothing: the table holds only the last second.
    std::erase_if(next_, [now](const auto& entry) { return entry.second <= now; });
    sweep_at_ = std::max<std::size_t>(64, 2 * next_.size());
  }
  next_.insert_or_assign(at, now + shortest_pause);
}

}  // namespace fetch
