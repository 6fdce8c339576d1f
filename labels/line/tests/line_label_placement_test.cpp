#include "labels/line/line_label_placement.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <vector>

#include "labels/line/tests/line_label_test_camera.h"
#include "qtk/tests/host_log_capture.h"

namespace {

using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;
using vitrel::Vector3d;
using vitrel::Vector3f;

constexpr float kFont = 16.0f;

LineLabelTraits Traits() {
  LineLabelTraits t;
  t.originX = kTargetX;
  t.originY = kTargetY;
  t.fontSize = kFont;
  return t;
}

// A layout of `n` glyphs of font size cells with their offsets computed.
LineLabelLayout Layout(const LineLabelTraits& traits, int32_t n, float pixelToWorld) {
  LineLabelLayout layout;
  layout.Allocate(n);
  for (LineGlyphInfo& g : layout.glyphs) {
    g.character = 'a';
    g.width = kFont;
    g.height = kFont;
  }
  EXPECT_TRUE(LabelCalculatorNew::ComputeGlyphOffsets(traits, layout, pixelToWorld, 0.0f));
  return layout;
}

std::unique_ptr<RoadLabelAnchorGroup> Group(const std::vector<Vector3f>& points) {
  std::vector<float> coords;
  for (const Vector3f& p : points) {
    coords.push_back(p.x);
    coords.push_back(p.y);
  }
  auto group = std::make_unique<RoadLabelAnchorGroup>();
  group->Polyline().Assign(kRoadPolylineKind2D, coords.data(), static_cast<uint32_t>(points.size()));
  group->SetOrigin(kTargetX, kTargetY);
  return group;
}

RoadLabelAnchor AnchorOn(const std::vector<Vector3f>& points, int32_t segment, float fraction) {
  RoadLabelAnchor anchor;
  anchor.segmentIndex = segment;
  const Vector3f& a = points[static_cast<size_t>(segment)];
  const Vector3f& b = points[static_cast<size_t>(segment) + 1];
  anchor.point = a + (b - a) * fraction;
  return anchor;
}

// Distance from `p` to the polyline through `line` (screen x, y).
float DistanceToLine(const Vector3f& p, const std::vector<Vector3f>& line) {
  float best = 1e30f;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const float dx = line[i + 1].x - line[i].x;
    const float dy = line[i + 1].y - line[i].y;
    const float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? ((p.x - line[i].x) * dx + (p.y - line[i].y) * dy) / len2 : 0.0f;
    t = fminf(fmaxf(t, 0.0f), 1.0f);
    const float ex = line[i].x + t * dx - p.x;
    const float ey = line[i].y + t * dy - p.y;
    best = fminf(best, sqrtf(ex * ex + ey * ey));
  }
  return best;
}

float ScreenDistance(const Vector3f& a, const Vector3f& b) { return hypotf(b.x - a.x, b.y - a.y); }

class LineLabelPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { line_label_test::SetUpCamera(camera_, 0.0f); }
  float PixelToWorld() const { return camera_.GetPixelUnit(); }

  maco::MapCoreCamera camera_;
};

TEST_F(LineLabelPlacementTest, GlyphsOfAStraightRoadSitOneCellApartAroundTheAnchor) {
  const LineLabelTraits traits = Traits();
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  auto group = Group(line);
  const RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  for (int32_t n : {2, 5}) {
    LineLabelLayout layout = Layout(traits, n, PixelToWorld());
    ASSERT_TRUE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, traits, layout, *group, &anchor, true, false))
        << n;
    for (int32_t i = 0; i < n; ++i) {
      const float along = layout.forwardOffsets[static_cast<size_t>(i)].x;
      EXPECT_NEAR(kViewSize / 2.0f + along, layout.current.screenPoints[static_cast<size_t>(i)].x, 0.05f) << i;
      EXPECT_NEAR(kViewSize / 2.0f, layout.current.screenPoints[static_cast<size_t>(i)].y, 0.05f);
      EXPECT_NEAR(along * PixelToWorld(), layout.current.worldOffsets[static_cast<size_t>(i)].x, 0.1f);
      EXPECT_NEAR(0.0f, layout.current.worldOffsets[static_cast<size_t>(i)].y, 0.1f);
    }
    EXPECT_FALSE(layout.flipped);
    EXPECT_FALSE(layout.vertical);
    EXPECT_FLOAT_EQ(1.0f, layout.layoutScale);
  }
}

TEST_F(LineLabelPlacementTest, GlyphOffsetsAreCentredOnTheMiddleGlyph) {
  const LineLabelTraits traits = Traits();
  struct Case {
    int32_t n;
    std::vector<float> along;
  };
  const Case cases[] = {
      {1, {0.0f}},
      {4, {-24.0f, -8.0f, 8.0f, 24.0f}},
      {5, {-32.0f, -16.0f, 0.0f, 16.0f, 32.0f}},
  };
  for (const Case& c : cases) {
    LineLabelLayout layout = Layout(traits, c.n, PixelToWorld());
    for (int32_t i = 0; i < c.n; ++i) {
      EXPECT_NEAR(c.along[static_cast<size_t>(i)], layout.forwardOffsets[static_cast<size_t>(i)].x, 1e-3f)
          << c.n << " " << i;
    }
  }
  // Per-glyph metrics: cells of the glyphs' own advances, side by side, the
  // first glyph's across offset 0 and the reversed entries mirrored.
  LineLabelTraits metric = Traits();
  metric.perGlyphMetrics = true;
  metric.fontOwnSize = 32.0f;  // scale 0.5
  metric.fontAscent = 24.0f;
  LineLabelLayout layout;
  layout.Allocate(3);
  const float advances[3] = {20.0f, 40.0f, 60.0f};
  const float heights[3] = {30.0f, 30.0f, 40.0f};
  for (int32_t i = 0; i < 3; ++i) {
    layout.glyphs[static_cast<size_t>(i)].advance = advances[i];
    layout.glyphs[static_cast<size_t>(i)].metricHeight = heights[i];
    layout.glyphs[static_cast<size_t>(i)].descent = 6.0f;
  }
  ASSERT_TRUE(LabelCalculatorNew::ComputeGlyphOffsets(metric, layout, PixelToWorld(), 0.0f));
  // Cells 10, 20, 30: the middle glyph at 0, its neighbours 15 and 25 away.
  EXPECT_FLOAT_EQ(-15.0f, layout.forwardOffsets[0].x);
  EXPECT_FLOAT_EQ(0.0f, layout.forwardOffsets[1].x);
  EXPECT_FLOAT_EQ(25.0f, layout.forwardOffsets[2].x);
  EXPECT_FLOAT_EQ(0.0f, layout.forwardOffsets[0].y);
  // e = |24 - 6| = 18 for all: y2 = 0.5 x ((30 - 40) / 2 + (40 - 18) - (30 - 18)) = 2.5.
  EXPECT_FLOAT_EQ(2.5f, layout.forwardOffsets[2].y);
  // Reversed: entry 0 is glyph 2 (cell 30), entry 2 glyph 0 (cell 10).
  EXPECT_FLOAT_EQ(-25.0f, layout.reversedOffsets[0].x);
  EXPECT_FLOAT_EQ(15.0f, layout.reversedOffsets[2].x);
  EXPECT_FLOAT_EQ(2.5f, layout.reversedOffsets[0].y);
}

TEST_F(LineLabelPlacementTest, CurvedRoadAtPitch60KeepsEveryGlyphOnTheProjectedLine) {
  line_label_test::SetUpCamera(camera_, 60.0f);
  // A gentle arc of 200 points across the view's lower half.
  std::vector<Vector3f> line;
  for (int32_t i = 0; i < 200; ++i) {
    const float a = static_cast<float>(M_PI) * (0.25f + 0.5f * static_cast<float>(i) / 199.0f);
    line.push_back(Vector3f(600.0f * cosf(a), 600.0f - 600.0f * sinf(a) + 150.0f, 0.0f));
  }
  auto group = Group(line);
  std::vector<Vector3f> projected;
  for (const Vector3f& p : line) {
    Vector3f s;
    ASSERT_TRUE(ProjectAnchorPoint(&camera_, p, kTargetX, kTargetY, s));
    projected.push_back(s);
  }
  const LineLabelTraits traits = Traits();
  LineLabelLayout layout = Layout(traits, 7, PixelToWorld());
  const RoadLabelAnchor anchor = AnchorOn(line, 99, 0.5f);
  ASSERT_TRUE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, traits, layout, *group, &anchor, false, false));
  for (int32_t i = 0; i < 7; ++i) {
    const Vector3f& s = layout.candidate.screenPoints[static_cast<size_t>(i)];
    EXPECT_LT(DistanceToLine(s, projected), 0.5f) << i;
    // The world offset projects back to the glyph's screen point.
    Vector3f back;
    ASSERT_TRUE(ProjectAnchorPoint(&camera_, layout.candidate.worldOffsets[static_cast<size_t>(i)], kTargetX,
                                   kTargetY, back));
    EXPECT_LT(ScreenDistance(s, back), 1.0f) << i;
    if (i > 0) {
      EXPECT_NEAR(kFont, ScreenDistance(s, layout.candidate.screenPoints[static_cast<size_t>(i) - 1]), 0.5f) << i;
    }
  }
  // The current set stays untouched by a candidate placement.
  EXPECT_FLOAT_EQ(0.0f, layout.current.screenPoints[3].x);
}

TEST_F(LineLabelPlacementTest, GlyphPastTheRoadsEndFailsUnlessAFocusedMountainExtends) {
  const std::vector<Vector3f> line = {Vector3f(-20, 0, 0), Vector3f(20, 0, 0)};
  auto group = Group(line);
  const RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  LineLabelTraits traits = Traits();
  LineLabelLayout layout = Layout(traits, 5, PixelToWorld());
  EXPECT_FALSE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, traits, layout, *group, &anchor, true, false));
  traits.mountain = true;
  EXPECT_FALSE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, traits, layout, *group, &anchor, true, false));

  traits.focus = true;
  ASSERT_TRUE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, traits, layout, *group, &anchor, true, false));
  // The last glyph (32 px right of the anchor) continues the line's
  // direction beyond its end, twice its distance out.
  const Vector3f& last = layout.current.screenPoints[4];
  EXPECT_NEAR(kViewSize / 2.0f, last.y, 0.05f);
  EXPECT_GT(last.x, kViewSize / 2.0f + 20.0f / PixelToWorld());
}

// A camera whose projection fails north of a given world y (as if those
// points lay behind the eye), counting its projections.
class BehindCamera : public maco::MapCoreCamera {
 public:
  bool WorldToScreen(Vector3f& out, const Vector3d& world, bool clip) override {
    ++calls;
    if (world.y < limitY) return false;
    return maco::MapCoreCamera::WorldToScreen(out, world, clip);
  }
  double limitY = 0.0;
  int32_t calls = 0;
};

TEST_F(LineLabelPlacementTest, PointBehindTheCameraIsApproachedInFiveStepsThenFails) {
  // The road runs north from the anchor 1000 units.
  const std::vector<Vector3f> line = {Vector3f(0, 0, 0), Vector3f(0, -1000, 0)};
  auto group = Group(line);
  const RoadLabelAnchor anchor = AnchorOn(line, 0, 0.0f);
  const LineLabelTraits traits = Traits();

  BehindCamera camera;
  line_label_test::SetUpCamera(camera, 0.0f);
  // 0.1 of the way (100 units) still fails, 0.01 (10 units) projects: the
  // glyph is put along that direction.
  camera.limitY = kTargetY - 50.0;
  LineLabelLayout layout = Layout(traits, 1, camera.GetPixelUnit());
  EXPECT_TRUE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera, traits, layout, *group, &anchor, true, false));
  EXPECT_EQ(4, camera.calls);  // anchor, road point, two approaches

  // Nothing north of the anchor projects: five approaches, then the log
  // line and a failure.
  qtk_test::HostLogCapture log;
  camera.limitY = kTargetY - 1e-9;
  camera.calls = 0;
  EXPECT_FALSE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera, traits, layout, *group, &anchor, true, false));
  EXPECT_EQ(1 + 1 + kLineLabelApproachSteps, camera.calls);
  EXPECT_TRUE(log.has("screenToWorld failed dir:1"));
}

TEST(LineLabelAnglesTest, SteepAndBackwardLinesFlipAndTurnVertical) {
  struct Case {
    float degrees;
    bool metrics;
    bool flipped;
    bool vertical;
  };
  const Case cases[] = {
      {0.0f, false, false, false},   {45.0f, false, false, false}, {100.0f, false, false, true},
      {200.0f, false, true, false},  {260.0f, false, true, true},   {320.0f, false, false, false},
      {100.0f, true, true, false},   {260.0f, true, true, false},  {280.0f, true, false, false},
  };
  for (const Case& c : cases) {
    LineLabelTraits traits;
    traits.perGlyphMetrics = c.metrics;
    LineLabelLayout layout;
    layout.Allocate(3);
    const float rad = c.degrees * static_cast<float>(M_PI) / 180.0f;
    for (int32_t i = 0; i < 3; ++i) {
      const Vector3f p(100.0f + 20.0f * i * cosf(rad), 100.0f + 20.0f * i * sinf(rad), 0.0f);
      layout.current.screenPoints[static_cast<size_t>(i)] = p;
      layout.current.reversedScreenPoints[static_cast<size_t>(2 - i)] = p;
    }
    LabelCalculatorNew::ComputeGlyphAngles(traits, layout, true);
    EXPECT_EQ(c.flipped, layout.flipped) << c.degrees << " metrics " << c.metrics;
    EXPECT_EQ(c.vertical, layout.vertical) << c.degrees << " metrics " << c.metrics;
    EXPECT_NEAR(c.degrees, layout.current.angles[1], 1e-3f);
  }
}

TEST(LineLabelSpacingTest, ShownLabelsTolerateTwoPixelsOfOverlapCandidatesNone) {
  // Two 16 px glyphs need 16 - 16 / 5 = 12.8 px.
  struct Case {
    float distance;
    bool tolerant;
    int32_t collisionState;
    bool ok;
  };
  const Case cases[] = {
      {12.8f, false, 1, true}, {11.8f, false, 1, false}, {11.8f, true, 1, true},
      {11.8f, true, 0, false}, {11.8f, true, 2, false},  {10.7f, true, 1, false},
  };
  for (const Case& c : cases) {
    LineLabelTraits traits;
    traits.collisionState = c.collisionState;
    LineLabelLayout layout;
    layout.Allocate(2);
    for (LineGlyphInfo& g : layout.glyphs) g.width = g.height = 16.0f;
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(c.distance, 0, 0)};
    EXPECT_EQ(c.ok, LabelCalculatorNew::CheckGlyphSpacing(traits, layout, points, false, c.tolerant))
        << c.distance << " " << c.tolerant << " " << c.collisionState;
  }
}

TEST(LineLabelGuardsTest, MissingRatiosGlyphsOrFontSizesGiveNoLength) {
  struct Case {
    float pixelToWorld;
    int32_t n;
    float fontSize;
    bool metrics;
    float ownSize;
  };
  const Case cases[] = {
      {0.0f, 4, 16.0f, false, 0.0f},     {-1.0f, 4, 16.0f, false, 0.0f}, {NAN, 4, 16.0f, false, 0.0f},
      {INFINITY, 4, 16.0f, false, 0.0f}, {1.0f, 0, 16.0f, false, 0.0f},  {1.0f, 4, 0.0f, false, 0.0f},
      {1.0f, 4, 16.0f, true, 0.0f},
  };
  for (const Case& c : cases) {
    LineLabelTraits traits;
    traits.fontSize = c.fontSize;
    traits.perGlyphMetrics = c.metrics;
    traits.fontOwnSize = c.ownSize;
    traits.measuredTextWidth = 50.0f;
    EXPECT_EQ(0.0f, LabelCalculatorNew::LabelLength(traits, c.n, false, c.pixelToWorld)) << c.pixelToWorld;
    LineLabelLayout layout;
    layout.Allocate(c.n);
    EXPECT_FALSE(LabelCalculatorNew::ComputeGlyphOffsets(traits, layout, c.pixelToWorld, 0.0f)) << c.pixelToWorld;
  }
  // A render camera without map values has no pixel ratio: no placement.
  vitrel::Camera plain;
  LineLabelTraits traits = Traits();
  LineLabelLayout layout;
  layout.Allocate(2);
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  auto group = Group(line);
  const RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  EXPECT_FALSE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &plain, traits, layout, *group, &anchor, true, false));
  EXPECT_FALSE(LabelCalculatorNew::PlaceAnAnchor(nullptr, &plain, traits, layout, *group, nullptr, true, false));
}

TEST(LineLabelFontSizeTest, MountainNamesGrowByHaloAndSpacing) {
  struct Case {
    bool mountain;
    float halo;
    float spacing;
    float font;
    int32_t expected;
  };
  const Case cases[] = {
      {false, 3.0f, 200.0f, 16.0f, 16}, {true, 3.0f, 0.0f, 16.0f, 22},  {true, 3.0f, 200.0f, 16.0f, 48},
      {true, 0.0f, 20.0f, 16.0f, 16},   {true, 0.0f, 300.0f, 200.0f, 255},
  };
  for (const Case& c : cases) {
    LineLabelTraits traits;
    traits.mountain = c.mountain;
    traits.haloWidth = c.halo;
    traits.wordSpacingPercent = c.spacing;
    traits.fontSize = c.font;
    EXPECT_EQ(c.expected, LabelCalculatorNew::LabelFontSize(traits, 3, true)) << c.spacing;
  }
}

TEST(LineLabelBoxesTest, FlippedLabelsRunBackwardsAndVerticalParenthesesTurn) {
  LineLabelTraits traits;
  LineLabelLayout layout;
  layout.Allocate(3);
  const uint16_t chars[3] = {'a', '(', 'b'};
  for (int32_t i = 0; i < 3; ++i) {
    layout.glyphs[static_cast<size_t>(i)] = LineGlyphInfo{chars[i], 10.0f, 20.0f, 0.0f, 0.0f, 0.0f};
    layout.current.screenPoints[static_cast<size_t>(i)] = Vector3f(100.0f, 100.0f + 30.0f * i, 0.0f);
    layout.current.angles[static_cast<size_t>(i)] = 90.0f;
  }
  layout.vertical = true;
  LabelCalculatorNew::BuildGlyphBoxes(traits, layout, 0.0f, false, 1.0f);
  ASSERT_EQ(3u, layout.boxSizes.size());
  // Angle 90 - 90 = 0: 'a' is 12 wide and 22 high; '(' turns by 90 more.
  auto width = [&](int32_t i) { return hypotf(layout.boxes[i][1].x - layout.boxes[i][0].x,
                                              layout.boxes[i][1].y - layout.boxes[i][0].y); };
  EXPECT_NEAR(12.0f, width(0), 1e-3f);
  EXPECT_NEAR(12.0f, width(1), 1e-3f);
  EXPECT_NEAR(layout.boxes[0][1].x - layout.boxes[0][0].x, 12.0f, 1e-3f);
  EXPECT_NEAR(0.0f, layout.boxes[1][1].x - layout.boxes[1][0].x, 1e-3f);

  layout.vertical = false;
  layout.flipped = true;
  LabelCalculatorNew::BuildGlyphBoxes(traits, layout, 0.0f, false, 0.0f);
  // Box 0 is the last glyph's, centred on its screen point.
  const float cy = (layout.boxes[0][0].y + layout.boxes[0][3].y) / 2.0f;
  EXPECT_NEAR(160.0f, cy, 1e-3f);
}

}  // namespace
