/*
 * Supplies tests with real input: a fixture's text by folder and name, a sorted listing of a
 * directory, and a callback run on one folder of a corpus chosen at run time or at build time.
 */
#include "real_files.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "files.hpp"

namespace testing_support {

std::string fixture(std::string_view folder, std::string_view name) {
  return read_file(std::string(FIXTURE_DIR) + "/" + std::string(folder) + "/" + std::string(name));
}

std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir,
                                            std::string_view suffix) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With an error_code, a folder that cannot be opened gives an end iterator, so the loop is
  // skipped and the list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file() && entry.path().filename().string().ends_with(suffix)) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order; sorting keeps runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

void sweep_corpus(std::string_view folder,
                  const std::function<void(const std::filesystem::path&)>& sweep) {
  const char* given = std::getenv("ADAPTER_FEED_CORPUS");
  std::string_view corpus = given ? given : ADAPTER_FEED_CORPUS;
  if (corpus.empty()) {
    // GTEST_SKIP returns from this function, not from its caller: code after the call in the test
    // still runs.
    GTEST_SKIP() << "no corpus: set ADAPTER_FEED_CORPUS (environment or CMake cache) to a folder "
                    "holding feeds/ and pages/ to run this sweep";
  }
  sweep(std::filesystem::path(corpus) / folder);
}

}  // namespace testing_support
