// adapter-feed: brings the items of web feeds into a host's corpus, one JSON record per line.
#include <variant>

#include "adapter/command_line.hpp"
#include "adapter/process.hpp"
#include "settings.hpp"

int main(int argc, char** argv) {
  adapter::prepare_process();
  adapter::Startup startup = adapter::parse_command_line(argc, argv);
  if (std::holds_alternative<adapter::Answered>(startup)) return 0;
  if (auto* failed = std::get_if<adapter::Failed>(&startup)) adapter::fail(failed->message);
  const adapter::Config& config = std::get<adapter::Run>(startup).config;

  auto settings = feed::read_corpus_settings(config);
  if (!settings) adapter::fail(settings.error());
  return 0;
}
