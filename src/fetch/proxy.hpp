// Which proxy a call goes through, chosen from the standard variables as HTTP clients read them.
#pragma once

#include <string>
#include <string_view>

namespace fetch {

struct ProxyVariables {
  std::string http;  // http_proxy (never HTTP_PROXY, which CGI sets from a request), else all_proxy
  std::string https;     // https_proxy or HTTPS_PROXY, else all_proxy or ALL_PROXY
  std::string no_proxy;  // no_proxy or NO_PROXY
};

// The variables of this process's environment; a lowercase one set, even to "", hides its
// uppercase twin.
ProxyVariables proxy_variables();

// The proxy for a URL of this scheme and host name, or "" for none.
std::string proxy_for(const ProxyVariables& variables, std::string_view scheme,
                      std::string_view name);

// Whether a NO_PROXY list names the host: "*" names every host; an entry names the host itself
// and, for a domain, the names under it (a leading "." changes nothing); for a literal address,
// entries are addresses, optionally with a "/bits" prefix length. Entries are separated by
// commas or blanks.
bool no_proxy_names(std::string_view list, std::string_view name);

}  // namespace fetch
