#include "fetch/pem.hpp"

#include <array>
#include <cstdint>

namespace fetch {
namespace {

constexpr std::string_view begin_mark = "-----BEGIN ";
constexpr std::string_view end_mark = "-----END ";
constexpr std::string_view dashes = "-----";

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next line of `rest`, without its line feed or the blanks before that; `rest` then begins
// after it.
std::string_view next_line(std::string_view& rest) {
  std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  while (!line.empty() && is_blank(line.back()))
    line.remove_suffix(1);
  return line;
}

// Each base64 character's value, or -1.
constexpr std::array<std::int8_t, 256> sextets = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

// The contents of a block: header lines first when there are any (such as Proc-Type, ended by a
// blank line), then base64 in groups of four characters, the last padded with "=" as needed, and
// nothing after the padding.
bool decode(std::string_view body, std::string& out) {
  std::string_view rest = body;
  if (std::string_view first = next_line(rest); first.find(':') != std::string_view::npos) {
    while (!rest.empty() && !next_line(rest).empty())
      continue;
    body = rest;
  }
  // Written in place: appending byte by byte costs more than the decoding.
  out.resize(body.size() / 4 * 3 + 3);
  char* next = out.data();
  std::uint32_t bits = 0;
  int count = 0;
  int padding = 0;
  for (char c : body) {
    if (is_blank(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    std::int8_t value = sextets[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return false;
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      *next++ = static_cast<char>(bits >> 16);
      *next++ = static_cast<char>(bits >> 8);
      *next++ = static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // What is left of the last group: two characters make one byte, three make two.
  if ((count + padding) % 4 != 0 || count == 1 || padding > 2) return false;
  if (count == 2) *next++ = static_cast<char>(bits >> 4);
  if (count == 3) {
    *next++ = static_cast<char>(bits >> 10);
    *next++ = static_cast<char>(bits >> 2);
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return true;
}

}  // namespace

std::optional<std::vector<PemBlock>> pem_blocks(std::string_view text) {
  std::vector<PemBlock> blocks;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view line = next_line(rest);
    if (line.size() < begin_mark.size() + dashes.size() || !line.starts_with(begin_mark) ||
        !line.ends_with(dashes)) {
      continue;
    }
    PemBlock block;
    block.kind = line.substr(begin_mark.size(), line.size() - begin_mark.size() - dashes.size());
    // The contents run to the next end line, which must close this block.
    std::size_t end = rest.find(end_mark);
    while (end != std::string_view::npos && end > 0 && rest[end - 1] != '\n')
      end = rest.find(end_mark, end + 1);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view body = rest.substr(0, end);
    rest.remove_prefix(end);
    line = next_line(rest);
    line.remove_prefix(end_mark.size());
    if (!line.starts_with(block.kind) || line.substr(block.kind.size()) != dashes) {
      return std::nullopt;
    }
    if (!decode(body, block.contents)) return std::nullopt;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace fetch
