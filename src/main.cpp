// adapter-feed: brings the items of web feeds into a host's corpus, one JSON record per line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <variant>

#include "adapter/command_line.hpp"
#include "adapter/confinement.hpp"
#include "adapter/process.hpp"
#include "adapter/records.hpp"
#include "driver/poll.hpp"
#include "driver/seen.hpp"
#include "driver/settings.hpp"
#include "fetch/trust.hpp"

namespace {

adapter::Hello feed_hello() {
  adapter::Hello hello;
  hello.interface = adapter::INTERFACE_VERSION;
  hello.adapter = "tarvex/feed";
  hello.ends = false;
  hello.divisible = false;
  hello.address_space = adapter::AddressSpace::global;
  hello.indexing = adapter::Keywords{15};
  hello.catalog_version = "feed-1";
  return hello;
}

void emit_or_fail(const adapter::Record& record) {
  if (auto written = adapter::emit(record); !written) adapter::fail(written.error());
}

}  // namespace

int main(int argc, char** argv) {
  adapter::prepare_process();
  auto startup = adapter::parse_command_line(argc, argv);
  if (!startup) adapter::fail(startup.error());
  if (std::holds_alternative<adapter::Answered>(*startup)) return 0;
  const adapter::Config& config = std::get<adapter::Run>(*startup).config;

  // Every wait of the run watches the host's reader of the records, and so does the clock before
  // each request and while one is under way: a host that has gone is noticed at once, and no
  // further request is made for it.
  const fetch::Clock clock{.now = [] { return std::chrono::steady_clock::now(); },
                           .sleep_until =
                               [](fetch::Clock::time_point until) {
                                 return adapter::wait_watching_reader(STDOUT_FILENO, until);
                               }};
  auto settings = driver::read_corpus_settings(config, clock);
  if (!settings) adapter::fail(settings.error());
  // Before the first request: from here on the process is not root, reads only the system's
  // files and the certificates in use, writes no file and makes only the calls of its table.
  const fetch::Trust& trust = settings->fetcher.trust();
  if (auto confined = adapter::confine({trust.file, trust.folder}); !confined) {
    adapter::fail(confined.error());
  }
  // Its certificates are read as they are needed, by the user the run now is.
  if (auto read = fetch::still_readable(trust); !read) adapter::fail(read.error());

  emit_or_fail(feed_hello());
  driver::SeenItems seen = driver::SeenItems::from_cursor(config.cursor);
  const driver::Output output{.records = stdout, .messages = stderr};
  driver::ShownItems shown;

  while (true) {
    // A host that has gone gets no more passes made for it.
    if (auto there = clock.sleep_until(clock.now()); !there) adapter::fail(there.error());
    auto read = driver::run_pass(*settings, seen, shown, output);
    if (!read) adapter::fail(read.error());
    if (*read == 0) {
      std::string message =
          "not one of " + std::to_string(settings->urls.size()) + " feeds could be read";
      if (!settings->poll) adapter::fail(message);
      adapter::report(message);
    }
    if (!settings->poll) {
      emit_or_fail(adapter::Done{false});
      return 0;
    }
    if (auto slept = driver::sleep_between_passes(*settings->poll, clock); !slept) {
      adapter::fail(slept.error());
    }
  }
}
