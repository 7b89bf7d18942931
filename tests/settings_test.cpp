/*
 * Checks how a corpus's settings are read from TOML: the poll interval as text, and the whole of
 * `urls`, `poll`, `user_agent` and the fetcher built from them. Both functions under test return
 * either a value or a message, and the messages are compared word for word. Small helpers build
 * the expected poll messages, which the tables for both functions share. One test runs a loopback
 * server, because the fetcher's choice of robots.txt rules shows only when it reads a real one.
 */
#include "driver/settings.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loopback_server.hpp"

namespace {

using driver::parse_poll;

// Expected when there is no leading number, and also when the number or its seconds do not fit in
// 64 bits. `shown` is the text without outer spaces.
std::string not_a_time(std::string_view shown) {
  return "`poll` is " + std::string(shown) + ", and is a time like `5m`";
}
// `unit` is what follows the digits, without the spaces between: `1.5h` is the number 1 in the
// unit `.5h`.
std::string unknown_unit(std::string_view unit) {
  return "`poll` is in " + std::string(unit) + ", and is in s, m or h";
}
std::string too_short(std::string_view shown) {
  return "`poll` is " + std::string(shown) + "; 30s is the shortest this asks a publisher for";
}

// An empty `message` marks an accepted case; in the others `seconds` is not looked at.
struct PollCase {
  std::string text;
  std::uint64_t seconds;  // when accepted
  std::string message;    // otherwise
};

TEST(ParsePoll, Table) {
  // The large cases sit on the 64-bit edge. 307445734561825860 minutes are 18446744073709551600
  // seconds, 15 below the largest value; one more minute no longer fits. Likewise 5124095576030432
  // hours would be 18446744073709555200 seconds. Units are case-sensitive, and spaces around the
  // text or before the unit, Unicode ones included, are ignored.
  const PollCase cases[] = {
      {"5m", 300, ""},
      {"  5 \t m  ", 300, ""},
      {"\u00a05\u2003m\u3000", 300, ""},
      {"30", 30, ""},
      {"00030", 30, ""},
      {"30s", 30, ""},
      {"60 sec", 60, ""},
      {"45secs", 45, ""},
      {"2min", 120, ""},
      {"2mins", 120, ""},
      {"1h", 3600, ""},
      {"1hr", 3600, ""},
      {"2hrs", 7200, ""},
      {"18446744073709551615", 18446744073709551615u, ""},
      {"307445734561825860m", 18446744073709551600u, ""},
      {"10secs", 0, too_short("10secs")},
      {"29s", 0, too_short("29s")},
      {" 29s ", 0, too_short("29s")},
      {"0", 0, too_short("0")},
      {"0h", 0, too_short("0h")},
      {"5M", 0, unknown_unit("M")},
      {"5 minutes", 0, unknown_unit("minutes")},
      {"1.5h", 0, unknown_unit(".5h")},
      {"5 m s", 0, unknown_unit("m s")},
      {"5mm", 0, unknown_unit("mm")},
      {"5S", 0, unknown_unit("S")},
      {"m", 0, not_a_time("m")},
      {"+5m", 0, not_a_time("+5m")},
      {"-5m", 0, not_a_time("-5m")},
      {"", 0, not_a_time("")},
      {"   ", 0, not_a_time("")},
      {"\u0665m", 0, not_a_time("\u0665m")},  // an Arabic-Indic five is not a digit here
      {"18446744073709551616", 0, not_a_time("18446744073709551616")},
      {"99999999999999999999", 0, not_a_time("99999999999999999999")},
      {"307445734561825861m", 0, not_a_time("307445734561825861m")},
      {"5124095576030432h", 0, not_a_time("5124095576030432h")},
  };
  for (const PollCase& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = parse_poll(c.text);
    if (c.message.empty()) {
      // The streamed `got.error()` is evaluated only when the check fails, which is when there is
      // an error to read. The same holds for `*got` below.
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, c.seconds);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), c.message);
    }
  }
}

// Builds a configuration from TOML text directly, so that no file is needed.
adapter::Config config_of(std::string_view toml) {
  adapter::Config config;
  config.corpus = "tests";
  config.settings = toml::parse(toml);
  return config;
}

// Ends in a line feed so that it can be joined to other settings. The name comes first and the
// contact address after it, as the two `user_agent` rules want.
constexpr std::string_view good_agent = "user_agent = \"MyBot/1.0 (+https://example.org/bot)\"\n";

struct SettingsCase {
  std::string toml;
  std::string message;
};

// Each file breaks one rule; the steps run urls, poll, user_agent, fetcher, so the earliest wins.
TEST(ReadCorpusSettings, FirstFailureWins) {
  // Two files break more than one rule to show the order: an empty `urls` is reported before the
  // bad `poll` beside it, and the unit `days` before the absent `user_agent`. An absent list and
  // an empty one get the same message.
  const SettingsCase cases[] = {
      {std::string(good_agent), "this corpus needs a `urls` naming at least one feed"},
      {"urls = []\n" + std::string(good_agent),
       "this corpus needs a `urls` naming at least one feed"},
      {"urls = \"x\"\n" + std::string(good_agent), "`urls` is \"x\", and is a list of strings"},
      {"urls = [\"a\", 3]\n" + std::string(good_agent), "`urls` holds 3, and holds strings"},
      {"urls = []\npoll = \"x\"\n", "this corpus needs a `urls` naming at least one feed"},
      {"urls = [\"a\"]\npoll = \"5\"\n" + std::string(good_agent), too_short("5")},
      {"urls = [\"a\"]\npoll = \"5 days\"\n", unknown_unit("days")},
      {"urls = [\"a\"]\n", "this corpus needs a `user_agent`"},
      {"urls = [\"a\"]\nuser_agent = 1\n", "this corpus needs a `user_agent`"},
      {"urls = [\"a\"]\nuser_agent = \"MyBot/1.0\"\n",
       "`user_agent` is MyBot/1.0, and carries no way to reach you. A publisher who wants this "
       "stopped has only one other option, which is to block you without asking"},
      {"urls = [\"a\"]\nuser_agent = \" My+Bot \"\n",
       "`user_agent` is My+Bot, and begins with a name — "
       "`ExampleBot/1.0 (+https://example.org/bot)`"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.toml);
    auto settings = driver::read_corpus_settings(config_of(c.toml));
    ASSERT_FALSE(settings.has_value());
    EXPECT_EQ(settings.error(), c.message);
  }
}

TEST(ReadCorpusSettings, KeepsUrlsAsWritten) {
  // Made first so that the fetcher's connection closes before the server stops.
  testing_support::LoopbackServer server;
  // The group for `otherbot` forbids everything and the one for `mybot` only /x, so /y being
  // allowed shows that the right group was chosen.
  server.serve("/robots.txt",
               "User-agent: otherbot\nDisallow: /\n\nUser-agent: mybot\nDisallow: /x\n",
               "text/plain");
  server.start();
  auto settings = driver::read_corpus_settings(
      config_of("urls = [\" http://b.example/feed \", \"not a url\", \" http://b.example/feed \"]\n"
                "poll = \" 5m \"\nuser_agent = \"  MyBot/1.0 (+https://example.org/bot)  \"\n"));
  ASSERT_TRUE(settings.has_value()) << settings.error();
  // Outer spaces, a repeated entry and text that is no URL all come through unchanged, whereas
  // `poll` is accepted with spaces around it.
  EXPECT_EQ(settings->urls, (std::vector<std::string>{" http://b.example/feed ", "not a url",
                                                      " http://b.example/feed "}));
  EXPECT_EQ(settings->poll, 300u);
  // The fetcher follows the robots.txt group of the User-Agent's product, "mybot".
  EXPECT_TRUE(settings->fetcher.may(server.url("/y")).has_value());
  auto may = settings->fetcher.may(server.url("/x"));
  ASSERT_FALSE(may.has_value());
  EXPECT_EQ(may.error(), server.host() + "/robots.txt asks that /x not be read");
}

// Only a string is a poll interval; a number means none.
TEST(ReadCorpusSettings, PollThatIsNoStringIsAbsent) {
  // The first entry writes no `poll` at all; a value of the wrong type must give the same result,
  // not an error. A string that cannot be read is an error, as the table above shows.
  for (std::string_view poll : {"", "poll = 300\n", "poll = 5.0\n", "poll = [\"5m\"]\n"}) {
    SCOPED_TRACE(poll);
    auto settings = driver::read_corpus_settings(config_of(
        "urls = [\"http://a.example/\"]\n" + std::string(poll) + std::string(good_agent)));
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_FALSE(settings->poll.has_value());
  }
}

}  // namespace
