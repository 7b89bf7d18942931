/*
 * Pins down how a proxy is chosen: whether a no-proxy list names a host, which proxy a URL's
 * scheme gets, and how environment variables fill a ProxyVariables value. The first two work on
 * values passed in, while the last test changes the process environment, clearing the variables
 * before each case and again at its end.
 */
#include "fetch/proxy.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

using fetch::no_proxy_names;

struct NoProxyCase {
  std::string list;
  std::string name;
  bool named;
};

TEST(NoProxy, NamesHosts) {
  const NoProxyCase cases[] = {
      {"", "example.org", false},
      {"*", "example.org", true},
      {"*", "127.0.0.1", true},
      {"example.org", "example.org", true},
      {"example.org", "EXAMPLE.org", true},
      {"example.org", "www.example.org", true},
      {"example.org", "notexample.org", false},
      {"example.org", "example.org.uk", false},
      {".example.org", "example.org", true},
      {".example.org", "a.example.org", true},
      {"example.org.", "a.example.org", true},
      {"example.org", "example.org.", true},
      {"a.com,example.org", "example.org", true},
      {"a.com, example.org", "x.example.org", true},
      {"a.com example.org", "example.org", true},
      {",,a.com,,", "a.com", true},
      {"a.com", "b.com", false},
      {"localhost", "localhost", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.9.9.9", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"10.0.0.0/33", "10.0.0.1", false},
      {"10.0.0.0/x", "10.0.0.1", false},
      {"0.0.1", "0.0.0.1", false},
      {"::1", "::1", true},
      {"fd00::/8", "fd12::1", true},
      {"fd00::/8", "fe80::1", false},
      {"127.0.0.1", "::ffff:127.0.0.1", false},
      {"0.1", "127.1", false},
      {"127.1", "127.1", true},
  };
  for (const NoProxyCase& c : cases) {
    SCOPED_TRACE(c.list + " / " + c.name);
    EXPECT_EQ(no_proxy_names(c.list, c.name), c.named);
  }
}

TEST(Proxy, ForAUrl) {
  // The values are the http proxy, the https proxy and the no-proxy list, in that order.
  fetch::ProxyVariables variables{"http://plain:3128", "http://secure:3129", "intranet.example"};
  EXPECT_EQ(fetch::proxy_for(variables, "http", "example.org"), "http://plain:3128");
  EXPECT_EQ(fetch::proxy_for(variables, "https", "example.org"), "http://secure:3129");
  // This host lies below intranet.example, so the list wins over the https proxy that is set.
  EXPECT_EQ(fetch::proxy_for(variables, "https", "wiki.intranet.example"), "");
  EXPECT_EQ(fetch::proxy_for(fetch::ProxyVariables{}, "http", "example.org"), "");
}

struct VariablesCase {
  const char* name;
  // Variables to set for the case; those not listed stay unset, which differs from being set to an
  // empty value.
  std::vector<std::pair<const char*, const char*>> set;
  fetch::ProxyVariables expected;
};

// A lowercase variable, even an empty one, comes before its uppercase twin, and the scheme's own
// before all_proxy; HTTP_PROXY is never read.
TEST(Proxy, ReadsTheEnvironment) {
  const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                         "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  const VariablesCase cases[] = {
      {"none", {}, {"", "", ""}},
      {"uppercase_http_ignored", {{"HTTP_PROXY", "http://h"}}, {"", "", ""}},
      {"http", {{"http_proxy", "http://h"}}, {"http://h", "", ""}},
      {"https_upper", {{"HTTPS_PROXY", "http://s"}}, {"", "http://s", ""}},
      {"https_lower_first",
       {{"https_proxy", "http://l"}, {"HTTPS_PROXY", "http://u"}},
       {"", "http://l", ""}},
      {"empty_lower_hides_upper", {{"https_proxy", ""}, {"HTTPS_PROXY", "http://u"}}, {"", "", ""}},
      {"all", {{"ALL_PROXY", "socks5h://a"}}, {"socks5h://a", "socks5h://a", ""}},
      {"all_lower_first",
       {{"all_proxy", "http://l"}, {"ALL_PROXY", "http://u"}},
       {"http://l", "http://l", ""}},
      {"scheme_before_all",
       {{"http_proxy", "http://h"}, {"all_proxy", "http://a"}},
       {"http://h", "http://a", ""}},
      {"empty_scheme_hides_all",
       {{"http_proxy", ""}, {"all_proxy", "http://a"}},
       {"", "http://a", ""}},
      {"no_proxy", {{"NO_PROXY", "a.example"}}, {"", "", "a.example"}},
      {"no_proxy_lower_first", {{"no_proxy", "l"}, {"NO_PROXY", "u"}}, {"", "", "l"}},
  };
  for (const VariablesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case set and, the first time, what the caller's shell passed in.
    for (const char* name : names)
      unsetenv(name);
    for (const auto& [name, value] : c.set)
      setenv(name, value, 1);
    fetch::ProxyVariables got = fetch::proxy_variables();
    EXPECT_EQ(got.http, c.expected.http);
    EXPECT_EQ(got.https, c.expected.https);
    EXPECT_EQ(got.no_proxy, c.expected.no_proxy);
  }
  // Later tests in the same process then start with none of these variables set.
  for (const char* name : names)
    unsetenv(name);
}

}  // namespace
