// load_config on any file: it never throws, a failure names the file first, and what loads has
// its corpus and cursor taken out of the settings.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "adapter/config.hpp"
#include "support.hpp"
#include "text/text.hpp"

namespace {

// The file is made once per process, on the first call, and each input then overwrites it. mkstemp
// fills in the X's within `p` itself, so `p` holds the real name afterwards.
const std::string& config_path() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string p = std::string(dir) + "/adapter-feed-fuzz-XXXXXX";
    int fd = mkstemp(p.data());
    FUZZ_CHECK(fd >= 0);
    close(fd);
    std::atexit([] { unlink(config_path().c_str()); });
    return p;
  }();
  return path;
}

// Without O_CREAT this opens only a file that config_path has already made. O_TRUNC drops the tail
// of a longer earlier input, and a short write counts as a failure, so load_config reads exactly
// these bytes.
void write_file(const std::string& path, std::string_view contents) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()));
  close(fd);
}

void check_message(const std::string& message) {
  FUZZ_CHECK(!message.empty());
  FUZZ_CHECK(text::valid_utf8(message));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return -1;
  std::string_view text = fuzz::as_text(data, size);
  const std::string& path = config_path();
  write_file(path, text);

  auto config = adapter::load_config(path);
  // Bytes that are not UTF-8 have just one right outcome, so the whole message is compared and the
  // later checks do not apply.
  if (!text::valid_utf8(text)) {
    FUZZ_CHECK(!config);
    FUZZ_CHECK(config.error() == path + ": stream did not contain valid UTF-8");
    return 0;
  }
  if (!config) {
    FUZZ_CHECK(config.error().starts_with(path + ": "));
    check_message(config.error());
    return 0;
  }
  FUZZ_CHECK(!config->settings.contains("corpus"));
  FUZZ_CHECK(!config->settings.contains("cursor"));
  FUZZ_CHECK(text::valid_utf8(config->corpus));
  FUZZ_CHECK(!config->cursor || text::valid_utf8(*config->cursor));

  for (std::string_view key : {"urls", "poll", "user_agent"}) {
    auto text_value = adapter::require_string(*config, key);
    auto optional = adapter::optional_string(*config, key);
    // Both readers must agree on whether the key holds a string; require_string reports its
    // absence with one fixed message, whatever the cause.
    FUZZ_CHECK(text_value.has_value() == optional.has_value());
    if (text_value) {
      FUZZ_CHECK(*text_value == *optional);
    } else {
      FUZZ_CHECK(text_value.error() == "this corpus needs a `" + std::string(key) + "`");
    }
    auto list = adapter::string_list(*config, key);
    if (!list) {
      check_message(list.error());
      std::string prefix = "`" + std::string(key) + "` ";
      FUZZ_CHECK(list.error().starts_with(prefix + "is ") ||
                 list.error().starts_with(prefix + "holds "));
    } else if (!config->settings.contains(key)) {
      // A key that is not set gives an empty list, not an error.
      FUZZ_CHECK(list->empty());
    } else {
      // Equal sizes show that no element was dropped on the way: a list is taken whole or refused.
      FUZZ_CHECK(config->settings[key].is_array());
      FUZZ_CHECK(list->size() == config->settings[key].as_array()->size());
    }
  }
  return 0;
}
