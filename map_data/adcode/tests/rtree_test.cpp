/*
 * Checks a two-dimensional R-tree of integer rectangles: which stored boxes a query meets, how a
 * full leaf splits, how a callback ends a search, and whether a tree of 3000 boxes agrees with a
 * plain scan. Boxes go in through Insert with a number as datum, and found gathers the numbers
 * that Search reports for a query.
 */
#include "map_data/adcode/rtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace adcode {
namespace {

using Tree = RTree<uint32_t, uint32_t, 2, float>;

struct Box {
  uint32_t min[2];
  uint32_t max[2];
};

// Sorted because the order of hits depends on the tree's shape. The callback returns true to keep
// the search going, and the returned count must match the calls made.
std::vector<uint32_t> found(const Tree& tree, const Box& query) {
  std::vector<uint32_t> out;
  const int32_t count = tree.Search(query.min, query.max, [&out](uint32_t datum) {
    out.push_back(datum);
    return true;
  });
  EXPECT_EQ(static_cast<int32_t>(out.size()), count);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(RTreeTest, OverlapIsInclusiveOnBothEnds) {
  Tree tree;
  const Box stored = {{10, 10}, {20, 20}};
  tree.Insert(stored.min, stored.max, 7);
  struct Case {
    Box query;
    bool hit;
  };
  // The stored box spans 10 to 20 on both axes. A query starting at x 21 or ending at y 9 misses
  // by one, while one that shares just the point (20, 10) hits.
  const Case cases[] = {
      {{{20, 5}, {25, 10}}, true},                                                               // corner to corner
      {{{0, 0}, {10, 10}}, true},                                                                // the other corner
      {{{15, 20}, {15, 30}}, true},                                                              // along the top edge
      {{{21, 10}, {30, 20}}, false}, {{{10, 0}, {20, 9}}, false}, {{{12, 12}, {12, 12}}, true},  // a cell inside
      {{{0, 0}, {100, 100}}, true},                                                              // a query around it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.min[0]);
    EXPECT_EQ(c.hit ? std::vector<uint32_t>{7} : std::vector<uint32_t>{}, found(tree, c.query));
  }
}

TEST(RTreeTest, NinthInsertSplitsTheRootIntoTwoLeavesOfAtLeastFour) {
  Tree tree;
  for (uint32_t i = 0; i < 8; ++i) {
    const Box b = {{i * 10, 0}, {i * 10 + 5, 5}};
    tree.Insert(b.min, b.max, i);
  }
  EXPECT_EQ(0, tree.Height());
  // Far from the others, which end at x 75, so a split by closeness alone would give 8 and 1; the
  // minimum fill has to prevent that.
  const Box ninth = {{200, 0}, {205, 5}};
  tree.Insert(ninth.min, ninth.max, 8);
  EXPECT_EQ(1, tree.Height());
  std::vector<int32_t> leaves;
  tree.LeafCounts(&leaves);
  ASSERT_EQ(2u, leaves.size());
  EXPECT_GE(leaves[0], Tree::kMinNodes);
  EXPECT_GE(leaves[1], Tree::kMinNodes);
  EXPECT_EQ(9, leaves[0] + leaves[1]);
  const Box all = {{0, 0}, {1000, 1000}};
  EXPECT_EQ(9u, found(tree, all).size());
}

TEST(RTreeTest, ACallbackThatStopsEndsTheSearch) {
  Tree tree;
  for (uint32_t i = 0; i < 30; ++i) {
    const Box b = {{0, 0}, {10 + i, 10 + i}};
    tree.Insert(b.min, b.max, i);
  }
  const Box cell = {{5, 5}, {5, 5}};
  int calls = 0;
  EXPECT_EQ(1, tree.Search(cell.min, cell.max, [&calls](uint32_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(1, calls);
  calls = 0;
  // The 16th call returns false and is still counted. A leaf holds at most eight, so the search
  // has crossed several leaves by then.
  EXPECT_EQ(16, tree.Search(cell.min, cell.max, [&calls](uint32_t) { return ++calls < 16; }));
}

// A deep tree answers every query exactly as a scan of all rectangles does.
TEST(RTreeTest, DeepTreeAgreesWithAScan) {
  std::mt19937 random(131);
  std::uniform_int_distribution<uint32_t> coord(0, 5000);
  std::uniform_int_distribution<uint32_t> extent(0, 120);
  std::vector<Box> boxes;
  Tree tree;
  for (uint32_t i = 0; i < 3000; ++i) {
    const uint32_t x = coord(random);
    const uint32_t y = coord(random);
    const Box b = {{x, y}, {x + extent(random), y + extent(random)}};
    boxes.push_back(b);
    tree.Insert(b.min, b.max, i);
  }
  // With eight entries a node, height 2 holds at most 8 * 8 * 8 = 512 boxes, so 3000 need height 3
  // or more.
  EXPECT_GE(tree.Height(), 3);
  std::vector<int32_t> leaves;
  tree.LeafCounts(&leaves);
  int32_t total = 0;
  for (int32_t count : leaves) {
    EXPECT_GE(count, Tree::kMinNodes);
    EXPECT_LE(count, Tree::kMaxNodes);
    total += count;
  }
  EXPECT_EQ(3000, total);
  for (int q = 0; q < 300; ++q) {
    const uint32_t x = coord(random);
    const uint32_t y = coord(random);
    const Box query = {{x, y}, {x + extent(random) / 4, y + extent(random) / 4}};
    std::vector<uint32_t> expected;
    // Going up by index keeps expected sorted, as found returns its list.
    for (uint32_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      if (b.min[0] <= query.max[0] && query.min[0] <= b.max[0] && b.min[1] <= query.max[1] &&
          query.min[1] <= b.max[1]) {
        expected.push_back(i);
      }
    }
    ASSERT_EQ(expected, found(tree, query)) << "query " << q;
  }
  tree.RemoveAll();
  EXPECT_EQ(0, tree.Height());
  // No box reaches past 5000 + 120, so this query would meet anything left behind.
  EXPECT_TRUE(found(tree, {{0, 0}, {6000, 6000}}).empty());
}

}  // namespace
}  // namespace adcode
