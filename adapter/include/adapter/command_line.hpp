// The command line and the host's version handshake.
#pragma once

#include <cstdint>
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
struct Failed {
  std::string message;
};
using Startup = std::variant<Run, Answered, Failed>;

// Answers the version query (writing "1\n") or checks the version and loads the configuration.
Startup parse_command_line(int argc, char** argv);

// The final path component of argument zero, as text; "adapter" when there is none.
std::string program_name(const char* argv0);

}  // namespace adapter
