#include "page/html_references.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "text/text.hpp"
#include "xml/entities.hpp"

namespace page {
namespace {

constexpr auto npos = std::string_view::npos;

struct ReferenceEntry {
  std::uint16_t at;  // where the name begins in reference_text; its characters follow it
  std::uint8_t name_length;
  std::uint8_t characters_length;
};

#include "page/html_reference_table.inc"

// The names hashed into a table of more than twice their number, built when the program is
// compiled: a lookup costs one hash and a probe or two, whatever the name.
constexpr std::size_t slot_count = 8192;
static_assert(slot_count >= 2 * named_reference_count);
constexpr std::uint16_t empty_slot = 0xFFFF;

constexpr std::size_t slot_of(std::string_view name) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : name)
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return (h ^ (h >> 16)) & (slot_count - 1);
}

constexpr std::string_view name_of(const ReferenceEntry& e) {
  return {reference_text + e.at, e.name_length};
}

constexpr std::array<std::uint16_t, slot_count> hash_slots() {
  std::array<std::uint16_t, slot_count> slots{};
  slots.fill(empty_slot);
  for (std::size_t i = 0; i < named_reference_count; ++i) {
    std::size_t s = slot_of(name_of(reference_entries[i]));
    while (slots[s] != empty_slot)
      s = (s + 1) & (slot_count - 1);
    slots[s] = static_cast<std::uint16_t>(i);
  }
  return slots;
}
constexpr std::array<std::uint16_t, slot_count> slots = hash_slots();

// A reference from its "&" to its ";" is at most this many bytes apart.
constexpr std::size_t longest_distance =
    std::max(longest_reference_name + 1, xml::max_semicolon_distance);

// The characters of a named reference in HTML text, its name as written between "&" and ";".
std::optional<std::string_view> named_characters(std::string_view name) {
  if (name == "nbsp") return " ";  // an ordinary space, so it folds with the whitespace around it
  for (char c : name) {
    if (!text::is_ascii_alnum(c)) return std::nullopt;
  }
  return named_reference(name);
}

}  // namespace

std::optional<std::string_view> named_reference(std::string_view name) {
  if (name.empty() || name.size() > longest_reference_name) return std::nullopt;
  for (std::size_t s = slot_of(name); slots[s] != empty_slot; s = (s + 1) & (slot_count - 1)) {
    const ReferenceEntry& e = reference_entries[slots[s]];
    if (name_of(e) == name)
      return std::string_view(reference_text + e.at + e.name_length, e.characters_length);
  }
  return std::nullopt;
}

void append_html_decoded(std::string& out, std::string_view text) {
  // The first ";" after the last "&" that needed a search, kept while the walk is before it, so
  // that a long run of "&" without ";" costs one search and not one search per "&".
  std::size_t semi = npos;
  bool searched = false;
  std::size_t copied = 0;  // the text before this is in out
  std::size_t from = 0;    // where the next "&" is looked for
  while (from < text.size()) {
    const void* amp = std::memchr(text.data() + from, '&', text.size() - from);
    if (amp == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(amp) - text.data());
    if (!searched || (semi != npos && semi <= at)) {
      semi = text.find(';', at + 1);
      searched = true;
    }
    if (semi == npos) break;
    if (semi - at > longest_distance) {
      // No reference starts before this: every "&" up to there is as far from the ";".
      from = semi - longest_distance;
      continue;
    }
    const std::string_view name = text.substr(at + 1, semi - at - 1);
    std::optional<char32_t> code_point;
    std::optional<std::string_view> characters;
    if (name.starts_with('#')) {
      code_point = xml::numeric_reference(name);
    } else {
      characters = named_characters(name);
    }
    if (!code_point && !characters) {
      from = at + 1;  // the "&" stays, copied later with the text around it
      continue;
    }
    out.append(text, copied, at - copied);
    if (code_point) {
      text::append_utf8(out, *code_point);
    } else {
      out += *characters;
    }
    copied = from = semi + 1;
  }
  out.append(text, copied);
}

}  // namespace page
