/*
 * Fills the table of libcurl functions by name and hands out one shared copy of it.
 */
#include "fetch/curl.hpp"

#include <optional>

namespace fetch {

std::expected<Curl, std::string> curl_from(const char* name) {
  auto table = load::table<Curl>(
      name, [](Curl& table, auto& missing) { CURL_FUNCTIONS(LOAD_FIND, table, missing) });
  if (!table) return std::unexpected("the HTTP client cannot start: " + std::move(table.error()));
  return table;
}

std::expected<const Curl*, std::string> load_curl() {
  // The static keeps a failure too: later calls give the same error without trying again.
  static const std::expected<Curl, std::string> once = curl_from("libcurl.so.4");
  if (!once) return std::unexpected(once.error());
  return &*once;
}

const Curl& curl() {
  return **load_curl();
}

}  // namespace fetch
