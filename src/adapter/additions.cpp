// Alone in its file, so that a test build can link its own instead (tests/seam).
#include "adapter/confinement.hpp"

namespace adapter {

Additions confinement_additions() {
  return {};
}

}  // namespace adapter
