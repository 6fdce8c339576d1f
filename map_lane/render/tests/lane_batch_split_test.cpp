#include "map_lane/render/lane_batch_split.h"

#include <gtest/gtest.h>

#include <vector>

namespace lane {
namespace {

struct Expected {
  size_t first;
  size_t end;
  uint64_t vertices;
};

void ExpectBatches(const std::vector<LaneBatchRange>& got, const std::vector<Expected>& want, const char* name) {
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << name << " batch " << i;
    EXPECT_EQ(got[i].end, want[i].end) << name << " batch " << i;
    EXPECT_EQ(got[i].vertexCount, want[i].vertices) << name << " batch " << i;
    EXPECT_TRUE(got[i].vertexCount < kLaneBatchVertexLimit || got[i].end - got[i].first == 1)
        << name << ": a batch at the limit holds one element";
  }
}

TEST(LaneBatchSplit, BatchesStayBelowTheLimitAndLargeElementsStandAlone) {
  struct Case {
    const char* name;
    std::vector<uint32_t> counts;
    std::vector<Expected> batches;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one batch", {10, 20, 30}, {{0, 3, 60}}},
      // The element that brings the sum to exactly 65,535 starts the next.
      {"sum reaches the limit", {65000, 535, 7}, {{0, 1, 65000}, {1, 3, 542}}},
      {"just below", {65000, 534}, {{0, 2, 65534}}},
      // A 70,000-vertex element in the middle: a batch of its own, and the
      // followers start a new one.
      {"large in the middle", {100, 70000, 200, 300}, {{0, 1, 100}, {1, 2, 70000}, {2, 4, 500}}},
      {"exactly the limit alone", {65535, 1}, {{0, 1, 65535}, {1, 2, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> dropped;
    ExpectBatches(SplitIntoBatches(c.counts, true, &dropped), c.batches, c.name);
    EXPECT_TRUE(dropped.empty()) << c.name;
  }
}

// Without 32-bit indexes an element of 65,536 vertices or more is dropped;
// 65,535 still fits 16-bit indexes, and no neighbour is lost with it.
TEST(LaneBatchSplit, WithoutWideIndexesOversizedElementsAreDroppedAlone) {
  std::vector<size_t> dropped;
  const std::vector<LaneBatchRange> batches = SplitIntoBatches({100, 70000, 200, 65535, 65536, 5}, false, &dropped);
  ExpectBatches(batches, {{0, 1, 100}, {2, 3, 200}, {3, 4, 65535}, {5, 6, 5}}, "no wide indexes");
  EXPECT_EQ(dropped, (std::vector<size_t>{1, 4}));
}

TEST(LaneBatchSplit, IndexWidthsAndDrawKeys) {
  EXPECT_EQ(LaneIndexWidth(65535), kLaneIndexWidth16);
  EXPECT_EQ(LaneIndexWidth(65536), kLaneIndexWidth32);
  EXPECT_EQ(LaneIndexWidth(70000), kLaneIndexWidth32);

  const uint32_t words[5] = {0x71014, 0x1C, 0x2, 0x3, 0x4};
  const uint64_t plain = LaneDrawKey(words, 0);
  EXPECT_EQ(plain, (uint64_t{0x71014} << 32) | (uint64_t{0x2} << 24) | (uint64_t{0x4} << 16) | (uint64_t{0x1C} << 8) |
                       uint64_t{0x3});
  EXPECT_FALSE(IsSecondPassKey(plain));
  const uint64_t marked = LaneDrawKey(words, kLaneElementFlagSecondPass | 0x8);
  EXPECT_EQ(marked, plain + kLaneDrawKeySecondPass);
  EXPECT_TRUE(IsSecondPassKey(marked));
  EXPECT_EQ(LaneDrawKey(words, 0x8), plain) << "other flags do not change the key";
  // The element type reads back from either pass's key, whatever the
  // neighbouring words hold (a painted line of type 11 under 71017).
  EXPECT_EQ(LaneDrawKeyElementType(plain), 0x2u);
  EXPECT_EQ(LaneDrawKeyElementType(marked), 0x2u);
  const uint32_t line[5] = {71017, 0xFF, 11, 0xFF, 0xFF};
  EXPECT_EQ(LaneDrawKeyElementType(LaneDrawKey(line, kLaneElementFlagSecondPass)), 11u);
}

}  // namespace
}  // namespace lane
