// Variables of the test process's own environment, set for a while.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Sets "NAME=value" entries while it lives; each variable is then as it was.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      std::string name = entry.substr(0, entry.find('='));
      const char* old = getenv(name.c_str());
      before_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      setenv(name.c_str(), entry.substr(name.size() + 1).c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = before_.rbegin(); it != before_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

}  // namespace testing_support
