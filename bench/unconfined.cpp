// The program as scripts/bench runs it beside the real one, to measure what confining costs:
// confine does nothing here (the process stays root, if it was, and unfiltered). Linked ahead of
// the adapter module, it takes the place of its own.
#include "adapter/confinement.hpp"

namespace adapter {

std::expected<void, std::string> confine(const std::vector<std::string>&) {
  return {};
}

}  // namespace adapter
