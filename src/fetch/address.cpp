/*
 * Reads IP addresses from text and from sockets and judges by fixed prefix tables whether each is
 * local. literal_address and socket_address both leave IPv4 in the first four bytes with the rest
 * zero, so equal IPv4 addresses compare equal however they were read. destination_of and
 * destination_by_name pair a verdict with the text to show, the latter without resolving the name.
 */
#include "fetch/address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>

#include "text/text.hpp"
#include "url/url.hpp"

namespace fetch {
namespace {

struct Range {
  // Bytes not listed are zero; an IPv4 prefix uses only the first four, so its bits stay within
  // 32.
  std::array<unsigned char, 16> prefix;
  int bits;
};

constexpr Range v4_local[] = {
    {{0, 0, 0, 0}, 8},      {{10, 0, 0, 0}, 8},    {{100, 64, 0, 0}, 10},   {{127, 0, 0, 0}, 8},
    {{169, 254, 0, 0}, 16}, {{172, 16, 0, 0}, 12}, {{192, 0, 0, 0}, 24},    {{192, 0, 2, 0}, 24},
    {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15}, {{198, 51, 100, 0}, 24}, {{203, 0, 113, 0}, 24},
    {{224, 0, 0, 0}, 4},    {{240, 0, 0, 0}, 4},
};

constexpr Range v6_local[] = {
    {{}, 128},                                                // ::
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},  // ::1
    {{0x01, 0x00}, 64},
    {{0x20, 0x01, 0x0d, 0xb8}, 32},
    {{0xfc}, 7},
    {{0xfe, 0x80}, 10},
    {{0xff}, 8},
};

// IPv6 prefixes whose last four bytes are an IPv4 address: mapped, and NAT64's well-known one.
constexpr Range v6_with_v4[] = {
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96},
    {{0x00, 0x64, 0xff, 0x9b}, 96},
};

// Whether the first `bits` bits of the two byte strings agree.
bool same_prefix(const unsigned char* a, const unsigned char* b, int bits) {
  int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a, b, static_cast<std::size_t>(whole)) != 0) return false;
  // For 128 bits, a[whole] would be a[16], past the array, so this must return first.
  if (rest == 0) return true;
  unsigned mask = (0xffu << (8 - rest)) & 0xffu;
  return (a[whole] & mask) == (b[whole] & mask);
}

bool within(const unsigned char* bytes, const Range& range) {
  return same_prefix(bytes, range.prefix.data(), range.bits);
}

template <std::size_t N>
bool within_any(const unsigned char* bytes, const Range (&ranges)[N]) {
  for (const Range& range : ranges) {
    if (within(bytes, range)) return true;
  }
  return false;
}

}  // namespace

std::optional<IpAddress> literal_address(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  IpAddress out;
  if (name.find(':') != std::string_view::npos) {
    std::string text(name.substr(0, name.find('%')));
    out.family = AF_INET6;
    if (inet_pton(AF_INET6, text.c_str(), out.bytes.data()) != 1) return std::nullopt;
    return out;
  }
  // inet_aton reads a C string and stops at whitespace; a name holding either is no literal.
  for (char c : name) {
    if (c == '\0' || text::is_ascii_space(c)) return std::nullopt;
  }
  std::string text(name);
  in_addr v4{};
  // Shortened and single-number forms are expanded here: 127.1 and 2130706433 both become
  // 127.0.0.1.
  if (inet_aton(text.c_str(), &v4) == 0) return std::nullopt;
  std::memcpy(out.bytes.data(), &v4, 4);
  return out;
}

std::optional<IpAddress> socket_address(const sockaddr* address) {
  IpAddress out;
  if (address->sa_family == AF_INET) {
    std::memcpy(out.bytes.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
    return out;
  }
  if (address->sa_family == AF_INET6) {
    out.family = AF_INET6;
    std::memcpy(out.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
    return out;
  }
  return std::nullopt;
}

bool is_local(const IpAddress& address) {
  const unsigned char* bytes = address.bytes.data();
  if (address.family == AF_INET6) {
    if (!within_any(bytes, v6_with_v4)) return within_any(bytes, v6_local);
    bytes += 12;
  }
  return within_any(bytes, v4_local);
}

IpAddress unmapped(const IpAddress& address) {
  // Entry 0 is the mapped prefix and must stay first; a NAT64 address keeps its IPv6 form.
  if (address.family != AF_INET6 || !within(address.bytes.data(), v6_with_v4[0])) return address;
  IpAddress v4;
  std::memcpy(v4.bytes.data(), address.bytes.data() + 12, 4);
  return v4;
}

bool in_network(const IpAddress& address, const IpAddress& network, int bits) {
  // Without the family check, IPv4 bytes could match the start of an IPv6 network; bits must not
  // exceed the family's address length.
  return address.family == network.family &&
         same_prefix(address.bytes.data(), network.bytes.data(), bits);
}

std::string address_text(const IpAddress& address) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(address.family, address.bytes.data(), text, sizeof text);
  return text;
}

int host_port(std::string_view host, std::string_view scheme) {
  std::string_view digits = url::cut_port(host).port;
  int port = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Empty digits or trailing characters, as in 80x, fail this test and leave the scheme's port.
  if (error == std::errc() && end == digits.data() + digits.size()) return port;
  return text::equal_ignoring_ascii_case(scheme, "https") ? 443 : 80;
}

Destination destination_of(const IpAddress& address) {
  return {counts_as_local(address), address_text(address)};
}

Destination destination_by_name(std::string_view name) {
  if (auto literal = literal_address(name)) return destination_of(*literal);
  std::string folded =
      text::ascii_lowercase(name.ends_with('.') ? name.substr(0, name.size() - 1) : name);
  // The leading dot keeps notlocalhost out, while LOCALHOST. and a.localhost match.
  bool local = folded == "localhost" || folded.ends_with(".localhost");
  return {local, std::string(name)};
}

}  // namespace fetch
