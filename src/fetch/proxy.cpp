/*
 * Picks the proxy for a request from environment variables. proxy_variables takes a snapshot of
 * the settings, and proxy_for chooses one by scheme and then lets no_proxy_names veto it. The
 * exclusion list is matched in one of two ways, depending on whether the host is a literal
 * address: by network prefix or by domain suffix.
 */
#include "fetch/proxy.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "fetch/address.hpp"
#include "text/text.hpp"

namespace fetch {
namespace {

std::optional<std::string> variable(const char* lower, const char* upper) {
  if (const char* value = std::getenv(lower)) return value;
  if (upper != nullptr) {
    if (const char* value = std::getenv(upper)) return value;
  }
  return std::nullopt;
}

// An address in its plain form: 127.1 and the like are names here, as to other clients.
std::optional<IpAddress> plain_address(std::string_view text) {
  std::optional<IpAddress> address = literal_address(text);
  // Only IPv4 is held to its printed form; IPv6 has several spellings of one address, so a
  // difference there is no reason to refuse it.
  if (address && address->family == AF_INET && address_text(*address) != text) return std::nullopt;
  return address;
}

// An address entry such as 10.0.0.0/8 or fd00::/8 against a literal host address.
bool address_entry_names(std::string_view entry, const IpAddress& host) {
  std::string_view bits_text;
  if (std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    bits_text = entry.substr(slash + 1);
    entry = entry.substr(0, slash);
  }
  std::optional<IpAddress> network = plain_address(entry);
  if (!network || network->family != host.family) return false;
  int width = host.family == AF_INET ? 32 : 128;
  // Without a prefix length, or with nothing after the slash, the full width stays and the entry
  // names that single address.
  int bits = width;
  if (!bits_text.empty()) {
    auto [end, error] =
        std::from_chars(bits_text.data(), bits_text.data() + bits_text.size(), bits);
    // The whole text must be a number in range: "8x" stops short of the end, and 33 is too wide
    // for IPv4.
    if (error != std::errc() || end != bits_text.data() + bits_text.size() || bits < 0 ||
        bits > width) {
      return false;
    }
  }
  return in_network(host, *network, bits);
}

bool name_entry_names(std::string_view entry, std::string_view name) {
  if (entry.ends_with('.')) entry.remove_suffix(1);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  if (entry.empty() || entry.size() > name.size()) return false;
  std::string_view tail = name.substr(name.size() - entry.size());
  if (!text::equal_ignoring_ascii_case(tail, entry)) return false;
  return tail.size() == name.size() || name[name.size() - entry.size() - 1] == '.';
}

}  // namespace

ProxyVariables proxy_variables() {
  std::optional<std::string> all = variable("all_proxy", "ALL_PROXY");
  ProxyVariables out;
  // A variable set to "" still counts as a value, so an empty http_proxy means no proxy and does
  // not fall back to all_proxy.
  out.http = variable("http_proxy", nullptr).value_or(all.value_or(""));
  out.https = variable("https_proxy", "HTTPS_PROXY").value_or(all.value_or(""));
  out.no_proxy = variable("no_proxy", "NO_PROXY").value_or("");
  return out;
}

std::string proxy_for(const ProxyVariables& variables, std::string_view scheme,
                      std::string_view name) {
  const std::string& proxy = scheme == "https" ? variables.https : variables.http;
  if (proxy.empty() || no_proxy_names(variables.no_proxy, name)) return {};
  return proxy;
}

bool no_proxy_names(std::string_view list, std::string_view name) {
  if (list == "*") return true;
  std::optional<IpAddress> literal = plain_address(name);
  if (name.ends_with('.')) name.remove_suffix(1);
  std::size_t i = 0;
  while (i < list.size()) {
    std::size_t end = list.find_first_of(", \t", i);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(i, end - i);
    i = end + 1;
    if (entry.empty()) continue;
    if (literal ? address_entry_names(entry, *literal) : name_entry_names(entry, name)) return true;
  }
  return false;
}

}  // namespace fetch
