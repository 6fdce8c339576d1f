// Raised bands along road-area runs and sub-key-174 lane lines, their gaps
// and the end index that welds band ends.
#include "map_lane/render/lines/lane_raised_band_creator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "map_lane/render/lines/tests/lane_line_fixture.h"

namespace lane {
namespace builder_test {
namespace {

using veld::lnds::LaneLookupEntry;
using veld::lnds::LaneLookupItem;

TEST(LaneRaisedBandGaps, GapsAreTheStretchesNoRangeCovers) {
  using Ranges = std::vector<std::pair<float, float>>;
  struct Case {
    Ranges covered;
    Ranges gaps;
  };
  const Case cases[] = {
      {{{0.6f, 1.0f}, {0.2f, 0.4f}}, {{0.0f, 0.2f}, {0.4f, 0.6f}}},
      {{{0.0f, 1.0f}}, {}},
      {{}, {{0.0f, 1.0f}}},
      // A range inside an earlier one opens no gap.
      {{{0.0f, 0.8f}, {0.2f, 0.4f}}, {{0.8f, 1.0f}}},
      // Gaps of 1e-5 and below are closed.
      {{{0.0f, 0.5f}, {0.500001f, 1.0f}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(LaneBandGaps(c.covered), c.gaps);
}

TEST(LaneBandEndIndexTest, NearestPointsAndTheRebuildOfThe400thInsertion) {
  LaneBandEndIndex index;
  EXPECT_FLOAT_EQ(index.Nearest({5.0f, 5.0f, 5.0f}).x, 0.0f);
  // Points on a spiral; the index answers as a linear scan does, before
  // and after its rebuild.
  std::vector<LaneVec3f> points;
  for (int i = 0; i < 450; ++i) {
    const float a = 0.1f * static_cast<float>(i);
    points.push_back(LaneVec3f{a * cosf(a), a * sinf(a), static_cast<float>(i % 7)});
    index.Insert(points.back());
    if (i == 398) {
      EXPECT_EQ(index.Rebuilds(), 0u);
    }
    if (i == 399) {
      EXPECT_EQ(index.Rebuilds(), 1u);
      EXPECT_EQ(index.InsertsSinceBuild(), 0u);
    }
  }
  EXPECT_EQ(index.Size(), 450u);
  for (int q = 0; q < 60; ++q) {
    const LaneVec3f query{static_cast<float>(q) * 0.7f - 20.0f, static_cast<float>(q % 9) * 3.0f - 12.0f, 2.5f};
    double best = 1e30;
    LaneVec3f expected{};
    for (const LaneVec3f& p : points) {
      const double d =
          (p.x - query.x) * (p.x - query.x) + (p.y - query.y) * (p.y - query.y) + (p.z - query.z) * (p.z - query.z);
      if (d < best) {
        best = d;
        expected = p;
      }
    }
    const LaneVec3f found = index.Nearest(query);
    EXPECT_FLOAT_EQ(found.x, expected.x) << q;
    EXPECT_FLOAT_EQ(found.y, expected.y) << q;
  }
}

class LaneRaisedBandCreatorTest : public AreaFixture {
 protected:
  // Area `id` with one look-up item over points 0 .. 1 of code `code`.
  void AddAreaBand(uint64_t id, std::vector<LaneVec3d> points, uint8_t code = 0) {
    store_->Add(id, 71014, 93, 0, std::move(points));
    LaneLookupItem& item = items_.emplace_back();
    item = LaneLookupItem{0, 1, 0, code, 77};
    store_->tile.lookupEntries.push_back(LaneLookupEntry{id, 1, &item});
  }
  void Build(uint32_t mode, bool modeSwitch) {
    Run(
        [&](LRHDCreator& b) {
          LRHDRaisedBandCreator creator(b);
          EXPECT_TRUE(creator.Create(&store_->tile, modeSwitch));
          EXPECT_FALSE(creator.Create(nullptr, modeSwitch));
        },
        kLaneGridTypeMain, mode);
  }
  static float LowestZ(const BuiltElement& e) {
    float z = 1e9f;
    for (const LaneFloat3& p : e.appended.positions) z = std::min(z, p.z);
    return z;
  }
  std::unique_ptr<AreaStore> store_ = std::make_unique<AreaStore>();
  std::deque<LaneLookupItem> items_;
};

TEST_F(LaneRaisedBandCreatorTest, BandEndsCloseToAnEarlierEndAtAnotherHeightAreWelded) {
  struct Case {
    double secondHeight;
    // The second band's start.
    float firstX, firstZ;
  };
  // 0.05 away (in 3-d) at another height: welded onto the first band's end
  // (10, 0, 0.75); at the same height, or further away, left as it is.
  const Case cases[] = {{0.04, 10.0f, 0.9f}, {0.0, 10.03f, 0.9f}, {0.2, 10.03f, 1.1f}};
  for (const Case& c : cases) {
    store_ = std::make_unique<AreaStore>();
    items_.clear();
    AddAreaBand(1, {{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {10.0, 5.0, 0.0}});
    AddAreaBand(
        2,
        {{10.03, c.secondHeight == 0.0 ? 0.04 : 0.0, c.secondHeight}, {20.0, 0.0, c.secondHeight}, {20.0, 5.0, 0.0}});
    Build(kLaneRenderModeFull, true);
    const std::vector<BuiltElement> bands = OfType(kLaneRaisedBandType);
    ASSERT_EQ(bands.size(), 2u) << c.secondHeight;
    EXPECT_EQ(bands[0].mainKey, kLaneRaisedBandMainKey);
    EXPECT_EQ(bands[0].subKey, kLaneRaisedBandSubKey);
    // Raised by 0.75 and the profile's 0.15.
    EXPECT_NEAR(LowestZ(bands[0]), 0.9f, 1e-4f);
    // The second band starts where the first ended when it was welded.
    EXPECT_NEAR(bands[1].appended.positions[0].z, c.firstZ, 1e-4f) << c.secondHeight;
    EXPECT_NEAR((bands[1].appended.positions[0].x + bands[1].appended.positions[1].x) / 2.0f, c.firstX, 2e-3f)
        << c.secondHeight;
  }
}

TEST_F(LaneRaisedBandCreatorTest, SkippedItemCodesAndExcludedAreasByMode) {
  struct Case {
    uint32_t mode;
    uint32_t type;
    size_t bands;
  };
  const Case cases[] = {{kLaneRenderModeLowLevel, kLaneRaisedBandTypeLowLevel, 1}, {kLaneRenderModeFull, 0, 0}};
  for (const Case& c : cases) {
    store_ = std::make_unique<AreaStore>();
    items_.clear();
    AddAreaBand(1, {{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {10.0, 5.0, 0.0}}, kLaneRaisedBandSkippedItemCode);
    Build(c.mode, c.mode != kLaneRenderModeLowLevel);
    size_t made = 0;
    for (const BuiltElement& e : elements) made += e.mainKey == kLaneRaisedBandMainKey ? 1 : 0;
    EXPECT_EQ(made, c.bands) << c.mode;
    if (c.bands != 0) {
      EXPECT_EQ(OfType(c.type).size(), c.bands);
      EXPECT_EQ(OfType(c.type)[0].record.drawKind, 8u);
    }
  }
  // An excluded area draws no band.
  store_ = std::make_unique<AreaStore>();
  items_.clear();
  AddAreaBand(1, {{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {10.0, 5.0, 0.0}});
  Run([&](LRHDCreator& b) {
    b.Tables().excludedAreas.insert(1);
    LRHDRaisedBandCreator creator(b);
    creator.Create(&store_->tile, true);
  });
  EXPECT_TRUE(OfType(kLaneRaisedBandType).empty());
}

TEST_F(LaneRaisedBandCreatorTest, LaneLineBandsShowOnlyWhereTheirElementsReach) {
  LineTile lines;
  SegmentSpec a;
  a.codes = {174};
  a.span = Fractions(0.2f, 0.4f);
  SegmentSpec b = a;
  b.span = Fractions(0.6f, 1.0f);
  SegmentSpec plain;
  plain.codes = {3};
  lines.AddGroup(9300, 71012, 1, {{plain}, {a, b}});
  Run([&](LRHDCreator& builder) {
    LRHDRaisedBandCreator creator(builder);
    EXPECT_TRUE(creator.Create(&lines.tile, true));
  });
  const std::vector<BuiltElement> bands = OfType(kLaneRaisedBandType);
  ASSERT_EQ(bands.size(), 2u);
  // Line 1 of 2 is on the right; raised 0.85 by default.
  EXPECT_NEAR(LowestZ(bands[0]), 0.85f + 0.15f, 1e-4f);
  auto yRange = [](const BuiltElement& e) {
    float lo = 1e9f;
    float hi = -1e9f;
    for (const LaneFloat3& p : e.appended.positions) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
    return std::make_pair(lo, hi);
  };
  // The line is 20 long: shown over 4-8 and 12-20.
  EXPECT_NEAR(yRange(bands[0]).first, 4.0f, 1e-3f);
  EXPECT_NEAR(yRange(bands[0]).second, 8.0f, 1e-3f);
  EXPECT_NEAR(yRange(bands[1]).first, 12.0f, 1e-3f);
  EXPECT_NEAR(yRange(bands[1]).second, 20.0f, 1e-3f);
}

}  // namespace
}  // namespace builder_test
}  // namespace lane
