#include "fetch/host_table.hpp"

#include <algorithm>
#include <utility>

namespace fetch {
namespace {

// What one host's entry costs beside its rules: the map's node with its key, and its place in
// the order of giving up.
std::size_t entry_bytes(std::string_view key) {
  constexpr std::size_t map_node =
      4 * sizeof(void*) + sizeof(std::pair<const std::string, HostState>);
  constexpr std::size_t order_node =
      4 * sizeof(void*) + 2 * sizeof(std::size_t) + sizeof(std::string_view);
  std::size_t key_text = key.size() > std::string().capacity() ? key.size() + 1 : 0;
  return map_node + order_node + key_text;
}

}  // namespace

HostState& HostTable::judged(std::string_view host, Clock::time_point now) {
  auto found = states_.find(host);
  if (found == states_.end()) {
    if (states_.size() >= sweep_at_) {
      // A host that keeps no rules and whose pause is over imposes nothing more.
      std::erase_if(states_, [now](const auto& entry) {
        return !entry.second.learned && entry.second.next_request <= now;
      });
      sweep_at_ = std::max<std::size_t>(64, 2 * states_.size());
    }
    return add(host, now)->second;
  }
  HostState& state = found->second;
  if (state.learned) {
    auto node = keepers_.extract(keeper(*found));
    state.judged_at = node.value().judged_at = ++judgements_;
    keepers_.insert(std::move(node));
  }
  return state;
}

HostState& HostTable::paced(std::string_view host, Clock::time_point now) {
  auto found = states_.find(host);
  return found != states_.end() ? found->second : add(host, now)->second;
}

HostTable::States::iterator HostTable::add(std::string_view host, Clock::time_point now) {
  auto added = states_.emplace(std::string(host), HostState{}).first;
  added->second.next_request = now;
  return added;
}

void HostTable::learn(std::string_view host, robots::Robots robots, Clock::time_point now) {
  auto found = states_.find(host);
  if (found == states_.end()) found = add(host, now);
  HostState& state = found->second;
  if (state.learned) {
    kept_ -= state.kept;
    keepers_.erase(keeper(*found));
  }
  // The old rules go with their memory, whatever the size of the new.
  robots::RobotsRules old = std::exchange(state.rules, std::move(robots.rules));
  state.crawl_delay = robots.crawl_delay;
  state.learned = now;
  state.kept = state.rules.kept_bytes() + entry_bytes(found->first);
  state.judged_at = ++judgements_;
  keepers_.insert(keeper(*found));
  kept_ += state.kept;
  // The rules just learned are kept for the judgement they were fetched for.
  while (kept_ > limit_) {
    auto first = keepers_.begin();
    if (first->host == found->first) ++first;
    if (first == keepers_.end()) break;
    drop(states_.find(first->host), now);
  }
}

void HostTable::drop(States::iterator host, Clock::time_point now) {
  HostState& state = host->second;
  kept_ -= state.kept;
  keepers_.erase(keeper(*host));
  // Moved out, so that the rules' memory goes with them: a string assigned an empty one would
  // keep its room.
  HostState dropped = std::exchange(state, HostState());
  state.next_request = dropped.next_request;
  // Its pause still holds; once that is over, the host may be forgotten.
  if (state.next_request <= now) states_.erase(host);
}

}  // namespace fetch
