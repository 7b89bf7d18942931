// The command line and the host's version handshake.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "adapter/config.hpp"

namespace adapter {

// Named as the host names it.
inline constexpr std::uint32_t INTERFACE_VERSION = 1;
inline constexpr std::string_view interface_flag = "--tarvex-interface";

struct Run {
  Config config;
};
struct Answered {};
using Startup = std::variant<Run, Answered>;

// Answers the version query (writing "1\n") or checks the version and loads the configuration;
// or gives the message that ends the process.
std::expected<Startup, std::string> parse_command_line(int argc, char** argv);

// The final path component of argument zero, as text; "adapter" when there is none.
std::string program_name(const char* argv0);

}  // namespace adapter
