// Configuration files the binary cannot use: one fatal line each, nothing on standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "adapter/config.hpp"
#include "adapter_process.hpp"
#include "files.hpp"
#include "text/text.hpp"

namespace testing_support {
namespace {

// Hands the binary one configuration path at a time and expects it to stop with status 1, an exact
// message and no records, so the feed addresses in these files are never contacted. The inputs go
// from wrong contents through paths that cannot be opened to files that are too large or are not
// regular files. Messages must stay on one line and be valid UTF-8 even when the path is neither.
RunResult run_with(const std::string& path) {
  return run_adapter({"--tarvex-interface", "1", "--config", path});
}

TEST(ConfigFile, Failures) {
  struct Case {
    std::string contents;
    std::string message;  // after "{file name}: "
  };
  const Case cases[] = {
      {"corpus = 5\nurls = [\"http://127.0.0.1:9/\"]\n", "no `corpus`"},
      {"[corpus]\nurls = [\"http://127.0.0.1:9/\"]\n", "no `corpus`"},
      {"urls = []\n", "no `corpus`"},
      {"corpus = \"c\"\ntitle = \"caf\xE9\"\n", "stream did not contain valid UTF-8"},
      {"corpus = \"c\"\nurls = [\n",
       "Error while parsing array: encountered end-of-file "
       "(error occurred at line 2, column 10)"},
  };
  for (const Case& c : cases) {
    TempFile file(c.contents);
    RunResult run = run_with(file.path());
    EXPECT_EQ(run.err, "adapter-feed: " + file.path() + ": " + c.message + "\n") << c.contents;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(ConfigFile, TomlErrorIsOneLine) {
  TempFile file("corpus = \"c\"\n\nurls = [\"a\" \"b\"]\n");
  RunResult run = run_with(file.path());
  std::string prefix = "adapter-feed: " + file.path() + ": ";
  // Only the start and end are fixed; the parser's wording between them is left open. In the third
  // line the opening quote of "b" is the 13th character, where a comma or bracket was due.
  EXPECT_TRUE(run.err.starts_with(prefix)) << run.err;
  EXPECT_TRUE(run.err.ends_with("(error occurred at line 3, column 13)\n")) << run.err;
  EXPECT_EQ(split_lines(run.err).size(), 1u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}

TEST(ConfigFile, MissingOrUnreadable) {
  // Only its folder matters here: it gives the cases a place that exists.
  TempFile file("corpus = \"c\"\n");
  std::string dir = std::filesystem::path(file.path()).parent_path();
  struct Case {
    std::string path;
    std::string err;
  };
  // In messages the byte FF becomes the replacement character EF BF BD, and a line feed becomes a
  // backslash and an n, so that one error remains one line.
  const Case cases[] = {
      {dir + "/missing.toml",
       "adapter-feed: " + dir + "/missing.toml: No such file or directory\n"},
      {dir, "adapter-feed: " + dir + ": Is a directory\n"},
      {"", "adapter-feed: : No such file or directory\n"},
      {dir + "/bad\xFF.toml",
       "adapter-feed: " + dir + "/bad\xEF\xBF\xBD.toml: No such file or directory\n"},
      {dir + "/line\nbreak.toml",
       "adapter-feed: " + dir + "/line\\nbreak.toml: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    RunResult run = run_with(c.path);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

// A FIFO that a thread fills, the way a host may hand over the configuration.
class FilledFifo {
 public:
  FilledFifo(std::string path, std::string contents) : path_(std::move(path)) {
    // Readable by any user, as TempFile's files are: the suite may start the adapter as another.
    if (mkfifo(path_.c_str(), 0644) != 0 || chmod(path_.c_str(), 0644) != 0) {
      throw std::runtime_error("cannot make " + path_);
    }
    writer_ = std::thread([this, contents = std::move(contents)] {
      int fd = open(path_.c_str(), O_WRONLY);  // waits for a reader
      if (fd < 0) return;
      for (std::size_t at = 0; at < contents.size();) {
        ssize_t n = write(fd, contents.data() + at, contents.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  ~FilledFifo() {
    // A writer still waiting for its reader is let go.
    int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (fd >= 0) close(fd);
    unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::thread writer_;
};

TEST(ConfigFile, ReadsUpTo16MiBAndReadsPipes) {
  const std::string larger =
      ": larger than " + std::to_string(adapter::largest_config_file) + " bytes\n";
  std::string huge = "corpus = \"c\"\n#";
  // Filled up to exactly the limit, so the line feed added next makes the file one byte too large,
  // the smallest size that must be refused.
  huge.resize(adapter::largest_config_file, 'x');
  huge += "\n";
  TempFile over(huge);
  // Made for its folder, which the FIFO shares. Declared first, it is destroyed after the FIFO has
  // removed its own name.
  TempFile anchor("");
  FilledFifo fifo(std::filesystem::path(anchor.path()).parent_path() / "fifo.toml",
                  "corpus = 5\nurls = [\"http://127.0.0.1:9/\"]\n");
  struct Case {
    std::string path;
    std::string err;
  };
  // /dev/zero never ends and reports no useful size, so the limit has to be applied to the bytes
  // read. The FIFO's message about `corpus` shows that its contents arrived and were parsed.
  const Case cases[] = {
      {over.path(), "adapter-feed: " + over.path() + larger},
      {"/dev/zero", "adapter-feed: /dev/zero" + larger},
      {fifo.path(), "adapter-feed: " + fifo.path() + ": no `corpus`\n"},
  };
  for (const Case& c : cases) {
    RunResult run = run_with(c.path);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 1);
  }
}

TEST(ConfigFile, NameIsUsedUnchanged) {
  // A name that is not UTF-8 still opens its file; the message shows it as text.
  TempFile file("corpus = 1\n", "caf\xE9.toml");
  std::string shown =
      std::filesystem::path(file.path()).parent_path().string() + "/caf\xEF\xBF\xBD.toml";
  RunResult run = run_with(file.path());
  EXPECT_EQ(run.err, "adapter-feed: " + shown + ": no `corpus`\n");
  EXPECT_EQ(run.status, 1);

  // A relative name is relative to the working directory: here the file's own folder, which the
  // adapter may search whatever user it runs as (the build's folders need not be).
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::path(file.path()).parent_path();
  std::filesystem::current_path(folder / "..");
  std::string relative = std::filesystem::relative(file.path()).string();
  ASSERT_FALSE(relative.starts_with("/"));
  run = run_with(relative);
  std::filesystem::current_path(before);
  EXPECT_EQ(run.err, "adapter-feed: " + text::lossy_utf8(relative) + ": no `corpus`\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace testing_support
