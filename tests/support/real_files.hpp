// Real input written by others: the fixtures kept with the tests, and the larger corpus of feeds,
// pages and robots.txt files a developer may have beside the repository.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The contents of a fixture, by folder and name: fixture("feeds", "rsparser__bio.rdf").
std::string fixture(std::string_view folder, std::string_view name);

// The regular files of a folder whose names end with suffix, sorted; none when it cannot be read.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir,
                                            std::string_view suffix = "");

// The corpus folder: the ADAPTER_FEED_CORPUS environment variable when it is set (empty means
// none), else the folder the build was configured with; nothing when neither names one.
std::optional<std::filesystem::path> corpus_dir();

// What a test over the whole corpus says when it is skipped.
inline constexpr const char* no_corpus =
    "no corpus: set ADAPTER_FEED_CORPUS (environment or CMake cache) to a folder holding feeds/ "
    "and pages/ to run this sweep";

}  // namespace testing_support
