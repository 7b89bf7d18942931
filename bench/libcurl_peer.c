/* What the adapter's requests are measured against: a plain libcurl program that fetches the
   URLs one after another through one multi handle, trusting one CA file (CURLOPT_CAINFO, no
   CAPATH), whose store libcurl then keeps for the run (an http:// URL never reads it). Prints how
   many answers were 200. With --records, it also writes the lines of FILE (records an adapter
   wrote) as the adapter wrote them: the first at the start, then after each URL that is not a
   robots.txt the lines up to the next mark record, each in a write of its own, and the rest at
   the end; it then prints nothing more.
   Usage: bench_libcurl_peer [--records FILE] CA-FILE URL... */
#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static size_t discard(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)user;
  return size * count;
}

static const char* records;
static size_t records_size, records_at;

/* Mapped, not read: copying megabytes of records in would be a cost the adapter never pays. */
static char* map_file(const char* path, size_t* size) {
  int descriptor = open(path, O_RDONLY);
  if (descriptor < 0) return NULL;
  struct stat status;
  void* bytes = MAP_FAILED;
  if (fstat(descriptor, &status) == 0 && status.st_size > 0) {
    *size = (size_t)status.st_size;
    bytes = mmap(NULL, *size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  }
  close(descriptor);
  return bytes == MAP_FAILED ? NULL : bytes;
}

/* Writes the next lines of the records, each in a write of its own: up to and including the first
   mark record when `to_mark`, else one line, or all that is left when `lines` is 0. */
static int write_records(int to_mark, int lines) {
  while (records_at < records_size) {
    const char* start = records + records_at;
    const char* end = memchr(start, '\n', records_size - records_at);
    size_t size = end != NULL ? (size_t)(end - start) + 1 : records_size - records_at;
    if (write(1, start, size) != (ssize_t)size) return 0;
    records_at += size;
    if (to_mark && strncmp(start, "{\"t\":\"mark\"", 11) == 0) break;
    if (!to_mark && lines > 0 && --lines == 0) break;
  }
  return 1;
}

static int is_robots(const char* url) {
  size_t n = strlen(url);
  return n >= 11 && strcmp(url + n - 11, "/robots.txt") == 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "--records") == 0) {
    records = map_file(argv[2], &records_size);
    if (records == NULL) {
      fprintf(stderr, "%s: cannot be read\n", argv[2]);
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: %s [--records FILE] CA-FILE URL...\n", argv[0]);
    return 2;
  }
  if (records != NULL && !write_records(0, 1)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLM* multi = curl_multi_init();
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_CAINFO, argv[1]);
  curl_easy_setopt(handle, CURLOPT_CAPATH, NULL);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
  int fetched = 0;
  for (int i = 2; i < argc; ++i) {
    curl_easy_setopt(handle, CURLOPT_URL, argv[i]);
    curl_multi_add_handle(multi, handle);
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running > 0) curl_multi_poll(multi, NULL, 0, 1000, NULL);
    }
    int queued = 0;
    CURLMsg* done = curl_multi_info_read(multi, &queued);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (done != NULL && done->data.result == CURLE_OK && status == 200) {
      ++fetched;
    } else {
      fprintf(stderr, "%s: %s\n", argv[i],
              done != NULL ? curl_easy_strerror(done->data.result) : "not done");
    }
    curl_multi_remove_handle(multi, handle);
    if (records != NULL && !is_robots(argv[i]) && !write_records(1, 0)) return 1;
  }
  curl_easy_cleanup(handle);
  curl_multi_cleanup(multi);
  if (records != NULL) {
    if (!write_records(0, 0)) return 1;
  } else {
    printf("fetched %d\n", fetched);
  }
  return fetched == argc - 2 ? 0 : 1;
}
