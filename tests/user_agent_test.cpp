#include "fetch/user_agent.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using fetch::check_user_agent;
using namespace std::string_literals;

std::string needs_name(std::string_view shown) {
  return "`user_agent` is " + std::string(shown) +
         ", and begins with a name — `ExampleBot/1.0 (+https://example.org/bot)`";
}

std::string needs_contact(std::string_view shown) {
  return "`user_agent` is " + std::string(shown) +
         ", and carries no way to reach you. A publisher who wants this stopped has only one "
         "other option, which is to block you without asking";
}

std::string holds_control(std::string_view shown) {
  return "`user_agent` is " + std::string(shown) + ", and holds a control character";
}

struct Case {
  std::string setting;
  std::string token;    // the robots_token when accepted
  std::string message;  // the refusal otherwise
};

TEST(CheckUserAgent, Table) {
  const Case cases[] = {
      {"MyBot/1.0 (+https://example.org/bot)", "mybot", ""},
      {"  MyBot/1.0 (+https://example.org/bot) \t\n", "mybot", ""},
      {"\u00a0MyBot/1.0 (+https://example.org/bot)\u3000", "mybot", ""},
      {"Short 1.0 (+https://example.org/bot)", "short", ""},
      {"a-b.c_D9/2 (+http://example.org)", "a-b.c_d9", ""},
      {"Feeder (ops@example.org)", "feeder", ""},
      {"Feeder", "", needs_contact("Feeder")},
      {"MyBot/1.0", "", needs_contact("MyBot/1.0")},
      {"MyBot/1.0 (+HTTPS://EXAMPLE.ORG)", "", needs_contact("MyBot/1.0 (+HTTPS://EXAMPLE.ORG)")},
      {"  MyBot/1.0  ", "", needs_contact("MyBot/1.0")},
      {"", "", needs_name("")},
      {" \t \u2003 ", "", needs_name("")},
      {"/1.0 (+https://example.org/bot)", "", needs_name("/1.0 (+https://example.org/bot)")},
      {"My+Bot/1.0 (+https://example.org)", "", needs_name("My+Bot/1.0 (+https://example.org)")},
      {"My\tBot/1.0 (+https://example.org)", "", needs_name("My\tBot/1.0 (+https://example.org)")},
      {"Caf\u00e9Bot/1.0 (+https://example.org)", "",
       needs_name("Caf\u00e9Bot/1.0 (+https://example.org)")},
      {"ops@example.org", "", needs_name("ops@example.org")},
      // The first rule is judged first: a setting that breaks both gets its message only.
      {"Bad+Name", "", needs_name("Bad+Name")},
      // Control characters, tab aside, are judged before anything else, inside the trimmed text.
      {"Bot/1.0 (+https://x.example)\r\nX-Injected: 1", "",
       holds_control("Bot/1.0 (+https://x.example)\r\nX-Injected: 1")},
      {"Bot/1.0\0 (+https://x.example)"s, "", holds_control("Bot/1.0\0 (+https://x.example)"s)},
      {"Bad+Name\x01", "", holds_control("Bad+Name\x01")},
      {"MyBot/1.0 (+https://x.example)\x7F", "",
       holds_control("MyBot/1.0 (+https://x.example)\x7F")},
      {"MyBot/1.0 (+https://x.example)\x1F", "",
       holds_control("MyBot/1.0 (+https://x.example)\x1F")},
      {" MyBot/1.0\v(+https://x.example) ", "", holds_control("MyBot/1.0\v(+https://x.example)")},
      {"\r\nMyBot/1.0 (+https://x.example)\r\n", "mybot", ""},
      {"MyBot/1.0\t(+https://x.example)", "mybot", ""},
      {"MyBot/1.0 (+https://x.example)\u0085(C1)", "mybot", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    auto got = check_user_agent(c.setting);
    if (c.message.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, c.token);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), c.message);
    }
  }
}

}  // namespace
