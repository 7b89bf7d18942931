// When each address may be asked next: a second after the end of the last request whose
// connection reached it, whatever host names led there, so that many names for one server do
// not add up to more than one request a second.
#pragma once

#include <cstddef>
#include <map>
#include <optional>

#include "fetch/address.hpp"
#include "fetch/clock.hpp"

namespace fetch {

// Where a connection goes: an address (an IPv4-mapped IPv6 one as its IPv4 address) and a port.
struct Endpoint {
  IpAddress address;
  int port = 0;

  Endpoint(const IpAddress& at, int port_number) : address(unmapped(at)), port(port_number) {}
  auto operator<=>(const Endpoint&) const = default;
};

class AddressTable {
 public:
  // The time before which no request may start on a connection to the endpoint; none when it
  // may be asked at once.
  std::optional<Clock::time_point> due(const Endpoint& at, Clock::time_point now) const;
  // A request whose connection reached the endpoint ended now.
  void ended(const Endpoint& at, Clock::time_point now);

  std::size_t size() const { return next_.size(); }

 private:
  std::map<Endpoint, Clock::time_point> next_;
  std::size_t sweep_at_ = 64;  // the table is swept of passed times when it grows to this size
};

}  // namespace fetch
