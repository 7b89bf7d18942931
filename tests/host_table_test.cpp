#include "fetch/host_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using fetch::Clock;
using fetch::HostState;
using fetch::HostTable;

// What a robots.txt of that many distinct rules gives.
robots::Robots rules_of(const std::string& host, int count) {
  std::string body = "User-agent: *\n";
  for (int i = 0; i < count; ++i)
    body += "Disallow: /" + host + "/" + std::to_string(i) + "\n";
  return robots::parse_robots(body, "testbot");
}

// However many hosts a run sees, the rules kept stay within the limit, those of the hosts judged
// last, and a host that keeps nothing is forgotten once its pause is over.
TEST(HostTable, StaysWithinItsLimitHoweverManyHosts) {
  const std::size_t one = rules_of("host-0.example", 100).rules.kept_bytes();
  HostTable table(10 * one);
  Clock::time_point now{};
  for (int i = 0; i < 10'000; ++i) {
    const std::string host = "host-" + std::to_string(i) + ".example";
    ASSERT_FALSE(table.judged(host, now).learned);
    table.learn(host, rules_of(host, 100), now);
    table.paced(host, now).next_request = now + 3s;
    ASSERT_LE(table.kept_bytes(), 10 * one);
    now += 100ms;
  }
  // About ten hosts keep rules, thirty more are within their pause and keep nothing else.
  EXPECT_LT(table.size(), 100u);
  const HostState& pausing = table.judged("host-9980.example", now);
  EXPECT_FALSE(pausing.learned);
  EXPECT_EQ(pausing.rules.kept_bytes(), 0u);
  const std::string last = "host-9999.example";
  EXPECT_EQ(table.judged(last, now).rules.size(), 100u);
}

// The rules of the host just learned stay, even alone over the limit: judging by them is what
// they were fetched for.
TEST(HostTable, KeepsTheRulesJustLearned) {
  HostTable table(1);
  Clock::time_point now{};
  table.learn("a.example", rules_of("a", 3), now);
  EXPECT_EQ(table.judged("a.example", now).rules.size(), 3u);
  table.learn("b.example", rules_of("b", 3), now);
  EXPECT_EQ(table.judged("b.example", now).rules.size(), 3u);
  EXPECT_FALSE(table.judged("a.example", now).learned);
}

// Over the limit, the largest rule sets go first, whenever they were judged; among equal sizes,
// the host judged longest ago.
TEST(HostTable, DropsTheLargestRulesFirst) {
  const std::size_t large = rules_of("large.example", 300).rules.kept_bytes();
  HostTable table(2 * large);
  Clock::time_point now{};
  table.learn("small.example", rules_of("small.example", 1), now);
  table.learn("large.example", rules_of("large.example", 300), now);
  table.learn("one.example", rules_of("one.example", 100), now);
  table.learn("two.example", rules_of("two.example", 100), now);
  table.judged("one.example", now);
  // Past the limit now: the largest goes, though the small host was judged before it.
  table.learn("six.example", rules_of("six.example", 100), now);
  EXPECT_FALSE(table.judged("large.example", now).learned);
  ASSERT_LE(table.kept_bytes(), 2 * large);
  // Then of three of one size, two's (judged longest ago) goes.
  table.learn("big.example", rules_of("big.example", 400), now);
  EXPECT_FALSE(table.judged("two.example", now).learned);
  for (const char* kept : {"small.example", "one.example", "six.example", "big.example"})
    EXPECT_TRUE(table.judged(kept, now).learned) << kept;
  EXPECT_LE(table.kept_bytes(), 2 * large);
}

}  // namespace
