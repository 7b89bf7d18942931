// A feed of two items on a server of its own, to run beside a feed that fails: the same pass must
// still give it all its records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/poll.hpp"
#include "expected_records.hpp"
#include "feed_documents.hpp"
#include "loopback_server.hpp"

namespace testing_support {

struct GoodFeed {
  LoopbackServer server;
  const std::string a = server.url("/a"), b = server.url("/b");
  const std::string text_a = text_of_bytes(driver::text_threshold + 100, "alpha "),
                    text_b = text_of_bytes(driver::text_threshold + 200, "beta ");

  GoodFeed() { start(); }
  // The same over TLS.
  explicit GoodFeed(const TlsIdentity& identity) : server(identity) { start(); }

  std::string url() const { return server.url("/feed.xml"); }

  void start() {
    server.serve("/feed.xml", rss_feed({{a, std::nullopt, std::nullopt, text_a},
                                        {b, std::nullopt, std::nullopt, text_b}}));
    server.start();
  }

  // Its doc records and its mark, when it is read first thing in the run.
  std::vector<std::string> lines() const {
    return {doc_line({.url = a, .text = text_a}), doc_line({.url = b, .text = text_b}),
            mark_line(cursor_of({{b, "", ""}, {a, "", ""}}))};
  }
};

}  // namespace testing_support
