/*
 * Puts each test file in a temporary directory of its own and reads files back whole, in binary so
 * that no byte changes.
 */
#include "files.hpp"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempFile::TempFile(std::string_view contents, std::string_view name) {
  std::string pattern = (std::filesystem::temp_directory_path() / "adapter-feed-XXXXXX").string();
  // mkdtemp writes the real name over the X's, so pattern names the directory only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  path_ = dir_ + "/" + std::string(name);
  std::ofstream out(path_, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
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
