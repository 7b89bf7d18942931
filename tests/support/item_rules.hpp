// The items of a feed document read plainly from the rules: every lookup a fresh search of the
// item's whole inner text with the markup reader's own functions. read_items must give the same,
// however it gets there; the feed tests and the feed fuzzer both compare with this.
#pragma once

#include <string_view>
#include <vector>

#include "feed/feed.hpp"

namespace testing_support {

std::vector<feed::Item> items_by_the_rules(std::string_view document, std::string_view feed_url);

}  // namespace testing_support
