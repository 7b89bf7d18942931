/*
 * Checks that a search for a piece of a path gives the right position both with an index and by
 * scanning. A fixed table runs through both modes, an overlong path shows the fall back to
 * scanning, and random paths compare the indexed mode with string_view's own find.
 */
#include "robots/path_search.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace {

using robots::PathSearch;
constexpr std::size_t npos = std::string_view::npos;

struct Case {
  std::string path;
  std::string piece;
  std::size_t from;
  std::size_t found;
};

TEST(PathSearch, Cases) {
  // The first "xyz" lies at 1 + 100 = 101 and the second at 101 + 3 + 100 = 204, so a start at 102
  // has to pass over the first.
  const std::string far = "/" + std::string(100, 'a') + "xyz" + std::string(100, 'a') + "xyz";
  // A start past the end gives npos, while an empty piece is found at the end itself. Strings with
  // zero bytes carry their length, since a literal alone would stop at the first.
  const Case cases[] = {
      {"/a/b/c", "b", 0, 3},
      {"/a/b/c", "b", 4, npos},
      {"/a/b/c", "/c", 0, 4},
      {"/a.php.php", ".php", 2, 2},
      {"/a.php.php", ".php", 3, 6},
      {"/abc", "abc", 1, 1},
      {"/abc", "abc", 2, npos},
      {"/abc", "abcd", 0, npos},
      {"/abc", "c", 4, npos},
      {"/abc", "bc", 4, npos},
      {"/abc", "bc", 5, npos},
      {"/abc", "", 4, 4},
      {far, "xyz", 0, 101},
      {far, "xyz", 102, 204},
      {far, "xyz", 205, npos},
      {far, "axyza", 0, 100},
      {far, "aaaaaaaaaaxyz", 50, 91},
      {far, "aaaaaaaaaaxyzb", 0, npos},
      {std::string("/a\0b\0", 5), std::string("\0", 1), 2, 2},
      {std::string("/a\0b\0", 5), std::string("b\0", 2), 0, 3},
      {std::string("/a\0b\0", 5), std::string("b\0\0", 3), 0, npos},
      {"/" + std::string(40, 'a') + "bbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbb", 2, 41},
      {"/" + std::string(40, 'a') + "bbbbbbbbbbbbbbbbbb", "bbbbbbbbbbbbbbbbbbb", 2, npos},
  };
  for (bool indexed : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (indexed ? "indexed " : "scanned ") << c.path.size() << " "
                                      << c.piece << " from " << c.from);
      PathSearch search(c.path, indexed);
      EXPECT_EQ(search.indexed(), indexed);
      EXPECT_EQ(search.find(c.piece, c.from), c.found);
    }
  }
}

TEST(PathSearch, LongPathsAreScanned) {
  // This is two characters over the limit, so the index asked for is not built and the search must
  // work without it.
  std::string path = "/" + std::string(PathSearch::longest_indexed, 'a') + "b";
  PathSearch search(path, true);
  EXPECT_FALSE(search.indexed());
  EXPECT_EQ(search.find("ab", 0), path.size() - 2);
  EXPECT_FALSE(PathSearch("", true).indexed());
}

// Against the library's search on texts of few letters, where pieces almost occur everywhere
// and the index's ranges are widest.
TEST(PathSearch, AgreesWithAPlainSearch) {
  std::mt19937 random(11);
  // A fixed seed and a plain remainder repeat the same sequence, so a failure can be reproduced.
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 400; ++round) {
    std::size_t letters = 1 + below(4);
    auto letter = [&] { return below(60) == 0 ? '\0' : static_cast<char>('a' + below(letters)); };
    std::string path(1 + below(round < 200 ? 50 : 3000), ' ');
    for (char& c : path)
      c = letter();
    PathSearch indexed(path, true);
    // Paths here reach 3000 characters, so this fails if longest_indexed drops below that. They
    // start at 1 because an empty path gets no index.
    ASSERT_TRUE(indexed.indexed());
    for (int q = 0; q < 300; ++q) {
      std::string piece;
      if (below(2) == 0) {
        std::size_t at = below(path.size());
        // The start is below the size, so at least one character remains and the remainder is
        // never taken by 0.
        piece = path.substr(at, 1 + below(std::min<std::size_t>(20, path.size() - at)));
        if (below(3) == 0) piece.back() = letter();
      } else {
        piece.resize(1 + below(12));
        for (char& c : piece)
          c = letter();
      }
      // This reaches one past the end, where find gives npos.
      std::size_t from = below(path.size() + 2);
      std::size_t expected = std::string_view(path).find(piece, from);
      ASSERT_EQ(indexed.find(piece, from), expected) << path << " / " << piece << " / " << from;
    }
  }
}

}  // namespace
