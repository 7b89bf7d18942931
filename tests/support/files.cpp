#include "files.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempFile::TempFile(std::string_view contents, std::string_view name) {
  std::string pattern = (std::filesystem::temp_directory_path() / "adapter-feed-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  path_ = dir_ + "/" + std::string(name);
  {
    std::ofstream out(path_, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  }
  // Readable by every user: an adapter started as root reads a folder of certificates as nobody,
  // and the suite also starts it as another user (ADAPTER_FEED_TEST_USER).
  using std::filesystem::perms;
  std::filesystem::permissions(dir_, perms::owner_all | perms::group_read | perms::group_exec |
                                         perms::others_read | perms::others_exec);
  std::filesystem::permissions(
      path_, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

TempFile::~TempFile() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace testing_support
