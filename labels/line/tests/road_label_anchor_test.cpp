#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "labels/line/road_label_anchor_builder.h"
#include "labels/line/road_label_anchor_set.h"

namespace {

using vitrel::Vector3f;

constexpr float kPitch = 60.0f;
constexpr float kGlyphPixels = 64.0f;  // four glyphs of 16 px

class FakeSubject : public RoadAnchorSubject {
 public:
  int32_t Kind() const override { return kind; }
  uint32_t LabelType() const override { return type; }
  bool IsMountain() const override { return false; }
  int32_t GlyphCount() const override { return 4; }
  bool IsShownAtLevel(int32_t level, int32_t, bool, bool) override { return level != hiddenLevel; }
  float LabelLengthAt(float pixelToWorld) override { return kGlyphPixels * pixelToWorld; }

  int32_t kind = 1;
  uint32_t type = 0x20001;
  int32_t hiddenLevel = -1;
};

class FakeMap : public RoadAnchorMapValues {
 public:
  void LevelRange(int32_t, int32_t, int32_t& minLevel, int32_t& maxLevel) override {
    minLevel = lo;
    maxLevel = hi;
  }
  float PixelToWorldAtLevel(int32_t level) override { return ldexpf(1.0f, 20 - level); }
  float PitchAtLevel(int32_t) override { return kPitch; }

  int32_t lo = 14;
  int32_t hi = 18;
};

RoadLabelPolyline Line(const std::vector<Vector3f>& points) {
  std::vector<float> coords;
  for (const Vector3f& p : points) {
    coords.push_back(p.x);
    coords.push_back(p.y);
  }
  RoadLabelPolyline line;
  line.Assign(kRoadPolylineKind2D, coords.data(), static_cast<uint32_t>(points.size()));
  return line;
}

float FirstSpacing(int32_t level) {
  return kGlyphPixels * ldexpf(1.0f, 20 - level) / cosf(kPitch * kRoadAnchorDegToRad);
}

TEST(RoadLabelAnchorBuilderTest, RoadOneSpacingLongGetsOneMiddleAnchorAndTheMainLast) {
  const float spacing = FirstSpacing(16);
  // Straight, three points so that the anchors are scored from turn angles.
  RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(spacing / 4, 0, 0), Vector3f(spacing, 0, 0)}),
                                 10.0, 20.0, 7);
  FakeSubject subject;
  FakeMap map;
  map.lo = map.hi = 16;
  std::unique_ptr<RoadLabelAnchorGroup> group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, false);
  ASSERT_NE(nullptr, group);
  const std::vector<int32_t>* list = group->FindLevelList(16);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2u, list->size());
  for (int32_t index : *list) {
    const RoadLabelAnchor* anchor = group->AnchorAt(index);
    ASSERT_NE(nullptr, anchor);
    EXPECT_NEAR(spacing / 2, anchor->point.x, 1.0f);
    EXPECT_EQ(1, anchor->segmentIndex);
    EXPECT_EQ(7, anchor->lineByte);
    EXPECT_EQ(100, anchor->score);
  }
  // The main anchor is the group's last anchor and the list's last entry.
  EXPECT_EQ(group->AnchorCount() - 1, list->back());
  EXPECT_DOUBLE_EQ(10.0, group->OriginX());
  EXPECT_EQ(3, group->Polyline().Count());
}

TEST(RoadLabelAnchorBuilderTest, RoadShorterThanItsNameGetsAMiddleAnchorOnlyAtLevel12) {
  // The name is 64 x 2^8 = 16384 units long at level 12, 8192 at level 13.
  struct Case {
    int32_t level;
    bool anchored;
  };
  for (const Case& c : {Case{12, true}, Case{13, false}}) {
    RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(8000, 0, 0)}), 0.0, 0.0, 0);
    FakeSubject subject;
    FakeMap map;
    map.lo = map.hi = c.level;
    std::unique_ptr<RoadLabelAnchorGroup> group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, false);
    ASSERT_EQ(c.anchored, group != nullptr) << c.level;
    if (!group) continue;
    const std::vector<int32_t>* list = group->FindLevelList(c.level);
    ASSERT_NE(nullptr, list);
    ASSERT_FALSE(list->empty());
    EXPECT_NEAR(4000.0f, group->AnchorAt(list->front())->point.x, 1.0f);
  }
}

TEST(RoadLabelAnchorBuilderTest, LowerLevelsOnlyThinAndKeepTheMainAnchorLast) {
  // A long road with a gentle zigzag.
  std::vector<Vector3f> points;
  for (int32_t i = 0; i <= 40; ++i) points.push_back(Vector3f(5000.0f * i, (i % 2) * 300.0f, 0.0f));
  for (bool single : {false, true}) {
    RoadLabelAnchorBuilder builder(Line(points), 0.0, 0.0, 0);
    FakeSubject subject;
    subject.hiddenLevel = 16;  // a level at which the name does not show
    FakeMap map;
    std::unique_ptr<RoadLabelAnchorGroup> group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, single);
    ASSERT_NE(nullptr, group);
    const std::vector<int32_t>* top = group->FindLevelList(map.hi);
    ASSERT_NE(nullptr, top);
    if (!single) EXPECT_GT(top->size(), 10u);
    if (single) EXPECT_EQ(1u, top->size());
    const int32_t main = single ? -1 : group->AnchorCount() - 1;
    const std::vector<int32_t>* above = top;
    for (int32_t level = map.hi - 1; level >= map.lo; --level) {
      if (level == subject.hiddenLevel) continue;
      const std::vector<int32_t>* list = group->FindLevelList(level);
      ASSERT_NE(nullptr, list) << level;
      ASSERT_FALSE(list->empty());
      EXPECT_LE(list->size(), above->size()) << level;
      for (int32_t index : *list) {
        EXPECT_TRUE(std::find(above->begin(), above->end(), index) != above->end()) << level << " " << index;
      }
      above = list;
    }
    // Every anchor records the lowest level that lists it.
    for (int32_t index = 0; index < group->AnchorCount(); ++index) {
      int32_t lowest = -1;
      for (const auto& entry : group->Levels()) {
        const bool listed = std::find(entry.second.begin(), entry.second.end(), index) != entry.second.end();
        if (listed && (lowest < 0 || entry.first < lowest)) lowest = entry.first;
      }
      EXPECT_EQ(lowest, group->AnchorAt(index)->level) << index;
    }
    if (!single) {
      for (const auto& entry : group->Levels()) EXPECT_EQ(main, entry.second.back()) << entry.first;
      EXPECT_EQ(map.lo, group->AnchorAt(main)->level);
    }
  }
}

TEST(RoadLabelAnchorBuilderTest, PointLabelsOnShortLinesGetAMiddleAnchorAtLowLevelsOrDenseTypes) {
  // A line 4 label sizes long with a spacing longer than the line.
  struct Case {
    int32_t level;
    uint32_t type;
    bool placed;
  };
  const Case cases[] = {{9, 0x10001, true}, {10, 0x10001, false}, {10, kRoadAnchorDensePointType, true}};
  for (const Case& c : cases) {
    RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(400, 0, 0)}), 0.0, 0.0, 0);
    FakeSubject subject;
    subject.kind = kRoadAnchorPointKind;
    subject.type = c.type;
    EXPECT_EQ(c.placed, builder.PlaceEvenAnchors(1000.0f, 100.0f, 100.0f, c.level, false, subject)) << c.level;
    EXPECT_EQ(c.placed, builder.Group() != nullptr && builder.Group()->AnchorCount() == 1);
  }
}

TEST(RoadLabelAnchorSetTest, GlobalIndexesMapToGroupsThroughTheirBases) {
  vitrel::SmartPtr<RoadLabelAnchorSet> set = vitrel::MakeSmart<RoadLabelAnchorSet>();
  const int32_t counts[] = {3, 0, 2};
  for (int32_t g = 0; g < 3; ++g) {
    auto group = std::make_unique<RoadLabelAnchorGroup>();
    const float coords[] = {0.0f, 0.0f, 10.0f * (g + 1), 5.0f};
    group->Polyline().Assign(kRoadPolylineKind2D, coords, 2);
    group->SetOrigin(100.0 * g, 0.0);
    group->ComputeBounds();
    for (int32_t i = 0; i < counts[g]; ++i) {
      RoadLabelAnchor anchor;
      anchor.percent = static_cast<uint8_t>(10 * g + i);
      group->AddAnchor(anchor);
    }
    ASSERT_TRUE(set->AddGroup(std::move(group), 1000u + g));
  }
  struct Case {
    int32_t global;
    bool found;
    int32_t group;
    int32_t local;
  };
  const Case cases[] = {{0, true, 0, 0}, {2, true, 0, 2}, {3, true, 2, 0}, {4, true, 2, 1},
                        {5, false, 0, 0}, {-1, false, 0, 0}};
  for (int32_t pass = 0; pass < 2; ++pass) {  // the second pass reads the cache
    for (const Case& c : cases) {
      int32_t g = -7, local = -7;
      ASSERT_EQ(c.found, set->Locate(c.global, g, local)) << c.global;
      if (!c.found) {
        EXPECT_EQ(nullptr, set->AnchorByGlobalIndex(c.global));
        continue;
      }
      EXPECT_EQ(c.group, g);
      EXPECT_EQ(c.local, local);
      EXPECT_EQ(10 * c.group + c.local, set->AnchorByGlobalIndex(c.global)->percent);
    }
  }
  EXPECT_EQ(3, set->GroupBase(1));
  EXPECT_EQ(3, set->GroupBase(2));
  EXPECT_EQ(-1, set->GroupBase(3));
  EXPECT_EQ(set->GroupAt(2), set->GroupByKey(1002u));
  EXPECT_EQ(nullptr, set->GroupByKey(7u));
  double bounds[4];
  ASSERT_TRUE(set->GetBounds(bounds));
  EXPECT_DOUBLE_EQ(0.0, bounds[0]);
  EXPECT_DOUBLE_EQ(230.0, bounds[2]);
  EXPECT_DOUBLE_EQ(5.0, bounds[3]);
  int32_t p[3];
  EXPECT_FALSE(set->GroupAt(0)->Polyline().ReadPoint(2, p));
  ASSERT_TRUE(set->GroupAt(0)->Polyline().ReadPoint(1, p));
  EXPECT_EQ(10, p[0]);
  EXPECT_EQ(0, p[2]);
}

}  // namespace
