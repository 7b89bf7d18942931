#include "adapter/records.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "adapter/process.hpp"
#include "text/char_class.hpp"
#include "text/scan.hpp"
#include "text/text.hpp"

namespace adapter {
namespace {

// The letter after the backslash for a byte of the class json_escaped: 'u' for \u00XX.
char escape_letter(char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    default:
      return 'u';
  }
}

// Appends s, valid UTF-8, with its escapes.
void append_escaped(std::string& out, std::string_view s) {
  std::size_t start = 0;
  // Up to the next byte of the class json_escaped, the bytes go in as they are.
  for (std::size_t i = text::find_class<text::json_escaped>(s, 0); i < s.size();
       i = text::find_class<text::json_escaped>(s, i)) {
    const char escape = escape_letter(s[i]);
    out.append(s.data() + start, i - start);
    if (escape == 'u') {
      text::append_u00(out, static_cast<unsigned char>(s[i]));
    } else {
      out += '\\';
      out += escape;
    }
    start = ++i;
  }
  out.append(s.data() + start, s.size() - start);
}

// A JSON string; bytes that are not UTF-8 become U+FFFD so the line stays valid JSON.
void append_string(std::string& out, std::string_view s) {
  out += '"';
  if (text::valid_utf8(s)) {
    append_escaped(out, s);
  } else {
    append_escaped(out, text::lossy_utf8(s));
  }
  out += '"';
}

void append_unsigned(std::string& out, std::uint64_t n) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, end);
}

void append_bool(std::string& out, bool b) {
  out += b ? "true" : "false";
}

// `"key":`, for keys that are plain ASCII and need no escapes.
void append_key(std::string& out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

void append_value(std::string& out, const nlohmann::json& value) {
  // A string, as every doc's "text_from" is, is written as the line's own strings are; the
  // library's writer costs allocations for each value it writes.
  if (const auto* string = value.get_ptr<const nlohmann::json::string_t*>()) {
    append_string(out, *string);
    return;
  }
  // nlohmann/json writes objects in byte order of their keys, non-finite floats as null, and
  // escapes exactly the characters a record line escapes.
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void append_optional(std::string& out, std::string_view key, const std::optional<std::string>& s) {
  if (!s) return;
  out += ',';
  append_key(out, key);
  append_string(out, *s);
}

void append_record(std::string& out, const Hello& hello) {
  out += "{\"t\":\"hello\",";
  append_key(out, "interface");
  append_unsigned(out, hello.interface);
  out += ',';
  append_key(out, "adapter");
  append_string(out, hello.adapter);
  out += ',';
  append_key(out, "ends");
  append_bool(out, hello.ends);
  out += ',';
  append_key(out, "divisible");
  append_bool(out, hello.divisible);
  out += ',';
  append_key(out, "address_space");
  out += hello.address_space == AddressSpace::global ? "\"global\"" : "\"per-corpus\"";
  out += ',';
  append_key(out, "indexing");
  if (const auto* keywords = std::get_if<Keywords>(&hello.indexing)) {
    out += "{\"mode\":\"keywords\",\"terms\":";
    append_unsigned(out, keywords->terms);
    out += '}';
  } else {
    out += "{\"mode\":\"full_text\"}";
  }
  out += ',';
  append_key(out, "catalog_version");
  append_string(out, hello.catalog_version);
  out += '}';
}

void append_record(std::string& out, const Doc& doc) {
  out += "{\"t\":\"doc\",";
  append_key(out, "address");
  append_string(out, doc.address);
  out += ',';
  append_key(out, "text");
  append_string(out, doc.text);
  append_optional(out, "title", doc.title);
  append_optional(out, "published", doc.published);
  append_optional(out, "language", doc.language);
  append_optional(out, "url", doc.url);
  if (!doc.extra.empty()) {
    out += ',';
    append_key(out, "extra");
    // std::map orders std::string keys by their bytes, as the line needs.
    char separator = '{';
    for (const auto& [key, value] : doc.extra) {
      out += separator;
      separator = ',';
      append_string(out, key);
      out += ':';
      append_value(out, value);
    }
    out += '}';
  }
  out += '}';
}

void append_record(std::string& out, const Delete& gone) {
  out += "{\"t\":\"delete\",";
  append_key(out, "address");
  append_string(out, gone.address);
  out += '}';
}

void append_record(std::string& out, const Skip& skip) {
  out += "{\"t\":\"skip\",";
  append_key(out, "address");
  append_string(out, skip.address);
  out += ',';
  append_key(out, "reason");
  append_string(out, skip.reason);
  out += '}';
}

void append_record(std::string& out, const Mark& mark) {
  out += "{\"t\":\"mark\",";
  append_key(out, "cursor");
  if (mark.plain) {
    out += '"';
    out += mark.cursor;
    out += '"';
  } else {
    append_string(out, mark.cursor);
  }
  out += '}';
}

void append_record(std::string& out, const Done& done) {
  out += "{\"t\":\"done\",";
  append_key(out, "complete");
  append_bool(out, done.complete);
  out += '}';
}

void append_record(std::string& out, const Record& record) {
  std::visit([&](const auto& kind) { append_record(out, kind); }, record);
}

// Room for a line without escapes, so building it rarely grows the buffer.
std::size_t estimated_size(const Record& record) {
  std::size_t size = 256;
  if (const auto* mark = std::get_if<Mark>(&record)) size += mark->cursor.size();
  if (const auto* doc = std::get_if<Doc>(&record)) {
    auto length = [](const std::optional<std::string>& s) { return s ? s->size() : 0; };
    size += doc->address.size() + doc->text.size() + length(doc->title) + length(doc->published) +
            length(doc->url);
  }
  return size;
}

// Partial writes go on from where they stopped; the first failure ends it, with errno set.
bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string write_error() {
  return std::strerror(errno != 0 ? errno : EIO);
}

}  // namespace

std::expected<void, std::string> emit_to(std::FILE* stream, const Record& record) {
  // One buffer per thread, kept between records: a record per item must not cost allocations.
  thread_local std::string line;
  line.clear();
  try {
    line.reserve(estimated_size(record));
    append_record(line, record);
  } catch (const std::exception&) {
    // Only running out of memory gets here.
    return std::unexpected(std::strerror(ENOMEM));
  }
  line += '\n';

  flockfile(stream);
  // Whatever the stream holds goes first; the line then goes to its descriptor in one write where
  // it has one, with no copy into the stream's buffer. A line-buffered stream may report a failed
  // write only in its error flag, so that is cleared first and each record judged by its own.
  const int descriptor = fileno_unlocked(stream);
  clearerr_unlocked(stream);
  errno = 0;
  std::expected<void, std::string> result;
  if (fflush_unlocked(stream) != 0 || ferror_unlocked(stream)) {
    result = std::unexpected(write_error());
  } else if (descriptor >= 0) {
    if (!write_all(descriptor, line)) result = std::unexpected(write_error());
  } else if (fwrite_unlocked(line.data(), 1, line.size(), stream) != line.size() ||
             fflush_unlocked(stream) != 0 || ferror_unlocked(stream)) {
    result = std::unexpected(write_error());
  }
  funlockfile(stream);
  // A huge record should not keep its memory for the rest of the run.
  if (line.capacity() > (1u << 20)) std::string().swap(line);
  return result;
}

std::expected<void, std::string> emit(const Record& record) {
  // As a write to the closed descriptor would have failed.
  if (standard_output_was_closed()) return std::unexpected(std::string(std::strerror(EBADF)));
  return emit_to(stdout, record);
}

}  // namespace adapter
