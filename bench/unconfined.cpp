// The program as scripts/bench runs it beside the real one, to measure what confining costs:
// confine does nothing here. Linked ahead of the adapter module, it takes the place of its own.
#include "adapter/confinement.hpp"

namespace adapter {

void confine(const std::vector<std::string>&) {}

}  // namespace adapter
