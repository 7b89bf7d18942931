#include "fetch/address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace {

using fetch::literal_address;

struct Case {
  std::string text;
  bool local;
  std::string shown;  // the standard text form
};

// Every range, each at both edges with its public neighbours, then the ways of writing one.
TEST(Address, IsLocalOrPublic) {
  const Case cases[] = {
      {"0.0.0.0", true, "0.0.0.0"},
      {"0.255.255.255", true, "0.255.255.255"},
      {"1.0.0.0", false, "1.0.0.0"},
      {"9.255.255.255", false, "9.255.255.255"},
      {"10.0.0.0", true, "10.0.0.0"},
      {"10.255.255.255", true, "10.255.255.255"},
      {"11.0.0.0", false, "11.0.0.0"},
      {"100.63.255.255", false, "100.63.255.255"},
      {"100.64.0.0", true, "100.64.0.0"},
      {"100.127.255.255", true, "100.127.255.255"},
      {"100.128.0.0", false, "100.128.0.0"},
      {"126.255.255.255", false, "126.255.255.255"},
      {"127.0.0.0", true, "127.0.0.0"},
      {"127.255.255.255", true, "127.255.255.255"},
      {"128.0.0.0", false, "128.0.0.0"},
      {"169.253.255.255", false, "169.253.255.255"},
      {"169.254.0.0", true, "169.254.0.0"},
      {"169.254.169.254", true, "169.254.169.254"},
      {"169.254.255.255", true, "169.254.255.255"},
      {"169.255.0.0", false, "169.255.0.0"},
      {"172.15.255.255", false, "172.15.255.255"},
      {"172.16.0.0", true, "172.16.0.0"},
      {"172.31.255.255", true, "172.31.255.255"},
      {"172.32.0.0", false, "172.32.0.0"},
      {"191.255.255.255", false, "191.255.255.255"},
      {"192.0.0.0", true, "192.0.0.0"},
      {"192.0.0.255", true, "192.0.0.255"},
      {"192.0.1.0", false, "192.0.1.0"},
      {"192.0.1.255", false, "192.0.1.255"},
      {"192.0.2.0", true, "192.0.2.0"},
      {"192.0.2.255", true, "192.0.2.255"},
      {"192.0.3.0", false, "192.0.3.0"},
      {"192.167.255.255", false, "192.167.255.255"},
      {"192.168.0.0", true, "192.168.0.0"},
      {"192.168.255.255", true, "192.168.255.255"},
      {"192.169.0.0", false, "192.169.0.0"},
      {"198.17.255.255", false, "198.17.255.255"},
      {"198.18.0.0", true, "198.18.0.0"},
      {"198.19.255.255", true, "198.19.255.255"},
      {"198.20.0.0", false, "198.20.0.0"},
      {"198.51.99.255", false, "198.51.99.255"},
      {"198.51.100.0", true, "198.51.100.0"},
      {"198.51.100.255", true, "198.51.100.255"},
      {"198.51.101.0", false, "198.51.101.0"},
      {"203.0.112.255", false, "203.0.112.255"},
      {"203.0.113.0", true, "203.0.113.0"},
      {"203.0.113.255", true, "203.0.113.255"},
      {"203.0.114.0", false, "203.0.114.0"},
      {"223.255.255.255", false, "223.255.255.255"},
      {"224.0.0.0", true, "224.0.0.0"},
      {"239.255.255.255", true, "239.255.255.255"},
      {"240.0.0.0", true, "240.0.0.0"},
      {"255.255.255.255", true, "255.255.255.255"},
      {"8.8.8.8", false, "8.8.8.8"},
      // IPv4 as the resolver reads it.
      {"0x7f000001", true, "127.0.0.1"},
      {"0X7F000001", true, "127.0.0.1"},
      {"2130706433", true, "127.0.0.1"},
      {"017700000001", true, "127.0.0.1"},
      {"0177.0.0.1", true, "127.0.0.1"},
      {"0x7f.0.0.1", true, "127.0.0.1"},
      {"127.1", true, "127.0.0.1"},
      {"127.0.1", true, "127.0.0.1"},
      {"0x7f.1", true, "127.0.0.1"},
      {"127.0.0.1.", true, "127.0.0.1"},
      {"0xa9fea9fe", true, "169.254.169.254"},
      {"10.1", true, "10.0.0.1"},
      {"0", true, "0.0.0.0"},
      {"4294967295", true, "255.255.255.255"},
      {"134744072", false, "8.8.8.8"},
      // IPv6.
      {"::", true, "::"},
      {"::1", true, "::1"},
      {"0:0:0:0:0:0:0:1", true, "::1"},
      {"::2", false, "::2"},
      {"100::", true, "100::"},
      {"100::ffff:ffff:ffff:ffff", true, "100::ffff:ffff:ffff:ffff"},
      {"100:0:0:1::", false, "100:0:0:1::"},
      {"2001:db7:ffff:ffff:ffff:ffff:ffff:ffff", false, "2001:db7:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db8::", true, "2001:db8::"},
      {"2001:0DB8:0000:0000:0001:0000:0000:0001", true, "2001:db8::1:0:0:1"},
      {"2001:db8:ffff:ffff:ffff:ffff:ffff:ffff", true, "2001:db8:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2001:db9::", false, "2001:db9::"},
      {"fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "fbff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"fc00::", true, "fc00::"},
      {"fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "fdff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"fe00::", false, "fe00::"},
      {"fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "fe7f:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"fe80::", true, "fe80::"},
      {"febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "febf:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"fec0::", false, "fec0::"},
      {"fe80::1%eth0", true, "fe80::1"},
      {"fe80::1%25eth0", true, "fe80::1"},
      {"feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", false, "feff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"ff00::", true, "ff00::"},
      {"ff02::1", true, "ff02::1"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"2606:4700::1111", false, "2606:4700::1111"},
      // IPv4 inside IPv6: mapped, and NAT64's well-known prefix.
      {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1"},
      {"::ffff:7f00:1", true, "::ffff:127.0.0.1"},
      {"::ffff:10.0.0.1", true, "::ffff:10.0.0.1"},
      {"::ffff:169.254.169.254", true, "::ffff:169.254.169.254"},
      {"::ffff:0.0.0.0", true, "::ffff:0.0.0.0"},
      {"::ffff:8.8.8.8", false, "::ffff:8.8.8.8"},
      {"64:ff9b::7f00:1", true, "64:ff9b::7f00:1"},
      {"64:ff9b::127.0.0.1", true, "64:ff9b::7f00:1"},
      {"64:ff9b::a9fe:a9fe", true, "64:ff9b::a9fe:a9fe"},
      {"64:ff9b::808:808", false, "64:ff9b::808:808"},
      {"64:ff9b:1::7f00:1", false, "64:ff9b:1::7f00:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto address = literal_address(c.text);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(fetch::is_local(*address), c.local);
    EXPECT_EQ(fetch::address_text(*address), c.shown);
  }
}

TEST(Address, ReadsNoOtherTextAsALiteral) {
  const std::string cases[] = {
      "",
      "example.org",
      "4294967296",
      "1.2.3.4.5",
      "08.0.0.1",
      "1..2",
      "127.0.0.1 x",
      "127.0.0.1\t",
      std::string("127.0.0.1\0x", 11),
      "::1::",
      "[::1]",
      "fe80::g",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(literal_address(text).has_value());
  }
}

struct NameCase {
  std::string name;
  bool local;
  std::string shown;
};

// What a proxy will resolve is judged by the text of its name.
TEST(Address, JudgesAHostByItsName) {
  const NameCase cases[] = {
      {"localhost", true, "localhost"},
      {"LocalHost", true, "LocalHost"},
      {"localhost.", true, "localhost."},
      {"app.localhost", true, "app.localhost"},
      {"a.b.LOCALHOST", true, "a.b.LOCALHOST"},
      {"notlocalhost", false, "notlocalhost"},
      {"localhost.example.org", false, "localhost.example.org"},
      {"example.org", false, "example.org"},
      {"0x7f000001", true, "127.0.0.1"},
      {"127.1", true, "127.0.0.1"},
      {"::ffff:127.0.0.1", true, "::ffff:127.0.0.1"},
      {"93.184.216.34", false, "93.184.216.34"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    fetch::Destination to = fetch::destination_by_name(c.name);
    EXPECT_EQ(to.local, c.local);
    EXPECT_EQ(to.shown, c.shown);
  }
}

TEST(Address, PortOfAHostKey) {
  struct PortCase {
    std::string host;
    std::string scheme;
    int port;
  };
  const PortCase cases[] = {
      {"example.org", "http", 80},
      {"example.org", "https", 443},
      {"example.org:8080", "https", 8080},
      {"127.0.0.1:0080", "http", 80},
      {"[::1]", "https", 443},
      {"[::1]:8443", "http", 8443},
      {"example.org:", "http", 80},
      {"example.org:8o", "http", 80},
      {"[::1]:", "https", 443},
      {"[::1]:8080", "https", 8080},
      {"[fe80::1%25eth0]:81", "http", 81},
  };
  for (const PortCase& c : cases) {
    EXPECT_EQ(fetch::host_port(c.host, c.scheme), c.port) << c.scheme << "://" << c.host;
  }
}

TEST(Address, OfASocket) {
  sockaddr_in v4{};
  v4.sin_family = AF_INET;
  inet_pton(AF_INET, "169.254.169.254", &v4.sin_addr);
  auto address = fetch::socket_address(reinterpret_cast<const sockaddr*>(&v4));
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(fetch::address_text(*address), "169.254.169.254");
  EXPECT_TRUE(fetch::is_local(*address));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "::ffff:8.8.8.8", &v6.sin6_addr);
  address = fetch::socket_address(reinterpret_cast<const sockaddr*>(&v6));
  ASSERT_TRUE(address.has_value());
  EXPECT_EQ(fetch::address_text(*address), "::ffff:8.8.8.8");
  EXPECT_FALSE(fetch::is_local(*address));

  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_FALSE(fetch::socket_address(&other).has_value());
}

}  // namespace
