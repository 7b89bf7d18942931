#include "load/library.hpp"

#include <dlfcn.h>

namespace load {
namespace {

std::string loader_words() {
  const char* words = dlerror();
  return words != nullptr ? words : "the loader gives no reason";
}

}  // namespace

std::expected<void*, std::string> open(const char* name) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::unexpected(loader_words());
  return library;
}

void close(void* library) {
  dlclose(library);
}

std::expected<void*, std::string> symbol(void* library, const char* name) {
  dlerror();  // a null function is no failure; only a new error is
  void* found = dlsym(library, name);
  if (found == nullptr) return std::unexpected(loader_words());
  return found;
}

}  // namespace load
