/*
 * Tests where the builder puts road name anchors along a polyline and which anchors each map level
 * lists. A fake subject supplies the label's length and visibility, and a fake map supplies the
 * level range, scale and pitch, so that expected positions can be worked out by hand. Most tests
 * build a whole anchor group and inspect its level lists, which hold indices into the group's
 * anchors; the last one calls the even placement step on its own.
 */
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "labels/line/road_label_anchor_builder.h"

namespace {

using vitrel::Vector3f;

// The cosine of 60 degrees is one half, so the first spacing is twice the label length.
constexpr float kPitch = 60.0f;
constexpr float kGlyphPixels = 64.0f;  // four glyphs of 16 px

// A label of fixed pixel width whose world length grows with the map scale. The default
// hiddenLevel of -1 matches no level used here, so the name shows at every level unless a test
// sets it.
class FakeSubject : public veld::RoadAnchorSubject {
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

class FakeMap : public veld::RoadAnchorMapValues {
 public:
  void LevelRange(int32_t, int32_t, int32_t& minLevel, int32_t& maxLevel) override {
    minLevel = lo;
    maxLevel = hi;
  }
  // One unit per pixel at level 20, doubling with each level below: 16 at level 16 and 256 at
  // level 12.
  float PixelToWorldAtLevel(int32_t level) override { return ldexpf(1.0f, 20 - level); }
  float PitchAtLevel(int32_t) override { return pitch; }

  float pitch = kPitch;
  int32_t lo = 14;
  int32_t hi = 18;
};

// Points are stored as flat x, y pairs and z is dropped. They are relative to the origin, which is
// kept apart in double precision.
veld::RoadLabelPolyline Line(const std::vector<Vector3f>& points, double originX = 0.0, double originY = 0.0,
                             uint8_t lineByte = 0) {
  veld::RoadLabelPolyline line;
  line.kind = veld::kRoadPolylineKind2D;
  for (const Vector3f& p : points) {
    line.points.push_back(p.x);
    line.points.push_back(p.y);
  }
  line.originX = originX;
  line.originY = originY;
  line.lineByte = lineByte;
  return line;
}

// The spacing these tests expect from the builder: label length divided by the cosine of the
// pitch. At level 16 that is 64 x 16 = 1024, divided by 0.5, so 2048 units.
float FirstSpacing(int32_t level) {
  return kGlyphPixels * ldexpf(1.0f, 20 - level) / cosf(kPitch * veld::kRoadAnchorDegToRad);
}

TEST(RoadLabelAnchorBuilderTest, RoadOneSpacingLongGetsOneMiddleAnchorAndTheMainLast) {
  const float spacing = FirstSpacing(16);
  // Straight, three points so that the anchors are scored from turn angles.
  veld::RoadLabelAnchorBuilder builder(
      Line({Vector3f(0, 0, 0), Vector3f(spacing / 4, 0, 0), Vector3f(spacing, 0, 0)}, 10.0, 20.0, 7));
  FakeSubject subject;
  FakeMap map;
  map.lo = map.hi = 16;
  veld::RoadLabelAnchorGroupPtr group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, false);
  ASSERT_NE(nullptr, group);
  const std::vector<int32_t>* list = group->LevelList(16);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2u, list->size());
  // Both entries, the even anchor and the main one, sit at the middle. With a spacing of 2048 the
  // points lie at 0, 512 and 2048, so the middle at 1024 falls between the second and third point,
  // which is segment 1. The road does not turn, hence the score of 100.
  for (int32_t index : *list) {
    const veld::RoadLabelAnchor* anchor = group->AnchorAt(index);
    ASSERT_NE(nullptr, anchor);
    EXPECT_NEAR(spacing / 2, anchor->point.x, 1.0f);
    EXPECT_EQ(1, anchor->segment);
    EXPECT_EQ(7, anchor->lineByte);
    EXPECT_EQ(100, anchor->score);
  }
  // The main anchor is the group's last anchor and the list's last entry.
  EXPECT_EQ(group->AnchorCount() - 1, list->back());
  EXPECT_DOUBLE_EQ(10.0, group->polyline.originX);
  EXPECT_EQ(3, group->polyline.PointCount());
  // Bounds include the origin, unlike the anchor points above: x runs from 10 to 10 + 2048.
  EXPECT_DOUBLE_EQ(10.0, group->bounds.minX);
  EXPECT_DOUBLE_EQ(10.0 + spacing, group->bounds.maxX);
}

TEST(RoadLabelAnchorBuilderTest, RoadShorterThanItsNameGetsAMiddleAnchorOnlyAtLevel12) {
  // The name is 64 x 2^8 = 16384 units long at level 12, 8192 at level 13.
  struct Case {
    int32_t level;
    bool anchored;
  };
  // The road is 8000 units long, shorter than the name at both levels, so the different outcomes
  // come from the level and not from the road happening to fit.
  for (const Case& c : {Case{12, true}, Case{13, false}}) {
    veld::RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(8000, 0, 0)}));
    FakeSubject subject;
    FakeMap map;
    map.lo = map.hi = c.level;
    veld::RoadLabelAnchorGroupPtr group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, false);
    ASSERT_EQ(c.anchored, group != nullptr) << c.level;
    // No anchor means no group at all, so callers have to test for null before they ask for a
    // level list.
    if (!group) continue;
    const std::vector<int32_t>* list = group->LevelList(c.level);
    ASSERT_NE(nullptr, list);
    ASSERT_FALSE(list->empty());
    EXPECT_NEAR(4000.0f, group->AnchorAt(list->front())->point.x, 1.0f);
  }
}

TEST(RoadLabelAnchorBuilderTest, LowerLevelsOnlyThinAndKeepTheMainAnchorLast) {
  // A long road with a gentle zigzag.
  std::vector<Vector3f> points;
  // 41 points, 5000 units apart in x, make a road of about 200,000 units. The first spacing at
  // level 18 is only 512, which leaves plenty of anchors to thin out on the way down to level 14.
  for (int32_t i = 0; i <= 40; ++i) points.push_back(Vector3f(5000.0f * i, (i % 2) * 300.0f, 0.0f));
  for (bool single : {false, true}) {
    veld::RoadLabelAnchorBuilder builder(Line(points));
    FakeSubject subject;
    subject.hiddenLevel = 16;  // a level at which the name does not show
    FakeMap map;
    veld::RoadLabelAnchorGroupPtr group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, single);
    ASSERT_NE(nullptr, group);
    const std::vector<int32_t>* top = group->LevelList(map.hi);
    ASSERT_NE(nullptr, top);
    if (!single) {
      EXPECT_GT(top->size(), 10u);
    }
    if (single) {
      EXPECT_EQ(1u, top->size());
    }
    // With single set there is no separate main anchor to check, and -1 is not used as an index.
    const int32_t main = single ? -1 : group->AnchorCount() - 1;
    // The list of the nearest shown level above. It does not advance at the hidden level 16, so
    // level 15 is compared with level 17.
    const std::vector<int32_t>* above = top;
    for (int32_t level = map.hi - 1; level >= map.lo; --level) {
      if (level == subject.hiddenLevel) continue;
      const std::vector<int32_t>* list = group->LevelList(level);
      ASSERT_NE(nullptr, list) << level;
      ASSERT_FALSE(list->empty());
      EXPECT_LE(list->size(), above->size()) << level;
      for (int32_t index : *list) {
        // A lower level may only reuse indices from the level above. A name that is shown when
        // zoomed out thus keeps its place when zooming in.
        EXPECT_TRUE(std::find(above->begin(), above->end(), index) != above->end()) << level << " " << index;
      }
      above = list;
    }
    // Every anchor records the lowest level that lists it.
    for (int32_t index = 0; index < group->AnchorCount(); ++index) {
      // Stays -1 for an anchor that no level lists, so such an anchor is expected to carry level
      // -1.
      int32_t lowest = -1;
      for (const auto& entry : group->levels) {
        const bool listed = std::find(entry.second.begin(), entry.second.end(), index) != entry.second.end();
        if (listed && (lowest < 0 || entry.first < lowest)) lowest = entry.first;
      }
      EXPECT_EQ(lowest, group->AnchorAt(index)->level) << index;
    }
    if (!single) {
      for (const auto& entry : group->levels) EXPECT_EQ(main, entry.second.back()) << entry.first;
      EXPECT_EQ(map.lo, group->AnchorAt(main)->level);
    }
  }
}

TEST(RoadLabelAnchorBuilderTest, PitchOfNinetyDegreesOrMoreSpacesAsIfFlat) {
  // cos(90 degrees) is (almost) 0 and cos(120) negative: the first spacing
  // would be infinite or negative. Such pitches space by the label length.
  const float length = kGlyphPixels * ldexpf(1.0f, 20 - 16);
  for (float pitch : {90.0f, 120.0f}) {
    // The half spacing left over keeps the count away from a rounding edge: 10.5 label lengths
    // hold ten whole spacings, with no doubt about an eleventh.
    veld::RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(10.5f * length, 0, 0)}));
    FakeSubject subject;
    FakeMap map;
    map.lo = map.hi = 16;
    map.pitch = pitch;
    veld::RoadLabelAnchorGroupPtr group = builder.BuildRoadNameAnchors(subject, map, 1, 2, false, false);
    ASSERT_NE(nullptr, group) << pitch;
    // Ten even anchors and the main one.
    EXPECT_EQ(11u, group->LevelList(16)->size()) << pitch;
  }
}

TEST(RoadLabelAnchorBuilderTest, PointLabelsOnShortLinesGetAMiddleAnchorAtLowLevelsOrDenseTypes) {
  // A line 4 label sizes long with a spacing longer than the line.
  struct Case {
    int32_t level;
    uint32_t type;
    bool placed;
  };
  // Level 9 places the anchor for an ordinary type and level 10 does not, so the limit lies
  // between them. The third case repeats level 10 with the dense type, which is placed all the
  // same.
  const Case cases[] = {{9, 0x10001, true}, {10, 0x10001, false}, {10, veld::kRoadAnchorDensePointType, true}};
  for (const Case& c : cases) {
    veld::RoadLabelAnchorBuilder builder(Line({Vector3f(0, 0, 0), Vector3f(400, 0, 0)}));
    FakeSubject subject;
    subject.kind = veld::kRoadAnchorPointKind;
    subject.type = c.type;
    // Calls the placement step directly with a spacing of 1000 and label sizes of 100 on a line of
    // 400, so no map values or level lists take part. The result is read from the builder's own
    // group.
    EXPECT_EQ(c.placed, builder.PlaceEvenAnchors(1000.0f, 100.0f, 100.0f, c.level, false, subject)) << c.level;
    EXPECT_EQ(c.placed, builder.Group() != nullptr && builder.Group()->AnchorCount() == 1);
  }
}

}  // namespace
