// libcurl, loaded when a run first asks for the HTTP client rather than when the process starts:
// loading it and its TLS and protocol libraries costs several times what answering the handshake
// does. Its functions are called through this table, as curl().easy_setopt(handle, option, value);
// each variadic argument must have the type libcurl's manual gives for the option (long,
// curl_off_t, or a pointer), since nothing checks it on the way through.
#pragma once

#include <curl/curl.h>

namespace fetch {

struct Curl {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_header) easy_header = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_version_info) version_info = nullptr;
};

// The table, loaded the first time it is asked for; null when libcurl or one of its functions is
// missing.
const Curl* load_curl();

// The loaded table, once load_curl has given one: every call on a handle comes after that.
const Curl& curl();

// A function of libcurl or of a library loaded with it, as libcurl itself calls it; null when
// libcurl cannot be loaded or none of them has the name.
void* curl_library_function(const char* name);

}  // namespace fetch
