// Real input written by others: the fixtures kept with the tests, and the larger corpus of feeds,
// pages and robots.txt files a developer may have beside the repository.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The contents of a fixture, by folder and name: fixture("feeds", "rsparser__bio.rdf").
std::string fixture(std::string_view folder, std::string_view name);

// The regular files of a folder whose names end with suffix, sorted; none when it cannot be read.
std::vector<std::filesystem::path> files_in(const std::filesystem::path& dir,
                                            std::string_view suffix = "");

// Runs sweep over a folder (feeds, pages) of the corpus: the folder the ADAPTER_FEED_CORPUS
// environment variable names when it is set (empty means none), else the one the build was
// configured with. Without a corpus the running test is skipped, saying which variable to set.
void sweep_corpus(std::string_view folder,
                  const std::function<void(const std::filesystem::path&)>& sweep);

}  // namespace testing_support
