// A fuzz target's main outside libFuzzer: runs LLVMFuzzerTestOneInput once on each file named,
// or on each file under a folder named, so that ctest runs the target's checks over its seeds
// and regressions with any compiler. Each input is named on standard error before it runs: a
// check that aborts leaves its input on the last line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The files a path names, in name order. Dot files, such as a folder's note on what it keeps,
// are not inputs.
std::optional<std::vector<fs::path>> inputs_under(const fs::path& path) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) return std::vector{path};
  if (!fs::is_directory(path, error)) return std::nullopt;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(path, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().string().starts_with('.')) {
      if (it->is_directory(error)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  if (error) return std::nullopt;
  std::sort(files.begin(), files.end());
  return files;
}

// An input in a buffer of its exact size, as libFuzzer gives it, so that a read past its end is
// caught; never a null pointer, even when empty.
struct Input {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

std::optional<Input> read_input(const fs::path& path) {
  std::error_code error;
  std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  Input input{std::make_unique_for_overwrite<std::uint8_t[]>(size), size};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(input.data.get()), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    auto inputs = inputs_under(argv[i]);
    if (!inputs) {
      std::fprintf(stderr, "replay: %s is no file or folder that can be read\n", argv[i]);
      return 1;
    }
    for (const fs::path& input : *inputs) {
      std::fprintf(stderr, "replaying %s\n", input.c_str());
      std::fflush(stderr);
      auto loaded = read_input(input);
      if (!loaded) {
        std::fprintf(stderr, "replay: %s cannot be read\n", input.c_str());
        return 1;
      }
      LLVMFuzzerTestOneInput(loaded->data.get(), loaded->size);
      ++replayed;
    }
  }
  // Seeds that were never made would otherwise pass as a replay of nothing.
  if (replayed == 0) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  std::fprintf(stderr, "replayed %zu inputs\n", replayed);
  return 0;
}
