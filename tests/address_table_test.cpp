#include "fetch/address_table.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "fetch/policy.hpp"

namespace {

using namespace std::chrono_literals;
using fetch::Clock;

fetch::Endpoint at(std::string_view address, int port) {
  return fetch::Endpoint(fetch::literal_address(address).value(), port);
}

// An address is asked again a pause after a request to it ended: a mapped IPv6 address is its
// IPv4 one, another port or another address is free.
TEST(AddressTable, PausesEachAddressAndPort) {
  fetch::AddressTable table;
  const Clock::time_point now{};
  table.ended(at("127.0.0.1", 80), now);
  const Clock::time_point due = now + fetch::shortest_pause;
  EXPECT_EQ(table.due(at("127.0.0.1", 80), now), due);
  EXPECT_EQ(table.due(at("::ffff:127.0.0.1", 80), due - 1ms), due);
  EXPECT_EQ(table.due(at("127.0.0.1", 80), due), std::nullopt);
  EXPECT_EQ(table.due(at("127.0.0.1", 81), now), std::nullopt);
  EXPECT_EQ(table.due(at("::1", 80), now), std::nullopt);
  EXPECT_EQ(table.due(at("127.0.0.2", 80), now), std::nullopt);
}

// Addresses whose pause is over are let go: the table holds about the last second.
TEST(AddressTable, StaysSmallHoweverManyAddresses) {
  fetch::AddressTable table;
  Clock::time_point now{};
  for (int port = 1; port <= 10'000; ++port) {
    table.ended(at("192.0.2.1", port), now);
    now += 10ms;
  }
  EXPECT_LT(table.size(), 300u);
}

}  // namespace
