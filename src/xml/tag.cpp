#include "xml/tag.hpp"

#include "adapter/text.hpp"

namespace feed {

Tag plain_tag(std::size_t start, std::size_t end, std::string_view body) {
  Tag tag;
  tag.start = start;
  tag.end = end;
  if (body.empty()) return tag;
  tag.closing = body.front() == '/';
  tag.self_closing = body.back() == '/';
  std::size_t first = 0, last = body.size();
  while (first < last && body[first] == '/')
    ++first;
  while (last > first && body[last - 1] == '/')
    --last;
  body = body.substr(first, last - first);
  const std::size_t space = adapter::find_space(body);
  tag.name = body.substr(0, space);
  tag.attrs = body.substr(space);
  return tag;
}

bool name_matches(std::string_view tag_name, std::string_view wanted) {
  // An empty name (as in "< b>") matches nothing.
  if (tag_name.empty() || wanted.empty()) return false;
  // Both ways to match end in the wanted name: a cheap test rejects most tags.
  if (tag_name.size() < wanted.size() ||
      adapter::ascii_lower(tag_name.back()) != adapter::ascii_lower(wanted.back())) {
    return false;
  }
  if (adapter::equal_ignoring_ascii_case(tag_name, wanted)) return true;
  if (wanted.find(':') != std::string_view::npos) return false;
  std::size_t colon = tag_name.rfind(':');
  if (colon == std::string_view::npos) return false;
  return adapter::equal_ignoring_ascii_case(tag_name.substr(colon + 1), wanted);
}

}  // namespace feed
