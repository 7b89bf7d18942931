#include "fetch/curl.hpp"

#include <dlfcn.h>

namespace fetch {
namespace {

struct Loaded {
  void* handle = nullptr;
  Curl table;
};

template <class Function>
bool find(void* handle, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

// Loaded once; null when the library or one of its functions is missing.
const Loaded* loaded() {
  static const Loaded* once = []() -> const Loaded* {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    static Loaded lib;
    lib.handle = handle;
    Curl& c = lib.table;
    bool found = find(handle, c.global_init, "curl_global_init") &&
                 find(handle, c.easy_init, "curl_easy_init") &&
                 find(handle, c.easy_setopt, "curl_easy_setopt") &&
                 find(handle, c.easy_getinfo, "curl_easy_getinfo") &&
                 find(handle, c.easy_header, "curl_easy_header") &&
                 find(handle, c.easy_perform, "curl_easy_perform") &&
                 find(handle, c.easy_strerror, "curl_easy_strerror") &&
                 find(handle, c.easy_cleanup, "curl_easy_cleanup") &&
                 find(handle, c.version_info, "curl_version_info");
    return found ? &lib : nullptr;
  }();
  return once;
}

}  // namespace

const Curl* load_curl() {
  const Loaded* lib = loaded();
  return lib == nullptr ? nullptr : &lib->table;
}

const Curl& curl() {
  return *load_curl();
}

void* curl_library_function(const char* name) {
  const Loaded* lib = loaded();
  // Looked up through libcurl's handle, the name is found in the libraries it was loaded with.
  return lib == nullptr ? nullptr : dlsym(lib->handle, name);
}

}  // namespace fetch
