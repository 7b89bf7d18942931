// Shared libraries loaded when a run first needs them rather than when the process starts, and
// the functions the program calls in them. A table names each of its functions once, in a list
// that gives both its typed fields (named as the functions; the library's own names are never
// defined in the program) and their lookup by name:
//
//   #define SECCOMP_FUNCTIONS(f, ...) f(seccomp_init, __VA_ARGS__) f(seccomp_load, __VA_ARGS__)
//   struct Seccomp {
//     SECCOMP_FUNCTIONS(LOAD_FIELD)
//     void* library = nullptr;
//   };
//   auto seccomp = load::table<Seccomp>("libseccomp.so.2", [](Seccomp& seccomp, auto& why) {
//     SECCOMP_FUNCTIONS(LOAD_FIND, seccomp, why)
//   });
//
// A library or function that cannot be found is told in the loader's own words, which name it.
#pragma once

#include <expected>
#include <optional>
#include <string>

// A list's entries take what they need after the function's name: LOAD_FIELD nothing, LOAD_FIND
// the table being filled and the optional text that says why it cannot be.
#define LOAD_FIELD(function, ...) decltype(&::function) function = nullptr;
#define LOAD_FIND(function, table, missing) \
  ::load::find((table).library, #function, (table).function, missing);

namespace load {

// The library, opened with all its functions bound now; or the loader's words.
std::expected<void*, std::string> open(const char* name);

// The function of that name in the library or in one it was loaded with; or the loader's words,
// as "{library path}: undefined symbol: {name}".
std::expected<void*, std::string> symbol(void* library, const char* name);

// Lets the library go once nothing of it is used any more.
void close(void* library);

// Fills `field` with the function; the first function missing of a table says why, and those
// after it are not looked for.
template <class Function>
void find(void* library, const char* name, Function& field, std::optional<std::string>& missing) {
  if (missing) return;
  auto found = symbol(library, name);
  if (found) {
    field = reinterpret_cast<Function>(*found);
  } else {
    missing = std::move(found.error());
  }
}

// The table of the library of that name, `fill` looking up each of its functions (LOAD_FIND); or
// the loader's words for the library or the first function missing.
template <class Table, class Fill>
std::expected<Table, std::string> table(const char* name, Fill fill) {
  auto library = open(name);
  if (!library) return std::unexpected(std::move(library.error()));
  Table table;
  table.library = *library;
  std::optional<std::string> missing;
  fill(table, missing);
  if (!missing) return table;
  close(*library);
  return std::unexpected(std::move(*missing));
}

}  // namespace load
