// Files for tests: temporary ones, and reading one whole.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// A file under a fresh temporary directory, removed with the object; both readable by every user.
class TempFile {
 public:
  explicit TempFile(std::string_view contents, std::string_view name = "config.toml");
  ~TempFile();
  const std::string& path() const { return path_; }
  // The temporary directory that holds it.
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

// The contents of a file (tests read fixtures and the shared corpus).
std::string read_file(const std::string& path);

}  // namespace testing_support
