// The records the adapter writes to the host: one JSON object per line on standard output.
#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace adapter {

enum class AddressSpace { global, per_corpus };

struct Keywords {
  std::uint64_t terms = 0;
};
struct FullText {};
using Indexing = std::variant<Keywords, FullText>;

struct Hello {
  std::uint32_t interface = 0;
  std::string adapter;
  bool ends = false;
  bool divisible = false;
  AddressSpace address_space = AddressSpace::global;
  Indexing indexing = Keywords{};
  std::string catalog_version;
};

struct Doc {
  std::string address;
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> published;
  std::optional<std::string> language;
  std::optional<std::string> url;
  std::map<std::string, nlohmann::json> extra;
};

struct Delete {
  std::string address;
};
struct Skip {
  std::string address;
  std::string reason;
};
// Written at once after each feed: the cursor is the caller's, kept for the call, not copied.
struct Mark {
  std::string_view cursor;
  // The cursor is known to be ASCII that needs no escape (the seen items' own, in hex): it goes
  // into the line unchecked.
  bool plain = false;
};
struct Done {
  bool complete = false;
};

using Record = std::variant<Hello, Doc, Delete, Skip, Mark, Done>;

// Writes the record and its line feed to standard output under the stream's lock. A failed write
// gives the operating system's description of its error.
std::expected<void, std::string> emit(const Record& record);

// The same on another stream.
std::expected<void, std::string> emit_to(std::FILE* stream, const Record& record);

}  // namespace adapter
