/*
 * Writes a TOML value as inline text by appending to one string that toml_notation creates and
 * passes down by reference. append_node picks the writer for the value's type, and the array and
 * table writers call it again for their elements, so nesting in the output follows nesting in the
 * value. Keys and string values share one quoting routine, which keeps their escapes the same.
 */
#include "adapter/toml_notation.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

#include "text/text.hpp"

namespace adapter {
namespace {

// Declared ahead of its body because arrays and tables recurse through it.
void append_node(std::string& out, const toml::node& value);

void append_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below; as unsigned values they are copied through, which keeps UTF-8 sequences
    // whole.
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (b < 0x20 || b == 0x7F) {
          text::append_u00(out, b, true);
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Decides whether a key can stand without quotes. "max-size" can; "a.b" can't, since a bare dot
// would make it a path of two keys, and an empty key needs its quotes to be visible.
bool bare_key(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!text::is_ascii_alnum(c) && c != '_' && c != '-') return false;
  }
  return true;
}

void append_float(std::string& out, double x) {
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double, well
  // within 64 characters. So 0.1 stays "0.1", while 3.0 comes out as "3" and depends on the suffix
  // added below.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // A TOML float needs a fraction or an exponent, or it reads back as an integer.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Dates and times: toml++ already writes them as TOML does.
template <class T>
void append_streamed(std::string& out, const T& value) {
  std::ostringstream stream;
  stream << value;
  out += stream.str();
}

void append_array(std::string& out, const toml::array& array) {
  out += '[';
  bool first = true;
  for (const toml::node& element : array) {
    if (!first) out += ", ";
    first = false;
    append_node(out, element);
  }
  out += ']';
}

void append_table(std::string& out, const toml::table& table) {
  // Handled apart because the padded braces below would leave two spaces between them.
  if (table.empty()) {
    out += "{}";
    return;
  }
  out += "{ ";
  bool first = true;
  for (auto&& [key, element] : table) {
    if (!first) out += ", ";
    first = false;
    if (bare_key(key.str())) {
      out += key.str();
    } else {
      append_string(out, key.str());
    }
    out += " = ";
    append_node(out, element);
  }
  out += " }";
}

void append_node(std::string& out, const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string:
      append_string(out, value.as_string()->get());
      break;
    case toml::node_type::integer:
      out += std::to_string(value.as_integer()->get());
      break;
    case toml::node_type::floating_point:
      append_float(out, value.as_floating_point()->get());
      break;
    case toml::node_type::boolean:
      out += value.as_boolean()->get() ? "true" : "false";
      break;
    case toml::node_type::date:
      append_streamed(out, value.as_date()->get());
      break;
    case toml::node_type::time:
      append_streamed(out, value.as_time()->get());
      break;
    case toml::node_type::date_time:
      append_streamed(out, value.as_date_time()->get());
      break;
    case toml::node_type::array:
      append_array(out, *value.as_array());
      break;
    case toml::node_type::table:
      append_table(out, *value.as_table());
      break;
    // A node without a type adds nothing to the output.
    case toml::node_type::none:
      break;
  }
}

}  // namespace

std::string toml_notation(const toml::node& value) {
  std::string out;
  append_node(out, value);
  return out;
}

}  // namespace adapter
