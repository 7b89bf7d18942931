// robots_allows at its worst: as many of the shortest wildcard rules as the first 512,000 bytes
// of a robots.txt hold, against the path of an 8,192-byte URL. And what a host keeps of a 4 MiB
// robots.txt.
#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "fetch/policy.hpp"
#include "robots/robots.hpp"

namespace {

constexpr std::size_t read_limit = robots::robots_read_limit;
constexpr std::size_t path_length = 8184;  // the path of an 8,192-byte URL on the host "h"
constexpr std::string_view token = "benchbot";

using Random = std::mt19937_64;

struct WorstCase {
  std::string body = "User-agent: *\n";
  std::size_t rules = 0;  // as written
  std::string path = "/";
  std::size_t limit = read_limit;
  std::set<std::string> written;

  // Writes "allow:{pattern}" (the shortest rule line) unless it was written already; false once
  // the body is full.
  bool add(const std::string& pattern) {
    if (body.size() + 7 + pattern.size() > limit) return false;
    if (!written.insert(pattern).second) return true;
    body += "allow:" + pattern + "\n";
    ++rules;
    return true;
  }
};

char letter(Random& random, unsigned letters) {
  return static_cast<char>('a' + random() % letters);
}

// A path of two letters at random; pieces of sixteen that it lacks (the shortest of which there
// are enough distinct ones), so that every rule scans the whole path.
WorstCase absent() {
  WorstCase c;
  Random random(1);
  while (c.path.size() < path_length)
    c.path += letter(random, 2);
  while (true) {
    std::string piece;
    for (int i = 0; i < 16; ++i)
      piece += letter(random, 2);
    if (c.path.find(piece) != std::string::npos) continue;
    if (!c.add("*" + piece)) break;
  }
  return c;
}

// A path of one letter; pieces that begin with it and then differ, so that the piece almost
// occurs at every position.
WorstCase everywhere() {
  WorstCase c;
  c.path.resize(path_length, 'a');
  std::string others;
  for (char x = '!'; x <= '~'; ++x) {
    if (x != 'a' && x != '*' && x != '$' && x != '#') others += x;
  }
  bool room = true;
  for (std::size_t i = 0; room && i < others.size() * others.size() * others.size(); ++i) {
    std::size_t n = i;
    std::string piece = "*a";
    for (int k = 0; k < 3; ++k, n /= others.size())
      piece += others[n % others.size()];
    room = c.add(piece);
  }
  return c;
}

// A few letters at random; rules of `count` pieces (to `count` + 6) at random, each found some
// dozens of bytes after the one before, the last "$" failing: the most searches per byte of
// rules that the index must answer. The path ends in a byte no piece holds, so that no rule's
// last piece ends it and every rule is judged to its end.
WorstCase random_pieces(unsigned letters, std::size_t length, std::size_t count) {
  WorstCase c;
  Random random(3);
  while (c.path.size() + 1 < path_length)
    c.path += letter(random, letters);
  c.path += 'Z';
  for (bool room = true; room;) {
    std::string pattern;
    for (std::size_t pieces = count + random() % 7; pieces > 0; --pieces) {
      pattern += '*';
      for (std::size_t i = 0; i < length; ++i)
        pattern += letter(random, letters);
    }
    room = c.add(pattern + "$");
  }
  return c;
}
WorstCase pairs() {
  return random_pieces(8, 2, 60);
}
WorstCase triples() {
  return random_pieces(6, 3, 20);
}

// Two letters at random; rules of pairs, each found right after the one before, the last "$"
// failing (the path ends in a byte no pair holds).
WorstCase near() {
  WorstCase c;
  Random random(4);
  while (c.path.size() + 1 < path_length)
    c.path += letter(random, 2);
  c.path += 'Z';
  for (bool room = true; room;) {
    std::string pattern;
    for (std::size_t pieces = 40 + random() % 37; pieces > 0; --pieces) {
      pattern += '*';
      pattern += letter(random, 2);
      pattern += letter(random, 2);
    }
    room = c.add(pattern + "$");
  }
  return c;
}

// The first `dense` bytes of the path dense with pieces, the rest other letters with one of those
// pieces every `gap` bytes. Each rule starts where a piece lies in the sparse part and follows the
// pieces as they come, so that every search is answered a gap further on, out of thousands of
// places where the piece occurs; the last "$" fails.
WorstCase clustered(std::size_t piece_length, unsigned letters, std::size_t gap,
                    std::size_t dense) {
  WorstCase c;
  Random random(6);
  while (c.path.size() < dense)
    c.path += letter(random, letters);
  std::vector<std::size_t> at;
  while (c.path.size() + gap + 2 <= path_length) {
    for (std::size_t j = 0; j + piece_length < gap; ++j)
      c.path += static_cast<char>('k' + random() % 16);
    at.push_back(c.path.size());
    for (std::size_t j = 0; j < piece_length; ++j)
      c.path += letter(random, letters);
  }
  c.path += "ZZ";
  bool room = true;
  for (std::size_t length = at.size(); room && length > 0; --length) {
    for (std::size_t first = 0; room && first + length <= at.size(); ++first) {
      std::string pattern = "*" + c.path.substr(at[first] - 7, 6);
      for (std::size_t i = first; i < first + length; ++i)
        pattern += "*" + c.path.substr(at[i], piece_length);
      room = c.add(pattern + "$");
    }
  }
  return c;
}
WorstCase clustered_pairs() {
  return clustered(2, 2, 34, path_length / 4);
}
WorstCase clustered_nines() {
  return clustered(9, 1, 42, path_length / 2);
}

template <WorstCase (*make)()>
const WorstCase& once() {
  static const WorstCase c = make();
  return c;
}

void counters(benchmark::State& state, const WorstCase& c, bool allowed) {
  state.counters["rules"] = static_cast<double>(c.rules);
  state.counters["path"] = static_cast<double>(c.path.size());
  state.counters["allowed"] = allowed;
}

void robots_worst_now(benchmark::State& state, const WorstCase& (*input)()) {
  const WorstCase& c = input();
  const robots::Robots robots = robots::parse_robots(c.body, token);
  bool allowed = false;
  for (auto _ : state) {
    allowed = robots::robots_allows(robots.rules, c.path);
    benchmark::DoNotOptimize(allowed);
  }
  counters(state, c, allowed);
  if (robots.rules.size() != c.rules) state.SkipWithError("not every rule was read");
}

#define WORST_CASE(name) \
  BENCHMARK_CAPTURE(robots_worst_now, name, &once<name>)->Unit(benchmark::kMillisecond)

WORST_CASE(absent);
WORST_CASE(everywhere);
WORST_CASE(pairs);
WORST_CASE(triples);
WORST_CASE(near);
WORST_CASE(clustered_pairs);
WORST_CASE(clustered_nines);

// A robots.txt at the body limit, of the shortest distinct rules: parsing it, and what the host
// keeps.
void robots_kept(benchmark::State& state) {
  static const WorstCase c = [] {
    WorstCase big;
    big.limit = fetch::body_limit;
    for (std::size_t i = 0; big.add(std::to_string(i)); ++i) {
    }
    return big;
  }();
  std::size_t kept = 0;
  for (auto _ : state) {
    robots::Robots robots = robots::parse_robots(c.body, token);
    kept = robots.rules.kept_bytes();
    benchmark::DoNotOptimize(robots);
  }
  state.counters["body"] = static_cast<double>(c.body.size());
  state.counters["kept"] = static_cast<double>(kept);
  const std::size_t read = std::string_view(c.body).substr(0, read_limit).rfind('\n') + 1;
  state.counters["kept_per_read"] = static_cast<double>(kept) / static_cast<double>(read);
}
BENCHMARK(robots_kept)->Unit(benchmark::kMillisecond);

}  // namespace
