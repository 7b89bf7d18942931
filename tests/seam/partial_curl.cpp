// A library that has the first of the functions the HTTP client loads from libcurl and none of the
// others: what the client says when one is missing.
extern "C" int curl_global_init(long) {
  return 0;
}
