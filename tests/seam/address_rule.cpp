// The address rule of the test builds: 127.0.0.2 stands for a public address, which the machines
// that run the tests do not have. Every other address is judged as the program judges it.
#include <cstring>

#include "fetch/address.hpp"

namespace fetch {

bool counts_as_local(const IpAddress& address) {
  static constexpr unsigned char stand_in[] = {127, 0, 0, 2};
  if (address.family == AF_INET && std::memcmp(address.bytes.data(), stand_in, 4) == 0) {
    return false;
  }
  return is_local(address);
}

}  // namespace fetch
