// The configuration file: the corpus, the cursor, and the adapter's settings.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace adapter {

struct Config {
  std::string corpus;
  std::optional<std::string> cursor;
  toml::table settings;  // every top-level key but corpus and cursor
};

// No configuration is this large: a larger file is a mistake (or a device such as /dev/zero).
inline constexpr std::size_t largest_config_file = 16 * 1024 * 1024;

// Reads and parses the file, at most `largest_config_file` bytes of it; the name is raw bytes,
// used unchanged.
std::expected<Config, std::string> load_config(std::string_view path);

std::expected<std::string_view, std::string> require_string(const Config& config,
                                                            std::string_view key);
std::optional<std::string_view> optional_string(const Config& config, std::string_view key);
std::expected<std::vector<std::string>, std::string> string_list(const Config& config,
                                                                 std::string_view key);

}  // namespace adapter
