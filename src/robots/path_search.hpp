// Where a piece of a robots.txt pattern first occurs in a path, at or after a position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace robots {

// One path, searched many times. Unindexed, each search scans the path. Indexed, a search scans
// only the next few dozen positions; beyond them it asks the path's suffixes, kept in sorted
// order: for a piece of up to eight bytes, runs of them sorted again by start position give the
// nearest start in one binary search; for a longer piece, the range of suffixes beginning with it
// is found first, and its nearest start comes from a wavelet matrix over the start positions. A
// search then costs a few dozen steps however far away its answer lies, or however often the
// piece almost occurs: a long path judged against thousands of rules stays cheap.
class PathSearch {
 public:
  // Positions are kept in 16 bits; a longer path is always scanned.
  static constexpr std::size_t longest_indexed = 65535;

  PathSearch(std::string_view path, bool indexed);

  std::string_view path() const { return path_; }
  bool indexed() const { return !suffixes_.empty(); }

  // The first position at or after `from` where the piece (not empty) begins, or npos.
  std::size_t find(std::string_view piece, std::size_t from) const;

 private:
  struct RankBlock {
    std::uint64_t bits;    // one bit per suffix of one level of the matrix
    std::uint32_t before;  // ones in the blocks before this one
  };

  std::size_t scan(std::string_view piece, std::size_t from, std::size_t length) const;
  // find for pieces of two to eight bytes.
  std::size_t nearest_short(std::string_view piece, std::size_t from) const;
  // The range of sorted suffixes that begin with the piece (of more than eight bytes).
  std::pair<std::uint32_t, std::uint32_t> suffixes_beginning(std::string_view piece) const;
  // The smallest start position at least `from` among the suffixes in [first, last).
  std::size_t first_start(std::uint32_t first, std::uint32_t last, std::size_t from) const;
  std::uint32_t ones_before(int level, std::uint32_t i) const;

  std::string_view path_;
  std::vector<std::uint16_t> suffixes_;  // start positions, in the suffixes' sorted order
  std::vector<std::uint64_t> heads_;     // the first eight bytes of each, big-endian, 0-padded
  // Set only when indexed: a path judged against a few rules must not pay for clearing them.
  std::array<std::uint32_t, 257> by_first_byte_;  // where the suffixes beginning with each start
  // For k from 2 to 8, n positions each: the suffixes in sorted order, but each run of them that
  // shares its first k bytes sorted by start position instead.
  std::vector<std::uint16_t> runs_by_start_;
  int levels_ = 0;  // bits of a position
  std::size_t blocks_per_level_ = 0;
  std::vector<RankBlock> matrix_;
  std::array<std::uint32_t, 16> zeros_;  // per level: how many suffixes go to the zero side
};

}  // namespace robots
