// libcurl, loaded when a run first asks for the HTTP client rather than when the process starts:
// loading it and its TLS and protocol libraries costs several times what answering the handshake
// does. Its functions are called through this table, as curl().curl_easy_setopt(handle, option,
// value); each variadic argument must have the type libcurl's manual gives for the option (long,
// curl_off_t, or a pointer), since nothing checks it on the way through.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

#include "load/library.hpp"

namespace fetch {

// Each function the program calls, once: the table's fields and their lookup both come from here.
// clang-format off
#define CURL_FUNCTIONS(function, ...)       \
  function(curl_global_init, __VA_ARGS__)   \
  function(curl_easy_init, __VA_ARGS__)     \
  function(curl_easy_setopt, __VA_ARGS__)   \
  function(curl_easy_getinfo, __VA_ARGS__)  \
  function(curl_easy_header, __VA_ARGS__)   \
  function(curl_easy_perform, __VA_ARGS__)  \
  function(curl_easy_strerror, __VA_ARGS__) \
  function(curl_easy_cleanup, __VA_ARGS__)  \
  function(curl_version_info, __VA_ARGS__)
// clang-format on

struct Curl {
  CURL_FUNCTIONS(LOAD_FIELD)
  // The library, through which the libraries loaded with it are searched too.
  void* library = nullptr;
};

// The table, loaded the first time it is asked for; or why not, in the loader's words after
// "the HTTP client cannot start: ".
std::expected<const Curl*, std::string> load_curl();

// The loaded table, once load_curl has given one: every call on a handle comes after that.
const Curl& curl();

// Test seam: the table of the library of that name, loaded anew (load_curl's is libcurl.so.4).
std::expected<Curl, std::string> curl_from(const char* library);

}  // namespace fetch
