/* What the adapter's requests are measured against: a plain libcurl program that fetches the
   URLs one after another through one multi handle, trusting one CA file (CURLOPT_CAINFO, no
   CAPATH), whose store libcurl then keeps for the run (an http:// URL never reads it). Prints how
   many answers were 200.
   Usage: bench_libcurl_peer CA-FILE URL... */
#include <curl/curl.h>
#include <stdio.h>

static size_t discard(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)user;
  return size * count;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s CA-FILE URL...\n", argv[0]);
    return 2;
  }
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
  }
  curl_easy_cleanup(handle);
  curl_multi_cleanup(multi);
  printf("fetched %d\n", fetched);
  return fetched == argc - 2 ? 0 : 1;
}
