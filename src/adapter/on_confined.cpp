// Alone in its file, so that a test build can link its own instead.
#include "adapter/confinement.hpp"

namespace adapter {

void on_confined() {}

}  // namespace adapter
