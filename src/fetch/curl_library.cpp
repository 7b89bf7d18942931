// libcurl, loaded when the first run asks for the HTTP client rather than when the process
// starts: loading it and its TLS and protocol libraries costs several times what answering the
// handshake does. These definitions take the place of the library's functions that the fetcher
// calls; each hands its call to the loaded library.
#include "fetch/curl_library.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>

// curl.h declares the option and the item as enums just before the "...", as libcurl itself
// defines them; clang warns about an enum there.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

namespace {

struct Library {
  void* handle = nullptr;
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_header) easy_header = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_version_info) version_info = nullptr;
};

template <class Function>
bool find(void* handle, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// Loaded once; null when the library or one of its functions is missing.
const Library* library() {
  static const Library* loaded = []() -> const Library* {
    static Library lib;
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    lib.handle = handle;
    bool found = find(handle, lib.global_init, "curl_global_init") &&
                 find(handle, lib.easy_init, "curl_easy_init") &&
                 find(handle, lib.easy_setopt, "curl_easy_setopt") &&
                 find(handle, lib.easy_getinfo, "curl_easy_getinfo") &&
                 find(handle, lib.easy_header, "curl_easy_header") &&
                 find(handle, lib.easy_strerror, "curl_easy_strerror") &&
                 find(handle, lib.easy_cleanup, "curl_easy_cleanup") &&
                 find(handle, lib.multi_init, "curl_multi_init") &&
                 find(handle, lib.multi_add_handle, "curl_multi_add_handle") &&
                 find(handle, lib.multi_perform, "curl_multi_perform") &&
                 find(handle, lib.multi_poll, "curl_multi_poll") &&
                 find(handle, lib.multi_info_read, "curl_multi_info_read") &&
                 find(handle, lib.multi_remove_handle, "curl_multi_remove_handle") &&
                 find(handle, lib.multi_cleanup, "curl_multi_cleanup") &&
                 find(handle, lib.version_info, "curl_version_info");
    return found ? &lib : nullptr;
  }();
  return loaded;
}

}  // namespace

namespace fetch {

void* curl_library_function(const char* name) {
  const Library* lib = library();
  // Looked up through libcurl's handle, the name is found in the libraries it was loaded with.
  return lib == nullptr ? nullptr : dlsym(lib->handle, name);
}

}  // namespace fetch

extern "C" {

// Every other function is called only on a handle, which exists only once this succeeded.
CURLcode curl_global_init(long flags) {
  const Library* lib = library();
  return lib == nullptr ? CURLE_FAILED_INIT : lib->global_init(flags);
}

CURL* curl_easy_init() {
  const Library* lib = library();
  return lib == nullptr ? nullptr : lib->easy_init();
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  // The option's number says the type of its one argument.
  va_list arguments;
  va_start(arguments, option);
  CURLcode code;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    code = library()->easy_setopt(handle, option, va_arg(arguments, long));
  } else if (option < CURLOPTTYPE_OFF_T) {
    // Data and callbacks alike are passed as pointers.
    code = library()->easy_setopt(handle, option, va_arg(arguments, void*));
  } else if (option < CURLOPTTYPE_BLOB) {
    code = library()->easy_setopt(handle, option, va_arg(arguments, curl_off_t));
  } else {
    code = library()->easy_setopt(handle, option, va_arg(arguments, void*));
  }
  va_end(arguments);
  return code;
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  // Every item is written through one pointer.
  va_list arguments;
  va_start(arguments, info);
  CURLcode code = library()->easy_getinfo(handle, info, va_arg(arguments, void*));
  va_end(arguments);
  return code;
}

CURLHcode curl_easy_header(CURL* handle, const char* name, size_t index, unsigned int origin,
                           int request, curl_header** header) {
  return library()->easy_header(handle, name, index, origin, request, header);
}

const char* curl_easy_strerror(CURLcode code) {
  const Library* lib = library();
  return lib == nullptr ? "the HTTP client cannot be loaded" : lib->easy_strerror(code);
}

void curl_easy_cleanup(CURL* handle) {
  library()->easy_cleanup(handle);
}

// Called only once an easy handle exists, as above.
CURLM* curl_multi_init() {
  return library()->multi_init();
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
  return library()->multi_add_handle(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  return library()->multi_perform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd* extra, unsigned int extra_count,
                          int timeout_ms, int* ready) {
  return library()->multi_poll(multi, extra, extra_count, timeout_ms, ready);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
  return library()->multi_info_read(multi, queued);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
  return library()->multi_remove_handle(multi, handle);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
  return library()->multi_cleanup(multi);
}

curl_version_info_data* curl_version_info(CURLversion age) {
  const Library* lib = library();
  return lib == nullptr ? nullptr : lib->version_info(age);
}

}  // extern "C"
