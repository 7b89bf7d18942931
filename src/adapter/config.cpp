/*
 * Reads a TOML file into a Config and looks up typed settings in it afterwards. Loading goes
 * through a size-limited read, a UTF-8 check, the parse and the removal of corpus and cursor from
 * the table; the first failure ends it with a message that starts with the path. The lookups
 * differ on a value of the wrong type: a single string counts as absent, while a list is an error.
 */
#include "adapter/config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "adapter/toml_notation.hpp"
#include "text/text.hpp"

namespace adapter {
namespace {

// Reads the descriptor to its end, but no further than one byte past the limit; the error
// number on failure. Pipes and FIFOs are read like files: only what arrives counts.
std::expected<std::string, int> read_all(int fd) {
  std::string text;
  try {
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      // Only a hint, capped so that a huge file reserves no more than the loop can read; the loop
      // alone decides how much is taken.
      text.reserve(std::min(static_cast<std::size_t>(info.st_size), largest_config_file + 1));
    }
    char buffer[65536];
    while (text.size() <= largest_config_file) {
      // With exactly 16777216 bytes held, one more is asked for: a file at the limit then meets
      // its end, and a larger one gives the extra byte by which read_whole_file refuses it.
      std::size_t wanted = std::min(sizeof buffer, largest_config_file + 1 - text.size());
      ssize_t got = read(fd, buffer, wanted);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        return std::unexpected(errno);
      }
    }
    return text;
  } catch (const std::exception&) {
    // Failing to grow the text becomes an error number here, so the caller still reaches its
    // close.
    return std::unexpected(ENOMEM);
  }
}

// The whole file, or why it cannot be used: the operating system's description, or its size.
std::expected<std::string, std::string> read_whole_file(std::string_view path) {
  // A name holding a NUL byte cannot reach the file system unchanged.
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::strerror(EINVAL));
  // open needs a terminating NUL, which a string_view does not promise.
  std::string name(path);
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::strerror(errno));
  auto text = read_all(fd);
  close(fd);
  // The number was saved inside read_all, so close cannot have replaced it.
  if (!text) return std::unexpected(std::strerror(text.error()));
  if (text->size() > largest_config_file) {
    return std::unexpected("larger than " + std::to_string(largest_config_file) + " bytes");
  }
  return std::move(*text);
}

std::expected<toml::table, std::string> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const toml::source_position& at = error.source().begin;
    return std::unexpected(std::string(error.description()) + " (error occurred at line " +
                           std::to_string(at.line) + ", column " + std::to_string(at.column) + ")");
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

const toml::node* setting(const Config& config, std::string_view key) {
  return config.settings.get(key);
}

}  // namespace

std::expected<Config, std::string> load_config(std::string_view path) {
  // For messages only; the file is opened by the unchanged bytes.
  std::string shown = text::lossy_utf8(path);
  auto text = read_whole_file(path);
  if (!text) return std::unexpected(shown + ": " + text.error());
  if (!text::valid_utf8(*text))
    return std::unexpected(shown + ": stream did not contain valid UTF-8");

  auto table = parse_toml(*text);
  if (!table) return std::unexpected(shown + ": " + table.error());

  Config config;
  const toml::value<std::string>* corpus = nullptr;
  // A corpus of another type, such as 5, leaves the pointer null and is reported like a missing
  // one.
  if (const toml::node* node = table->get("corpus")) corpus = node->as_string();
  if (corpus == nullptr) return std::unexpected(shown + ": no `corpus`");
  // Copied before the erase, which destroys the node the pointer refers to.
  config.corpus = corpus->get();
  table->erase("corpus");

  if (const toml::node* node = table->get("cursor")) {
    if (const auto* cursor = node->as_string()) config.cursor = cursor->get();
    // Erased whatever its type, so that settings never holds it; a cursor that is not a string
    // leaves config.cursor empty.
    table->erase("cursor");
  }

  config.settings = std::move(*table);
  return config;
}

std::expected<std::string_view, std::string> require_string(const Config& config,
                                                            std::string_view key) {
  if (auto text = optional_string(config, key)) return *text;
  return std::unexpected("this corpus needs a `" + std::string(key) + "`");
}

std::optional<std::string_view> optional_string(const Config& config, std::string_view key) {
  const toml::node* node = setting(config, key);
  if (node == nullptr) return std::nullopt;
  const auto* text = node->as_string();
  if (text == nullptr) return std::nullopt;
  // The view points into the string held by config.settings, so it must not outlive that table or
  // a change to this entry.
  return std::string_view(text->get());
}

std::expected<std::vector<std::string>, std::string> string_list(const Config& config,
                                                                 std::string_view key) {
  const toml::node* node = setting(config, key);
  // A missing key gives the same result as an empty list.
  if (node == nullptr) return std::vector<std::string>{};
  const toml::array* array = node->as_array();
  if (array == nullptr) {
    return std::unexpected("`" + std::string(key) + "` is " + toml_notation(*node) +
                           ", and is a list of strings");
  }
  std::vector<std::string> list;
  list.reserve(array->size());
  for (const toml::node& element : *array) {
    const auto* text = element.as_string();
    // One element of another type fails the whole list: ["a", 3] gives an error about 3, not a
    // list of "a".
    if (text == nullptr) {
      return std::unexpected("`" + std::string(key) + "` holds " + toml_notation(element) +
                             ", and holds strings");
    }
    list.push_back(text->get());
  }
  return list;
}

}  // namespace adapter
