// What a pass does to a fetched body, without the network: the peer of the other readers in
// bench/compare. Usage: bench_read_body feed FILE [FEED-URL] | bench_read_body page FILE
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "feed/feed.hpp"
#include "page/page_text.hpp"

namespace {

// The file's bytes, mapped: loading them is not the work measured here, so it should cost next
// to nothing (a fetched body is already in memory when a pass reads it).
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    int fd = ::open(path, O_RDONLY);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      size_ = static_cast<std::size_t>(st.st_size);
      if (size_ == 0) {
        ok_ = true;
      } else {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        ok_ = p != MAP_FAILED;
        if (ok_) data_ = static_cast<const char*>(p);
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  std::string_view bytes() const {
    return data_ == nullptr ? std::string_view() : std::string_view(data_, size_);
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc >= 3 ? argv[1] : "";
  if ((mode != "feed" && mode != "page") || argc > 4) {
    std::fprintf(stderr, "usage: %s feed FILE [FEED-URL] | %s page FILE\n", argv[0], argv[0]);
    return 2;
  }
  MappedFile file(argv[2]);
  if (!file.ok()) {
    std::perror(argv[2]);
    return 1;
  }
  const std::string_view body = file.bytes();
  std::size_t items = 0, text_bytes = 0, shortest = 0;
  if (mode == "feed") {
    std::string_view url = argc == 4 ? argv[3] : "https://news.example.org/feed.xml";
    // As a pass over unseen items: each item's text read in turn, in final shape as page_text
    // gives it.
    for (const feed::FoundItem& found : feed::find_items(body, url)) {
      std::string text = feed::read_text(body, found);
      shortest = items == 0 ? text.size() : std::min(shortest, text.size());
      text_bytes += text.size();
      ++items;
    }
  } else {
    // As the poll cycle takes a linked page's text: page_text gives it in final shape.
    std::string text = page::page_text(body).text;
    items = 1;
    text_bytes = shortest = text.size();
  }
  std::printf("items %zu text_bytes %zu shortest %zu\n", items, text_bytes, shortest);
  return 0;
}
