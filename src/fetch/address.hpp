// Network addresses and the rule of which are local: not reachable from the whole internet.
#pragma once

#include <sys/socket.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fetch {

struct IpAddress {
  int family = AF_INET;                   // AF_INET or AF_INET6
  std::array<unsigned char, 16> bytes{};  // network order; the first four for AF_INET

  auto operator<=>(const IpAddress&) const = default;
};

// A host name read as a literal address the way the resolver reads it: IPv4 in any form
// inet_aton takes (dotted, shortened, octal, hexadecimal, one number), or IPv6 (any zone after
// "%" left out). One trailing "." is ignored.
std::optional<IpAddress> literal_address(std::string_view name);

// The address of a socket, when it is IPv4 or IPv6.
std::optional<IpAddress> socket_address(const sockaddr* address);

// Special-purpose ranges that the internet does not route; a mapped or NAT64 IPv6 address is
// judged by the IPv4 address inside it.
bool is_local(const IpAddress& address);

// The rule the fetcher applies: is_local, except in the test build of the program.
bool counts_as_local(const IpAddress& address);

// An IPv4-mapped IPv6 address as the IPv4 address inside it; any other address as it is.
IpAddress unmapped(const IpAddress& address);

// Whether the address lies in the network of that many leading bits (of the same family).
bool in_network(const IpAddress& address, const IpAddress& network, int bits);

// Dotted IPv4, or IPv6 in its canonical text form (without brackets).
std::string address_text(const IpAddress& address);

// The port of a host key: the one it names, else the scheme's (443 for https, 80 otherwise).
int host_port(std::string_view host, std::string_view scheme);

// Where a connection goes, as the rule sees it.
struct Destination {
  bool local = false;
  std::string shown;  // the address as address_text gives it, or the name it was judged by
};

Destination destination_of(const IpAddress& address);

// A host known by its name alone (a proxy resolves it): local when it is a literal local
// address, or localhost or a name under it.
Destination destination_by_name(std::string_view name);

}  // namespace fetch
