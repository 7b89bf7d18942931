#include "robots/path_search.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace robots {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Most pieces of most patterns occur close to where the search starts: the positions this near
// are scanned before the index is asked.
constexpr std::size_t near_span = 32;

// Pieces up to this long find their nearest start in runs sorted by start position.
constexpr std::size_t short_piece = 8;

// Ranges of suffixes this short are scanned for the nearest start rather than asked of the
// wavelet matrix, which costs as much as a scan of a few hundred.
constexpr std::uint32_t scanned_range = 256;

// Written out: the baseline x86-64 target has no population count instruction, and the library
// call costs more than these few operations.
std::uint32_t ones(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ULL);
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
}

// The (up to) eight bytes at pos as one number that compares as the bytes do.
std::uint64_t head_at(std::string_view s, std::size_t pos) {
  unsigned char bytes[8] = {};
  std::memcpy(bytes, s.data() + pos, std::min<std::size_t>(8, s.size() - pos));
  std::uint64_t head = 0;
  for (unsigned char b : bytes)
    head = head << 8 | b;
  return head;
}

// The first i in [first, last) for which before(i) is false; before holds up to some point.
template <class Before>
std::uint32_t first_not(std::uint32_t first, std::uint32_t last, Before before) {
  std::uint32_t length = last - first;
  while (length > 0) {
    std::uint32_t half = length / 2;
    bool is_before = before(first + half);
    first = is_before ? first + half + 1 : first;
    length = is_before ? length - half - 1 : half;
  }
  return first;
}

// The start positions of the suffixes of s in sorted order. Prefix doubling, each round a
// counting sort on pairs of ranks: O(n log n) whatever the text.
std::vector<std::uint16_t> sorted_suffixes(std::string_view s) {
  const auto n = static_cast<std::uint32_t>(s.size());
  auto byte = [&](std::uint32_t i) { return static_cast<unsigned char>(s[i]); };
  std::vector<std::uint32_t> order(n), rank(n), next_rank(n), by_second(n);
  std::vector<std::uint32_t> count(std::max<std::uint32_t>(n, 256) + 2);

  for (std::uint32_t i = 0; i < n; ++i)
    ++count[byte(i) + 1];
  for (std::uint32_t c = 0; c < 256; ++c)
    count[c + 1] += count[c];
  for (std::uint32_t i = 0; i < n; ++i)
    order[count[byte(i)]++] = i;
  std::uint32_t highest = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i > 0 && byte(order[i]) != byte(order[i - 1])) ++highest;
    rank[order[i]] = highest;
  }

  // Ranks that tell the first k bytes apart become ranks of the first 2k, until all differ.
  for (std::uint32_t k = 1; highest + 1 < n; k *= 2) {
    // In order of the rank k bytes on: suffixes shorter than that first.
    std::uint32_t p = 0;
    for (std::uint32_t i = n - std::min(k, n); i < n; ++i)
      by_second[p++] = i;
    for (std::uint32_t j = 0; j < n; ++j) {
      if (order[j] >= k) by_second[p++] = order[j] - k;
    }
    std::fill(count.begin(), count.begin() + highest + 2, 0);
    for (std::uint32_t i = 0; i < n; ++i)
      ++count[rank[i] + 1];
    for (std::uint32_t c = 0; c <= highest; ++c)
      count[c + 1] += count[c];
    for (std::uint32_t j = 0; j < n; ++j)
      order[count[rank[by_second[j]]]++] = by_second[j];

    auto second = [&](std::uint32_t i) { return i + k < n ? rank[i + k] + 1 : 0; };
    highest = 0;
    next_rank[order[0]] = 0;
    for (std::uint32_t i = 1; i < n; ++i) {
      if (rank[order[i]] != rank[order[i - 1]] || second(order[i]) != second(order[i - 1])) {
        ++highest;
      }
      next_rank[order[i]] = highest;
    }
    rank.swap(next_rank);
  }
  return std::vector<std::uint16_t>(order.begin(), order.end());
}

}  // namespace

PathSearch::PathSearch(std::string_view path, bool indexed) : path_(path) {
  const std::size_t n = path.size();
  if (!indexed || n == 0 || n > longest_indexed) return;
  suffixes_ = sorted_suffixes(path);
  by_first_byte_.fill(0);
  zeros_.fill(0);
  heads_.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    heads_[i] = head_at(path, suffixes_[i]);
  for (char c : path)
    ++by_first_byte_[static_cast<unsigned char>(c) + 1];
  for (std::size_t c = 0; c < 256; ++c)
    by_first_byte_[c + 1] += by_first_byte_[c];

  runs_by_start_.resize((short_piece - 1) * n);
  for (std::size_t k = 2; k <= short_piece; ++k) {
    const std::uint64_t mask = ~std::uint64_t{0} << (64 - 8 * k);
    std::uint16_t* run = &runs_by_start_[(k - 2) * n];
    std::copy(suffixes_.begin(), suffixes_.end(), run);
    for (std::size_t i = 0; i < n;) {
      std::size_t j = i + 1;
      // A suffix shorter than k begins no piece of k bytes: it is a run of its own.
      if (n - suffixes_[i] >= k) {
        while (j < n && n - suffixes_[j] >= k && (heads_[j] & mask) == (heads_[i] & mask))
          ++j;
      }
      std::sort(run + i, run + j);
      i = j;
    }
  }

  // The wavelet matrix: level by level from the highest bit of a start position, one bit per
  // suffix, then the suffixes regrouped stably with the zeros first.
  levels_ = std::max(1, static_cast<int>(std::bit_width(n - 1)));
  blocks_per_level_ = n / 64 + 1;
  matrix_.assign(static_cast<std::size_t>(levels_) * blocks_per_level_, RankBlock{0, 0});
  std::vector<std::uint16_t> current(suffixes_), next(n);
  for (int level = levels_ - 1; level >= 0; --level) {
    RankBlock* blocks = &matrix_[static_cast<std::size_t>(level) * blocks_per_level_];
    std::uint32_t zeros = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if ((current[i] >> level) & 1) {
        blocks[i / 64].bits |= std::uint64_t{1} << (i % 64);
      } else {
        ++zeros;
      }
    }
    zeros_[level] = zeros;
    std::uint32_t before = 0;
    for (std::size_t b = 0; b < blocks_per_level_; ++b) {
      blocks[b].before = before;
      before += ones(blocks[b].bits);
    }
    std::uint32_t zero_at = 0, one_at = zeros;
    for (std::size_t i = 0; i < n; ++i)
      next[(current[i] >> level) & 1 ? one_at++ : zero_at++] = current[i];
    current.swap(next);
  }
}

std::size_t PathSearch::find(std::string_view piece, std::size_t from) const {
  const std::size_t n = path_.size();
  if (from > n) return npos;
  if (piece.empty()) return from;
  if (!indexed() || piece.size() == 1) return scan(piece, from, n - from);
  std::size_t near = std::min(n - from, near_span + piece.size() - 1);
  std::size_t found = scan(piece, from, near);
  if (found != npos || near == n - from) return found;
  from += near_span;
  if (piece.size() <= short_piece) return nearest_short(piece, from);
  auto [first, last] = suffixes_beginning(piece);
  return first_start(first, last, from);
}

std::size_t PathSearch::nearest_short(std::string_view piece, std::size_t from) const {
  const std::size_t n = path_.size(), k = piece.size();
  const std::uint64_t mask = ~std::uint64_t{0} << (64 - 8 * k);
  const std::uint64_t head = head_at(piece, 0) & mask;
  const std::uint16_t* run = &runs_by_start_[(k - 2) * n];
  // Ordered by the first k bytes, then by start: one search finds the nearest start. A suffix
  // shorter than the piece sorts before it even when the zeros that fill its head match.
  const auto byte = static_cast<unsigned char>(piece[0]);
  const std::uint32_t end = by_first_byte_[byte + 1];
  std::uint32_t i = first_not(by_first_byte_[byte], end, [&](std::uint32_t j) {
    std::uint64_t h = heads_[j] & mask;
    return h < head || (h == head && (n - run[j] < k || run[j] < from));
  });
  if (i == end || (heads_[i] & mask) != head || n - run[i] < k) return npos;
  return run[i];
}

std::size_t PathSearch::scan(std::string_view piece, std::size_t from, std::size_t length) const {
  const void* found = piece.size() == 1
                          ? std::memchr(path_.data() + from, piece[0], length)
                          : memmem(path_.data() + from, length, piece.data(), piece.size());
  return found == nullptr
             ? npos
             : static_cast<std::size_t>(static_cast<const char*>(found) - path_.data());
}

std::pair<std::uint32_t, std::uint32_t> PathSearch::suffixes_beginning(
    std::string_view piece) const {
  const auto n = static_cast<std::uint32_t>(path_.size());
  const std::uint64_t head = head_at(piece, 0);
  // A suffix sorts before the range when its head is smaller, or the same but only because the
  // suffix ends sooner (the zeros that fill a head are not bytes of the path).
  const auto byte = static_cast<unsigned char>(piece[0]);
  const std::uint32_t end = by_first_byte_[byte + 1];
  std::uint32_t first = first_not(by_first_byte_[byte], end, [&](std::uint32_t i) {
    return heads_[i] < head || (heads_[i] == head && n - suffixes_[i] < 8);
  });
  std::uint32_t last = first_not(first, end, [&](std::uint32_t i) { return heads_[i] <= head; });
  if (first == last) return {first, last};

  // Every suffix in the range has the piece's first eight bytes: order the rest by what follows.
  std::string_view tail = piece.substr(8);
  auto compare_tail = [&](std::uint32_t i) {
    std::size_t at = suffixes_[i] + 8;
    std::size_t length = std::min(n - at, tail.size());
    int c = std::memcmp(path_.data() + at, tail.data(), length);
    return c != 0 ? c : (length < tail.size() ? -1 : 0);
  };
  std::uint32_t tail_first =
      first_not(first, last, [&](std::uint32_t i) { return compare_tail(i) < 0; });
  std::uint32_t tail_last =
      first_not(tail_first, last, [&](std::uint32_t i) { return compare_tail(i) <= 0; });
  return {tail_first, tail_last};
}

std::uint32_t PathSearch::ones_before(int level, std::uint32_t i) const {
  const RankBlock& block = matrix_[static_cast<std::size_t>(level) * blocks_per_level_ + i / 64];
  return block.before + ones(block.bits & ((std::uint64_t{1} << (i % 64)) - 1));
}

std::size_t PathSearch::first_start(std::uint32_t first, std::uint32_t last,
                                    std::size_t from) const {
  if (first >= last || from >= path_.size()) return npos;
  if (last - first <= scanned_range) {
    // Starts before `from` wrap around to above every start: the smallest distance is the
    // answer, in a loop the compiler turns into vector instructions.
    const auto base = static_cast<std::uint16_t>(from);
    std::uint16_t nearest = 0xFFFF;
    for (std::uint32_t i = first; i < last; ++i)
      nearest = std::min(nearest, static_cast<std::uint16_t>(suffixes_[i] - base));
    return nearest < path_.size() - from ? from + nearest : npos;
  }
  // Walk down toward `from` itself, remembering the last level where the ones side would have
  // held only larger starts; if `from` is not among the starts, the answer is the smallest
  // start on that side.
  std::uint32_t a = first, b = last, value = 0;
  int side_level = -1;
  std::uint32_t side_a = 0, side_b = 0, side_value = 0;
  int level = levels_ - 1;
  for (; level >= 0 && a < b; --level) {
    std::uint32_t ones_a = ones_before(level, a), ones_b = ones_before(level, b);
    std::uint32_t one_a = zeros_[level] + ones_a, one_b = zeros_[level] + ones_b;
    if ((from >> level) & 1) {
      a = one_a;
      b = one_b;
      value |= 1u << level;
    } else {
      if (one_a < one_b) {
        side_level = level;
        side_a = one_a;
        side_b = one_b;
        side_value = value | 1u << level;
      }
      a -= ones_a;
      b -= ones_b;
    }
  }
  if (level < 0 && a < b) return value;
  if (side_level < 0) return npos;
  a = side_a;
  b = side_b;
  value = side_value;
  for (level = side_level - 1; level >= 0; --level) {
    std::uint32_t ones_a = ones_before(level, a), ones_b = ones_before(level, b);
    if (a - ones_a < b - ones_b) {
      a -= ones_a;
      b -= ones_b;
    } else {
      a = zeros_[level] + ones_a;
      b = zeros_[level] + ones_b;
      value |= 1u << level;
    }
  }
  return value;
}

}  // namespace robots
