#include "labels/line/line_label_placement.h"

#include <gtest/gtest.h>
#include <math.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/tests/screen_distance.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"
#include "labels/line/tests/line_label_test_camera.h"
#include "qtk/tests/host_log_capture.h"

namespace {

using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;
using vitrel::Vector3d;
using vitrel::Vector3f;

constexpr float kFont = 16.0f;

// A road name of `n` glyphs of 16 px cells at the test camera's target.
vitrel::SmartPtr<veld::LineLabelItem> Item(int32_t n, const char* text = nullptr) {
  const std::string letters(static_cast<size_t>(n), 'a');
  vitrel::SmartPtr<veld::LineLabelItem> item =
      veld::CreateLineLabelFromText(text != nullptr ? text : letters.c_str(), 0x20001);
  item->SetOrigin(kTargetX, kTargetY);
  item->SetFontSize(static_cast<uint8_t>(kFont));
  item->AllocateGlyphArrays(n);
  const uint16_t* units = item->GetText();
  for (int32_t i = 0; i < n; ++i) {
    veld::LineGlyphRecord& record = item->Glyphs().glyphRecords[static_cast<size_t>(i)];
    record.character = glyph::GlyphCharacter(&units[i], 1);
    record.fontSize = static_cast<uint8_t>(kFont);
    record.advance = kFont;
    record.height = kFont;
  }
  return item;
}

// Offsets of the item for the camera's pixel ratio.
void Offsets(veld::LineLabelItem& item, float pixelToWorld) {
  ASSERT_TRUE(veld::LabelCalculatorNew::ComputeGlyphOffsets(nullptr, item, pixelToWorld));
}

std::unique_ptr<veld::RoadLabelAnchorGroup> Group(const std::vector<Vector3f>& points) {
  auto group = std::make_unique<veld::RoadLabelAnchorGroup>();
  group->polyline.kind = veld::kRoadPolylineKind2D;
  for (const Vector3f& p : points) {
    group->polyline.points.push_back(p.x);
    group->polyline.points.push_back(p.y);
  }
  group->polyline.originX = kTargetX;
  group->polyline.originY = kTargetY;
  return group;
}

// Collision state `state` (shown labels place tolerantly).
void SetCollisionState(veld::LineLabelItem& item, int32_t state) {
  const int32_t kind = item.kind;
  item.kind = 2;  // navigation labels take a state without candidates
  item.SetCollisionResult(state, 0);
  item.kind = kind;
}

veld::RoadLabelAnchor AnchorOn(const std::vector<Vector3f>& points, int32_t segment, float fraction) {
  veld::RoadLabelAnchor anchor;
  anchor.segment = segment;
  const Vector3f& a = points[static_cast<size_t>(segment)];
  const Vector3f& b = points[static_cast<size_t>(segment) + 1];
  anchor.point = a + (b - a) * fraction;
  return anchor;
}

float ScreenDistance(const Vector3f& a, const Vector3f& b) { return hypotf(b.x - a.x, b.y - a.y); }

class LineLabelPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override { line_label_test::SetUpCamera(camera_, 0.0f); }
  float PixelToWorld() const { return camera_.GetPixelUnit(); }

  maco::MapCoreCamera camera_;
};

TEST_F(LineLabelPlacementTest, GlyphsOfAStraightRoadSitOneCellApartAroundTheAnchor) {
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  auto group = Group(line);
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  for (int32_t n : {2, 5}) {
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(n);
    Offsets(*item, PixelToWorld());
    ASSERT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true))
        << n;
    for (int32_t i = 0; i < n; ++i) {
      const float along = item->Glyphs().glyphOffsets[static_cast<size_t>(i)].x;
      EXPECT_NEAR(kViewSize / 2.0f + along, item->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)].x, 0.05f)
          << i;
      EXPECT_NEAR(kViewSize / 2.0f, item->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)].y, 0.05f);
      EXPECT_NEAR(along * PixelToWorld(), item->Glyphs().currentSet.worldOffsets[static_cast<size_t>(i)].x, 0.1f);
      EXPECT_NEAR(0.0f, item->Glyphs().currentSet.worldOffsets[static_cast<size_t>(i)].y, 0.1f);
    }
    EXPECT_FALSE(item->flipped);
    EXPECT_FALSE(item->vertical);
    EXPECT_FLOAT_EQ(1.0f, item->GetLayoutScale());
    EXPECT_FLOAT_EQ(1.0f, item->placementAlpha);
  }
}

TEST_F(LineLabelPlacementTest, GlyphOffsetsAreCentredOnTheMiddleGlyph) {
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
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(c.n);
    Offsets(*item, PixelToWorld());
    for (int32_t i = 0; i < c.n; ++i) {
      EXPECT_NEAR(c.along[static_cast<size_t>(i)], item->Glyphs().glyphOffsets[static_cast<size_t>(i)].x, 1e-3f)
          << c.n << " " << i;
    }
  }
  // Per-glyph metrics: cells of the glyphs' own advances, side by side, the
  // first glyph's across offset 0 and the reversed entries mirrored.
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
  item->Options().perGlyphMetrics = true;
  veld::LineTextMetrics metrics;
  metrics.fontOwnSize = 32.0f;  // scale 0.5
  metrics.fontAscent = 24.0f;
  metrics.advances = {20.0f, 40.0f, 60.0f};
  metrics.heights = {30.0f, 30.0f, 40.0f};
  metrics.descents = {6.0f, 6.0f, 6.0f};
  metrics.textWidth = 120.0f;
  ASSERT_TRUE(veld::LabelCalculatorNew::ComputeGlyphOffsets(nullptr, *item, PixelToWorld(), &metrics));
  // Cells 10, 20, 30: the middle glyph at 0, its neighbours 15 and 25 away.
  EXPECT_FLOAT_EQ(-15.0f, item->Glyphs().glyphOffsets[0].x);
  EXPECT_FLOAT_EQ(0.0f, item->Glyphs().glyphOffsets[1].x);
  EXPECT_FLOAT_EQ(25.0f, item->Glyphs().glyphOffsets[2].x);
  EXPECT_FLOAT_EQ(0.0f, item->Glyphs().glyphOffsets[0].y);
  // e = |24 - 6| = 18 for all: y2 = 0.5 x ((30 - 40) / 2 + (40 - 18) - (30 - 18)) = 2.5.
  EXPECT_FLOAT_EQ(2.5f, item->Glyphs().glyphOffsets[2].y);
  // Reversed: entry 0 is glyph 2 (cell 30), entry 2 glyph 0 (cell 10).
  EXPECT_FLOAT_EQ(-25.0f, item->Glyphs().glyphOffsetsReversed[0].x);
  EXPECT_FLOAT_EQ(15.0f, item->Glyphs().glyphOffsetsReversed[2].x);
  EXPECT_FLOAT_EQ(2.5f, item->Glyphs().glyphOffsetsReversed[0].y);
  // The length of such labels is the measured text at the label's size.
  EXPECT_FLOAT_EQ(120.0f * 0.5f * 2.0f, veld::LabelCalculatorNew::LabelLength(*item, false, 2.0f, &metrics));
  EXPECT_FALSE(veld::LabelCalculatorNew::ComputeGlyphOffsets(nullptr, *item, PixelToWorld(), nullptr));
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
    ASSERT_TRUE(veld::ProjectAnchorPoint(&camera_, p, kTargetX, kTargetY, s));
    projected.push_back(s);
  }
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(7);
  Offsets(*item, PixelToWorld());
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 99, 0.5f);
  ASSERT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, false));
  for (int32_t i = 0; i < 7; ++i) {
    const Vector3f& s = item->Glyphs().candidateSet.screenPoints[static_cast<size_t>(i)];
    EXPECT_LT(pixel_test::DistanceToLine(s.x, s.y, projected), 0.5f) << i;
    // The world offset projects back to the glyph's screen point.
    Vector3f back;
    ASSERT_TRUE(veld::ProjectAnchorPoint(&camera_, item->Glyphs().candidateSet.worldOffsets[static_cast<size_t>(i)],
                                         kTargetX, kTargetY, back));
    EXPECT_LT(ScreenDistance(s, back), 1.0f) << i;
    if (i > 0) {
      EXPECT_NEAR(kFont, ScreenDistance(s, item->Glyphs().candidateSet.screenPoints[static_cast<size_t>(i) - 1]), 0.5f)
          << i;
    }
  }
  // The current set stays untouched by a candidate placement.
  EXPECT_FLOAT_EQ(0.0f, item->Glyphs().currentSet.screenPoints[3].x);
}

TEST_F(LineLabelPlacementTest, SharpCornerFailsACandidateButNotTheCurrentPlacement) {
  // A right angle under the label's middle.
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(0, 0, 0), Vector3f(0, -400, 0)};
  auto group = Group(line);
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.999f);
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(5);
  Offsets(*item, PixelToWorld());
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, false));
  EXPECT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true));
}

TEST_F(LineLabelPlacementTest, GlyphPastTheRoadsEndFailsUnlessAFocusedMountainExtends) {
  const std::vector<Vector3f> line = {Vector3f(-20, 0, 0), Vector3f(20, 0, 0)};
  auto group = Group(line);
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(5);
  Offsets(*item, PixelToWorld());
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true));
  item->SetMountain(true);
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true));

  item->Options().focus = true;
  ASSERT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true));
  // The last glyph (32 px right of the anchor) continues the line's
  // direction beyond its end, twice its distance out.
  const Vector3f& last = item->Glyphs().currentSet.screenPoints[4];
  EXPECT_NEAR(kViewSize / 2.0f, last.y, 0.05f);
  EXPECT_GT(last.x, kViewSize / 2.0f + 20.0f / PixelToWorld());
}

TEST_F(LineLabelPlacementTest, CandidateBoxesSitOnTheGlyphsWorldPoints) {
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  veld::RoadLabelAnchorSetRef set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
  auto owned = Group(line);
  owned->anchors.push_back(AnchorOn(line, 0, 0.5f));
  const veld::RoadLabelAnchorGroup* group = owned.get();
  ASSERT_TRUE(set->AddGroup(std::move(owned), 1));
  const veld::RoadLabelAnchor* anchor = &group->anchors[0];

  // The layout check allocates the glyphs from the text; without a font a
  // glyph's cell is the font size.
  vitrel::SmartPtr<veld::LineLabelItem> item = veld::CreateLineLabelFromText("abcd", 0x20001);
  item->SetOrigin(kTargetX, kTargetY);
  item->SetFontSize(static_cast<uint8_t>(kFont));
  item->SetAnchorSet(set);
  std::vector<veld::LabelCandidatePoint> boxes;
  ASSERT_TRUE(veld::LabelCalculatorNew::BuildCandidateBoxes(nullptr, &camera_, item.Get(), anchor, &boxes, false));
  ASSERT_EQ(4u, boxes.size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Vector3f& w = item->Glyphs().candidateSet.worldOffsets[i];
    EXPECT_DOUBLE_EQ(kTargetX + static_cast<int32_t>(w.x), boxes[i].x) << i;
    EXPECT_DOUBLE_EQ(kTargetY + static_cast<int32_t>(w.y), boxes[i].y) << i;
    EXPECT_EQ(static_cast<int32_t>(kFont) + veld::kLineLabelCandidateBoxGrowth, boxes[i].width);
    EXPECT_EQ(static_cast<int32_t>(kFont) + veld::kLineLabelCandidateBoxGrowth, boxes[i].height);
  }
  // Boxes run along the line, one cell apart on the screen.
  EXPECT_NEAR(3.0f * kFont * PixelToWorld(), static_cast<float>(boxes[3].x - boxes[0].x), 2.0f);

  // One glyph makes no candidate boxes; nor does an anchor off the line.
  vitrel::SmartPtr<veld::LineLabelItem> single = veld::CreateLineLabelFromText("a", 0x20001);
  single->SetFontSize(static_cast<uint8_t>(kFont));
  single->SetAnchorSet(set);
  EXPECT_FALSE(veld::LabelCalculatorNew::BuildCandidateBoxes(nullptr, &camera_, single.Get(), anchor, &boxes, false));
  vitrel::SmartPtr<veld::LineLabelItem> far = veld::CreateLineLabelFromText("abcd", 0x20001);
  far->SetFontSize(static_cast<uint8_t>(kFont));
  far->SetAnchorSet(set);
  const veld::RoadLabelAnchor elsewhere = AnchorOn(line, 0, 0.5f);
  EXPECT_FALSE(veld::LabelCalculatorNew::BuildCandidateBoxes(nullptr, &camera_, far.Get(), &elsewhere, &boxes, false));
}

// A candidate box covers its glyph as the label draws it, on lines of
// every direction (flipped ones draw their glyphs backwards along the
// line): a wide glyph moved off the line (as an emoji sits below the
// letters) and a glyph turned with a steep line are inside their boxes.
TEST_F(LineLabelPlacementTest, CandidateBoxesCoverTheGlyphsAsDrawn) {
  const struct {
    const char* what;
    Vector3f to;
  } lines[] = {
      {"east", Vector3f(400, 0, 0)},   {"north-east", Vector3f(300, -300, 0)}, {"south", Vector3f(20, 400, 0)},
      {"west", Vector3f(-400, 10, 0)}, {"north", Vector3f(-20, -400, 0)},      {"south-west", Vector3f(-300, 280, 0)},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.what);
    const std::vector<Vector3f> line = {l.to * -1.0f, l.to};
    veld::RoadLabelAnchorSetRef set = vitrel::MakeSmart<veld::RoadLabelAnchorSet>();
    auto owned = Group(line);
    owned->anchors.push_back(AnchorOn(line, 0, 0.5f));
    const veld::RoadLabelAnchor* anchor = &owned->anchors[0];
    ASSERT_TRUE(set->AddGroup(std::move(owned), 1));
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(5, "ab(cd");
    item->SetAnchorSet(set);
    // Glyph 3 is three cells wide and sits 12 px off the line.
    item->Glyphs().glyphRecords[3].advance = 3.0f * kFont;
    Offsets(*item, PixelToWorld());
    item->Glyphs().glyphOffsets[3].y = 12.0f;
    std::vector<veld::LabelCandidatePoint> boxes;
    ASSERT_TRUE(veld::LabelCalculatorNew::BuildCandidateBoxes(nullptr, &camera_, item.Get(), anchor, &boxes, false));
    ASSERT_EQ(5u, boxes.size());
    ASSERT_FLOAT_EQ(12.0f, item->Glyphs().glyphOffsets[3].y) << "the offsets were laid out again";
    item->Glyphs().currentSet = item->Glyphs().candidateSet;
    veld::LabelCalculatorNew::BuildGlyphBoxes(item.Get(), &camera_, false, 0.0f);
    for (size_t i = 0; i < boxes.size(); ++i) {
      Vector3f centre;
      ASSERT_TRUE(camera_.WorldToScreen(centre, Vector3d(boxes[i].x, boxes[i].y, boxes[i].z), true));
      const veld::LineGlyphBox& drawn = item->Glyphs().glyphBoxes[i];
      for (const Vector3f& corner : drawn.corners) {
        // Within the box, give or take the whole world units it stands at.
        EXPECT_LE(fabsf(corner.x - centre.x), 0.5f * boxes[i].width + 1.0f) << "glyph " << i;
        EXPECT_LE(fabsf(corner.y - centre.y), 0.5f * boxes[i].height + 1.0f) << "glyph " << i;
      }
    }
  }
}

TEST_F(LineLabelPlacementTest, GlyphScaleComparesTwoCamerasAndGuardsTheReferenceLength) {
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  auto group = Group(line);
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
  Offsets(*item, PixelToWorld());
  ASSERT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera_, item.Get(), group.get(), &anchor, true));

  // The same view: ratio 1.
  maco::MapCoreCamera same;
  line_label_test::SetUpCamera(same, 0.0f);
  float scale = 0.0f;
  ASSERT_TRUE(veld::LabelCalculatorNew::CheckGlyphScale(&camera_, &same, item.Get(), nullptr, 2, &scale));
  EXPECT_NEAR(1.0f, scale, 1e-4f);
  // A second view from nearer shows the glyphs farther apart: ratio 0.6
  // passes, 0.3 fails.
  struct Case {
    float distance;
    bool ok;
  };
  for (const Case& c : {Case{600.0f, true}, Case{300.0f, false}}) {
    maco::MapCoreCamera closer;
    line_label_test::SetUpCamera(closer, 0.0f);
    closer.SetOrbit(0.0f, 0.0f, 0.0f, -c.distance, c.distance);
    closer.UpdateDerived(0.0);
    EXPECT_EQ(c.ok, veld::LabelCalculatorNew::CheckGlyphScale(&camera_, &closer, item.Get(), nullptr, 0, &scale))
        << c.distance;
  }
  // A record that asks for its own ratio needs a reference length.
  maco::MapCoreCamera closer;
  line_label_test::SetUpCamera(closer, 0.0f);
  closer.SetOrbit(0.0f, 0.0f, 0.0f, -800.0f, 800.0f);
  closer.UpdateDerived(0.0);
  veld::LineGlyphRecord record;
  record.perspectiveFlag = true;
  record.referenceLength = 0.0f;
  EXPECT_FALSE(veld::LabelCalculatorNew::CheckGlyphScale(&camera_, &closer, item.Get(), &record, 0, &scale));
  record.referenceLength = kFont;  // the glyphs are one cell apart: 1.3 x 1
  ASSERT_TRUE(veld::LabelCalculatorNew::CheckGlyphScale(&camera_, &closer, item.Get(), &record, 0, &scale));
  EXPECT_FLOAT_EQ(1.0f, scale);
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
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.0f);

  BehindCamera camera;
  line_label_test::SetUpCamera(camera, 0.0f);
  // 0.1 of the way (100 units) still fails, 0.01 (10 units) projects: the
  // glyph is put along that direction.
  camera.limitY = kTargetY - 50.0;
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(1);
  Offsets(*item, camera.GetPixelUnit());
  EXPECT_TRUE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera, item.Get(), group.get(), &anchor, true));
  EXPECT_EQ(4, camera.calls);  // anchor, road point, two approaches

  // Nothing north of the anchor projects: five approaches, then the log
  // line and a failure.
  qtk_test::HostLogCapture log;
  camera.limitY = kTargetY - 1e-9;
  camera.calls = 0;
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &camera, item.Get(), group.get(), &anchor, true));
  EXPECT_EQ(1 + 1 + veld::kLineLabelApproachSteps, camera.calls);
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
      {0.0f, false, false, false},  {45.0f, false, false, false}, {100.0f, false, false, true},
      {200.0f, false, true, false}, {260.0f, false, true, true},  {320.0f, false, false, false},
      {240.0f, false, true, true},  {100.0f, true, true, false},  {245.0f, true, true, false},
      {260.0f, true, false, false}, {280.0f, true, false, false},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
    item->Options().perGlyphMetrics = c.metrics;
    const float rad = c.degrees * static_cast<float>(M_PI) / 180.0f;
    for (int32_t i = 0; i < 3; ++i) {
      const Vector3f p(100.0f + 20.0f * i * cosf(rad), 100.0f + 20.0f * i * sinf(rad), 0.0f);
      item->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)] = p;
      item->Glyphs().currentSet.screenPointsReversed[static_cast<size_t>(2 - i)] = p;
    }
    veld::LabelCalculatorNew::ComputeGlyphAngles(*item, true);
    EXPECT_EQ(c.flipped, item->flipped) << c.degrees << " metrics " << c.metrics;
    EXPECT_EQ(c.vertical, item->vertical) << c.degrees << " metrics " << c.metrics;
    EXPECT_NEAR(c.degrees, item->Glyphs().currentSet.angles[1], 1e-3f);
  }
}

// The reading direction of a name placed along a line at `degrees` (screen
// angle, y down): the direction from its first glyph to its last, in
// degrees -180..180, and whether it is stacked upright.
struct Reading {
  float degrees;
  bool flipped;
  bool vertical;
};

Reading ReadingOf(float degrees, bool metrics, veld::LineLabelItem* item) {
  item->Options().perGlyphMetrics = metrics;
  const float rad = degrees * static_cast<float>(M_PI) / 180.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const Vector3f p(100.0f + 20.0f * i * cosf(rad), 100.0f + 20.0f * i * sinf(rad), 0.0f);
    item->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)] = p;
    item->Glyphs().currentSet.screenPointsReversed[static_cast<size_t>(2 - i)] = p;
  }
  veld::LabelCalculatorNew::ComputeGlyphAngles(*item, true);
  float reading = item->flipped ? degrees + 180.0f : degrees;
  while (reading >= 180.0f) reading -= 360.0f;
  return {reading, item->flipped, item->vertical};
}

// One rule for every name, from its line alone: a name reads left to right,
// one within 20 degrees of the vertical bottom to top, whichever way the
// data runs the road and whatever the name read before (its earlier
// frames, its other anchors). Parallel roads thus read the same way.
TEST(LineLabelAnglesTest, NamesReadLeftToRightAndNearVerticalOnesBottomToTop) {
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
  for (int32_t tenth = 0; tenth < 3600; ++tenth) {
    // Off the turning points, where either reading is right.
    const float degrees = 0.1f * static_cast<float>(tenth) + 0.05f;
    const Reading forward = ReadingOf(degrees, true, item.Get());
    SCOPED_TRACE(degrees);
    EXPECT_GE(forward.degrees, -110.0f - 1e-3f);
    EXPECT_LT(forward.degrees, 70.0f + 1e-3f);
    EXPECT_FALSE(forward.vertical);
    // The same line given the other way round reads the same.
    const Reading backward = ReadingOf(degrees < 180.0f ? degrees + 180.0f : degrees - 180.0f, true, item.Get());
    EXPECT_NEAR(forward.degrees, backward.degrees, 1e-2f);
  }
  // The turning points, and a history that no longer matters: a name that
  // read down its road keeps no memory of it near the vertical.
  struct Case {
    float degrees;
    bool flipped;
  };
  const Case cases[] = {
      {0.0f, false},  {69.9f, false}, {70.1f, true},   {87.0f, true},   {90.0f, true},   {93.0f, true},
      {180.0f, true}, {249.9f, true}, {250.1f, false}, {267.0f, false}, {273.0f, false}, {359.0f, false},
  };
  ReadingOf(60.0f, true, item.Get());
  for (const Case& c : cases) {
    EXPECT_EQ(c.flipped, ReadingOf(c.degrees, true, item.Get()).flipped) << c.degrees;
    EXPECT_EQ(c.flipped, ReadingOf(c.degrees, true, Item(3).Get()).flipped) << c.degrees << " first seen";
  }
}

// Names of fixed cells stand stacked upright within 40 degrees of the
// vertical and read along their line elsewhere, for both directions of a
// line alike: stacked names read top to bottom, the others left to right.
TEST(LineLabelAnglesTest, FixedCellNamesStackTheSameForBothDirectionsOfALine) {
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
  for (int32_t degree = 0; degree < 360; ++degree) {
    const float degrees = static_cast<float>(degree) + 0.5f;
    SCOPED_TRACE(degrees);
    const Reading forward = ReadingOf(degrees, false, item.Get());
    const Reading backward = ReadingOf(degrees < 180.0f ? degrees + 180.0f : degrees - 180.0f, false, item.Get());
    EXPECT_EQ(forward.vertical, backward.vertical);
    EXPECT_NEAR(forward.degrees, backward.degrees, 1e-2f);
    const float along = fmodf(degrees, 180.0f);
    EXPECT_EQ(forward.vertical, along >= 50.0f && along < 130.0f);
    if (forward.vertical) {
      EXPECT_GT(forward.degrees, 0.0f) << "top to bottom";
    } else {
      EXPECT_GT(forward.degrees, -90.0f);
      EXPECT_LT(forward.degrees, 90.0f);
    }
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
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(2);
    SetCollisionState(*item, c.collisionState);
    const std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(c.distance, 0, 0)};
    EXPECT_EQ(c.ok, veld::LabelCalculatorNew::CheckGlyphSpacing(*item, points, false, c.tolerant))
        << c.distance << " " << c.tolerant << " " << c.collisionState;
  }
}

TEST(LineLabelGuardsTest, MissingRatiosGlyphsOrFontSizesGiveNoLength) {
  struct Case {
    float pixelToWorld;
    int32_t fontSize;
  };
  const Case cases[] = {{0.0f, 16}, {-1.0f, 16}, {NAN, 16}, {INFINITY, 16}, {1.0f, 0}};
  for (const Case& c : cases) {
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(4);
    item->SetFontSize(static_cast<uint8_t>(c.fontSize));
    EXPECT_EQ(0.0f, veld::LabelCalculatorNew::LabelLength(*item, false, c.pixelToWorld)) << c.pixelToWorld;
    EXPECT_FALSE(veld::LabelCalculatorNew::ComputeGlyphOffsets(nullptr, *item, c.pixelToWorld)) << c.pixelToWorld;
  }
  // Before its glyph arrays exist a label measures its text (the anchor
  // builder runs then); per-glyph metrics without a font size of their own
  // give no length.
  vitrel::SmartPtr<veld::LineLabelItem> bare = veld::CreateLineLabelFromText("ab", 0x20001);
  bare->SetFontSize(16);
  EXPECT_EQ(32.0f, veld::LabelCalculatorNew::LabelLength(*bare, false, 1.0f));
  vitrel::SmartPtr<veld::LineLabelItem> metric = Item(2);
  metric->Options().perGlyphMetrics = true;
  veld::LineTextMetrics metrics;
  metrics.textWidth = 50.0f;
  EXPECT_EQ(0.0f, veld::LabelCalculatorNew::LabelLength(*metric, false, 1.0f, &metrics));

  // A render camera without map values has no pixel ratio: no placement.
  vitrel::Camera plain;
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(2);
  Offsets(*item, 1.0f);
  const std::vector<Vector3f> line = {Vector3f(-400, 0, 0), Vector3f(400, 0, 0)};
  auto group = Group(line);
  const veld::RoadLabelAnchor anchor = AnchorOn(line, 0, 0.5f);
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &plain, item.Get(), group.get(), &anchor, true));
  EXPECT_FALSE(veld::LabelCalculatorNew::PlaceAnAnchor(nullptr, &plain, item.Get(), group.get(), nullptr, true));
}

TEST(LineLabelFontSizeTest, MountainNamesGrowByHaloAndSpacing) {
  struct Case {
    bool mountain;
    float halo;
    uint8_t spacing;
    uint8_t font;
    int32_t expected;
  };
  const Case cases[] = {
      {false, 3.0f, 200, 16, 16}, {true, 3.0f, 0, 16, 22},     {true, 3.0f, 200, 16, 48},
      {true, 0.0f, 20, 16, 16},   {true, 0.0f, 250, 200, 255},
  };
  for (const Case& c : cases) {
    vitrel::SmartPtr<veld::LineLabelItem> item = Item(3);
    item->SetMountain(c.mountain);
    item->Style().borderWidth = c.halo;
    item->GetLabelText()->percentage = c.spacing;
    item->SetFontSize(c.font);
    EXPECT_EQ(c.expected, veld::LabelCalculatorNew::LabelFontSize(*item, true)) << static_cast<int>(c.spacing);
    EXPECT_EQ(c.font, veld::LabelCalculatorNew::LabelFontSize(*item, false));
  }
}

TEST(LineLabelBoxesTest, FlippedLabelsRunBackwardsAndVerticalParenthesesTurn) {
  vitrel::SmartPtr<veld::LineLabelItem> item = Item(3, "a(b");
  for (int32_t i = 0; i < 3; ++i) {
    item->Glyphs().glyphRecords[static_cast<size_t>(i)].advance = 10.0f;
    item->Glyphs().glyphRecords[static_cast<size_t>(i)].height = 20.0f;
    item->Glyphs().currentSet.screenPoints[static_cast<size_t>(i)] = Vector3f(100.0f, 100.0f + 30.0f * i, 0.0f);
    item->Glyphs().currentSet.angles[static_cast<size_t>(i)] = 90.0f;
  }
  item->vertical = true;
  veld::LabelCalculatorNew::BuildGlyphBoxes(item.Get(), nullptr, false, 1.0f);
  ASSERT_EQ(3u, item->Glyphs().glyphBoxSizes.size());
  // Angle 90 - 90 = 0: 'a' is 12 wide along x; '(' turns by 90 more.
  auto edge = [&](int32_t i) {
    return item->Glyphs().glyphBoxes[static_cast<size_t>(i)].corners[1] -
           item->Glyphs().glyphBoxes[static_cast<size_t>(i)].corners[0];
  };
  EXPECT_NEAR(12.0f, edge(0).x, 1e-3f);
  EXPECT_NEAR(0.0f, edge(1).x, 1e-3f);
  EXPECT_NEAR(12.0f, hypotf(edge(1).x, edge(1).y), 1e-3f);

  item->vertical = false;
  item->flipped = true;
  veld::LabelCalculatorNew::BuildGlyphBoxes(item.Get(), nullptr, false, 0.0f);
  // Box 0 is the last glyph's, centred on its screen point.
  const veld::LineGlyphBox& first = item->Glyphs().glyphBoxes[0];
  EXPECT_NEAR(160.0f, (first.corners[0].y + first.corners[3].y) / 2.0f, 1e-3f);
}

}  // namespace
