#include "fetch/curl.hpp"

#include <optional>

namespace fetch {

std::expected<Curl, std::string> curl_from(const char* name) {
  auto failure = [](std::string why) {
    return std::unexpected("the HTTP client cannot start: " + std::move(why));
  };
  auto library = load::open(name);
  if (!library) return failure(std::move(library.error()));
  Curl table;
  table.library = *library;
  std::optional<std::string> missing;
#define FIND(function) load::find(table.library, #function, table.function, missing);
  CURL_FUNCTIONS(FIND)
#undef FIND
  if (missing) return failure(std::move(*missing));
  return table;
}

std::expected<const Curl*, std::string> load_curl() {
  static const std::expected<Curl, std::string> once = curl_from("libcurl.so.4");
  if (!once) return std::unexpected(once.error());
  return &*once;
}

const Curl& curl() {
  return **load_curl();
}

}  // namespace fetch
