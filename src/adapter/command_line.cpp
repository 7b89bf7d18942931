/*
 * Turns the arguments into one of two outcomes or an error text: a version line already written to
 * standard output, or a configuration loaded for a run. Two exact shapes of arguments are
 * accepted, and anything else gets the usage line. The version asked for is checked before the
 * file is opened, so a host with another protocol hears of that first.
 */
#include "adapter/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "text/text.hpp"

namespace adapter {
namespace {

constexpr std::string_view config_flag = "--config";

std::string usage(const char* argv0) {
  std::string version = std::to_string(INTERFACE_VERSION);
  return "usage: " + program_name(argv0) + " " + std::string(interface_flag) + " [" + version +
         " --config <file>]";
}

// The text before the first ".", compared as bytes: 1, 1.0 and 1. match; 01 and " 1" do not.
bool speaks_version(std::string_view asked) {
  // Without a dot, find gives npos and substr keeps the whole text.
  return asked.substr(0, asked.find('.')) == std::to_string(INTERFACE_VERSION);
}

// Writes the version line; a line that cannot be written is a failure, not an answer.
std::expected<Startup, std::string> answer_version_query() {
  std::string line = std::to_string(INTERFACE_VERSION) + "\n";
  // Cleared so that a number left by an earlier call is not reported as the cause.
  errno = 0;
  bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  // The flush stands first in the expression, so it runs even after a short write.
  written = std::fflush(stdout) == 0 && written;
  if (!written) return std::unexpected(std::strerror(errno != 0 ? errno : EIO));
  return Answered{};
}

}  // namespace

std::string program_name(const char* argv0) {
  std::string_view path = argv0 == nullptr ? std::string_view() : std::string_view(argv0);
  // Trailing "/" and "." components name no file of their own.
  while (true) {
    // "bin/feed/./" loses its slash, then "/.", and leaves "feed" as the name; "/" ends up empty
    // and falls back to "adapter".
    while (!path.empty() && path.back() == '/')
      path.remove_suffix(1);
    if (path == ".") return "adapter";
    if (path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return "adapter";
  return text::lossy_utf8(name);
}

std::expected<Startup, std::string> parse_command_line(int argc, char** argv) {
  const char* argv0 = argc > 0 ? argv[0] : nullptr;
  // Valid only for i below argc, so each condition tests argc first.
  auto arg = [&](int i) { return std::string_view(argv[i]); };

  if (argc == 2 && arg(1) == interface_flag) return answer_version_query();

  if (argc == 5 && arg(1) == interface_flag && arg(3) == config_flag) {
    if (!speaks_version(arg(2))) {
      return std::unexpected("asked for protocol " + text::lossy_utf8(arg(2)) +
                             "; this adapter speaks " + std::to_string(INTERFACE_VERSION));
    }
    auto config = load_config(arg(4));
    if (!config) return std::unexpected(std::move(config.error()));
    return Run{std::move(*config)};
  }

  return std::unexpected(usage(argv0));
}

}  // namespace adapter
