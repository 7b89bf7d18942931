// Alone in its file so that the test build of the program can link its own rule in its place.
#include "fetch/address.hpp"

namespace fetch {

bool counts_as_local(const IpAddress& address) {
  return is_local(address);
}

}  // namespace fetch
