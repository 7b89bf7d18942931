// The rule a User-Agent must pass before the adapter makes any request.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace fetch {

// The robots_token (the product name, lowercased), or the refusal message.
std::expected<std::string, std::string> check_user_agent(std::string_view user_agent);

}  // namespace fetch
