#include "overlay/arrow/map_twist_arrow_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "app/tests/app_host_fakes.h"
#include "map_modules/base_api/tests/map_log_capture.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/tests/twist_arrow_test_support.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/base/parameter_table.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using twist_test::kTwistZoomStyle;
using twist_test::RecordingTwistItem;
using twist_test::RecordingTwistProxy;
using twist_test::SetStyle;

constexpr int32_t kFlowMarker = 7;
constexpr int64_t kClockStartMs = 5000000;

class TwistItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.ready);
    clock_.wall = kClockStartMs * 1000;
    view_.textures->textures[kFlowMarker] = flow_;
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<RecordingTwistProxy>(0, false);
    overlay_->addItem(MapOverlayItemWrap(proxy_.Get()));
    cx_ = view_.twistPosture.cx;
    cy_ = view_.twistPosture.cy;
    SetZoom(10.0f);
  }
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  RecordingTwistItem* item() { return proxy_->impl(); }
  MapArrowOverlay* arrows() { return static_cast<MapArrowOverlay*>(overlay_->getImpl()); }
  void SetZoom(float zoom) { view_.twistPosture.zoom = zoom; }
  // World points from offsets to the view's centre.
  std::vector<Coord3D<double>> Around(const std::vector<std::pair<double, double>>& offsets) const {
    std::vector<Coord3D<double>> out;
    for (const auto& o : offsets) out.push_back({cx_ + o.first, cy_ + o.second, 0.0});
    return out;
  }
  void SetLine(const std::vector<Coord3D<double>>& points) {
    item()->setPoints3D(points.data(), static_cast<uint32_t>(points.size()), kOverlayCoordWorld20);
  }
  // A straight line of three points along x through the centre, a style,
  // the flow light and an anchor on its middle point: everything a build
  // needs.
  void SetBuildable() {
    SetLine(Around({{-150, 0}, {0, 0}, {150, 0}}));
    SetStyle(item(), kTwistZoomStyle);
    item()->setFlowLightMarker(kFlowMarker);
    item()->setAnchorPoint({cx_, cy_, 0.0}, kOverlayCoordWorld20);
  }
  size_t LayOut() {
    const size_t before = item()->paintCount();
    vitrel::LayoutParameter layout(&view_.framework);
    item()->Layout(&layout);
    return item()->paintCount() - before;
  }

  orvo_app::testing::ManualClockProvider clock_;
  orvo_app::testing::ScopedClockProvider clockScope_{&clock_, orvo_app::kClockProvidesWallClock};
  twist_test::TwistTestView view_;
  vitrel::SmartPtr<twist_test::FlowLightTexture> flow_ = vitrel::MakeSmart<twist_test::FlowLightTexture>();
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<RecordingTwistProxy> proxy_;
  double cx_ = 0.0;
  double cy_ = 0.0;
};

TEST(TwistItemFactoryTest, TheFactoryMakesTheTwistedItemInItsProxyWithNoMarker) {
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypeTwistArrow, 3, false);
  ASSERT_TRUE(made);
  auto* proxy = dynamic_cast<MapTwistArrowOverlayItemProxy*>(made.Get());
  ASSERT_NE(proxy, nullptr);
  EXPECT_NE(made->getImpl()->getItemType() & kMapOverlayItemTypeTwistArrow, 0u);
  EXPECT_EQ(proxy->getFlowLightMarker(), -1);
  proxy->setFlowLightMarker(12);
  EXPECT_EQ(proxy->getFlowLightMarker(), 12);
  EXPECT_EQ(proxy->impl()->getBuildState(), kTwistBuildNone);
}

TEST_F(TwistItemTest, OnePointDoesNothingAndTheSameInputKeepsTheBuiltModel) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  ASSERT_EQ(item()->getBuildState(), kTwistBuildDone);

  maptest::MapLogCapture log;
  const Coord3D<double> one{cx_, cy_, 0.0};
  item()->setPoints3D(&one, 1, kOverlayCoordWorld20);
  EXPECT_EQ(log.Count(""), 0) << "one point logs nothing";
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone);

  // Same ends and count, other middle point: the same input.
  SetLine(Around({{-150, 0}, {0, 40}, {150, 0}}));
  EXPECT_EQ(log.Count("same points input"), 1);
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone);

  // Another end is new input: the model is rebuilt at the next layout.
  SetLine(Around({{-150, 0}, {0, 0}, {160, 0}}));
  EXPECT_EQ(item()->getBuildState(), kTwistBuildNone);
  // Route coordinates: the count and the two ends only.
  EXPECT_EQ(log.Count("input points:3 "), 1);
  EXPECT_FALSE(log.Contains("100000000.000000,100000000.000000"));
  EXPECT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone);
  EXPECT_NEAR(item()->finalPoints().back().x, cx_ + 160, 1e-6);
}

TEST_F(TwistItemTest, GeographicRepeatsCollapseAndTooFewPointsAreDropped) {
  struct Case {
    const char* name;
    std::vector<Coord3D<double>> points;
    OverlayCoordType type;
    bool accepted;
  };
  const Case cases[] = {
      {"repeats within 1e-6 degrees", {{116.0, 39.0, 0}, {116.0000005, 39.0000005, 0}}, kOverlayCoordLonLat, false},
      {"repeats, height type 4", {{116.0, 39.0, 0}, {116.000001, 39.0, 0}}, kOverlayCoordLonLatAlt, false},
      {"one step beyond 1e-6", {{116.0, 39.0, 0}, {116.0, 39.0000011, 0}}, kOverlayCoordLonLat, true},
      {"repeat in the middle", {{116.0, 39.0, 0}, {116.0, 39.0, 0}, {116.001, 39.0, 0}}, kOverlayCoordLonLat, true},
      {"world points are never merged", {{5.0, 5.0, 0}, {5.0, 5.0, 0}}, kOverlayCoordWorld20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = vitrel::MakeSmart<RecordingTwistProxy>(0, false);
    maptest::MapLogCapture log;
    p->impl()->setPoints3D(c.points.data(), static_cast<uint32_t>(c.points.size()), c.type);
    EXPECT_EQ(log.Contains("szPoint =1, return"), !c.accepted);
    overlay_->addItem(MapOverlayItemWrap(p.Get()));
    vitrel::LayoutParameter layout(&view_.framework);
    log.Clear();
    p->impl()->Layout(&layout);
    EXPECT_EQ(log.Contains("_pointsCount == 0"), !c.accepted);
    overlay_->removeItem(MapOverlayItemWrap(p.Get()));
  }
}

TEST_F(TwistItemTest, TheAnchorRatioFollowsTheAnchorPointOrTheMiddleByLength) {
  struct Case {
    const char* name;
    double anchorX, anchorY;
    float ratio;
  };
  // Points at 0, 100 and 400 along x: the second point lies at a quarter.
  const Case cases[] = {
      {"on the second point", -200.0, 0.0, 0.25f},
      {"within 0.01 of it", -199.995, 0.005, 0.25f},
      {"on no point", -150.0, 30.0, 0.5f},
  };
  item()->solidStyle().setCutAtSharpTurn(false);
  SetStyle(item(), kTwistZoomStyle);
  item()->setFlowLightMarker(kFlowMarker);
  SetLine(Around({{-300, 0}, {-200, 0}, {100, 0}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item()->setAnchorPoint({cx_ + c.anchorX, cy_ + c.anchorY, 0.0}, kOverlayCoordWorld20);
    ASSERT_EQ(LayOut(), 1u);
    EXPECT_NEAR(item()->anchorRatio(), c.ratio, 1e-6);
  }
}

TEST_F(TwistItemTest, ALineOnScreenIsNotClippedAndAnExtensionThroughTheTopIsCutAlongY) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->clipRatio(), 0.0f);
  EXPECT_EQ(item()->clippedCount(), 3);

  // The overlay's twist style gives the extension beyond the last point.
  const std::string style = kTwistZoomStyle;
  arrows()->setArrowStyleParam(kTwistOverlayStyleKind, reinterpret_cast<const uint8_t*>(style.data()),
                               static_cast<uint32_t>(style.size()));
  arrows()->setArrowAnchor(kTwistOverlayStyleKind, kOverlayCoordWorld20, cx_, cy_, 0.0);
  const float v = arrows()->peekStyleOperator(kTwistOverlayStyleKind)->getHeadSize(12);
  ASSERT_GT(v, 0.0f);
  const double extension = v * kTwistWorldUnitsPerMetre;

  // Up the screen (y falls), the last point 56 pixels below the top and 36
  // below the shrunk top edge; the extension leaves through the top.
  SetZoom(12.0f);
  SetLine(Around({{0, 100}, {0, 0}, {0, -200}}));
  ASSERT_EQ(LayOut(), 1u);
  const double excess = extension - (256.0 - 200.0 - kTwistScreenMargin);
  ASSERT_GT(excess, 0.0);
  ASSERT_LT(excess, 200.0);
  EXPECT_NEAR(item()->clipRatio(), excess / 300.0, 1e-4);
  // The last point sits on the second segment at the cut length from the
  // end.
  ASSERT_EQ(item()->clippedCount(), 3);
  EXPECT_NEAR(item()->finalPoints().back().y, cy_ - (200.0 - excess), 0.05);
  EXPECT_NEAR(item()->finalPoints().back().x, cx_, 1e-6);

  // The same line drawn downwards leaves through the bottom edge the same
  // way.
  SetLine(Around({{0, -100}, {0, 0}, {0, 200}}));
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_NEAR(item()->clipRatio(), excess / 300.0, 1e-4);
  EXPECT_NEAR(item()->finalPoints().back().y, cy_ + (200.0 - excess), 0.05);
}

TEST_F(TwistItemTest, StartGradientStartsStopsAndClearsTheAnimationState) {
  struct Step {
    int32_t ms;
    int32_t storedMs;
    int64_t start;
    bool animating;
  };
  // setAnimationProgress sets the animation state first.
  item()->setAnimationProgress(0.5);
  ASSERT_TRUE(item()->isFlowAnimating());
  const Step steps[] = {
      {1000, 1000, kClockStartMs, true},
      {0, 0, kTwistGradientStopped, true},    // stops, the state stays
      {-5, 0, kTwistGradientStopped, false},  // stores 0 and clears it
  };
  maptest::MapLogCapture log;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ms);
    item()->startGradient(s.ms);
    EXPECT_EQ(item()->getGradientMs(), s.storedMs);
    EXPECT_EQ(item()->getGradientStart(), s.start);
    EXPECT_EQ(item()->isFlowAnimating(), s.animating);
  }
  // 1000 and 0 changed the duration; -5 stores 0 again.
  EXPECT_EQ(log.Count("gradient-check"), 2);
}

TEST_F(TwistItemTest, TheGradientRunsOnTheWallClockAndEndsAtOne) {
  item()->startGradient(1000);
  clock_.wall = (kClockStartMs + 500) * 1000;
  item()->updateAnimationState();
  EXPECT_FLOAT_EQ(item()->getGradientProgress(), 0.5f);
  EXPECT_EQ(item()->getGradientStart(), kClockStartMs);
  clock_.wall = (kClockStartMs + 1001) * 1000;
  item()->updateAnimationState();
  EXPECT_FLOAT_EQ(item()->getGradientProgress(), 1.0f);
  EXPECT_EQ(item()->getGradientStart(), kTwistGradientStopped);
}

TEST_F(TwistItemTest, FlowProgressTakesOneForOutOfRangeAndRepeatsTheLastStepWhenItFalls) {
  struct Step {
    double progress;
    double total;
  };
  const Step steps[] = {
      {0.2, 0.2},  // forward from 0
      {0.5, 0.5},  // forward by 0.3
      {0.3, 0.8},  // back: the last forward step (0.3) again
      {1.5, 1.5},  // out of range: 1, forward by 0.7
      {1.0, 1.5},  // the same value: nothing
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.progress);
    item()->setAnimationProgress(s.progress);
    EXPECT_NEAR(item()->getProgressTotal(), s.total, 1e-9);
  }
  // An empty animation restarts the flow.
  item()->setAnimation(OverlayAnimationWrap());
  EXPECT_EQ(item()->getProgressTotal(), 0.0);
}

TEST_F(TwistItemTest, ZoomLevelsPickTheLowerLevelTheExactOneOrTheEnds) {
  struct Case {
    float zoom;
    float width;
  };
  const Case cases[] = {
      {12.5f, 10.0f},  // between 10 and 15: the lower
      {15.0f, 20.0f},  // exactly a level
      {17.9f, 20.0f},  // the whole level 17 lies between 15 and 18
      {21.0f, 30.0f},  // above the last
      {5.0f, 10.0f},   // below the first
      {18.0f, 30.0f},
  };
  SetBuildable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    SetZoom(c.zoom);
    ASSERT_EQ(LayOut(), 1u);
    ASSERT_NE(item()->currentLevel(), nullptr);
    EXPECT_EQ(item()->currentLevel()->width, c.width);
  }
  // A move of at most 0.2 keeps the record chosen at 18.
  SetZoom(17.85f);
  LayOut();
  EXPECT_EQ(item()->currentLevel()->width, 30.0f);
}

TEST_F(TwistItemTest, ADistanceStyleSelectsByDistanceAndIsNotScaled) {
  view_.screenScale = 2.0f;
  SetBuildable();
  // A zoom style is scaled by the screen scale.
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->currentLevel()->width, 20.0f);

  SetStyle(item(), R"([{"type":1,"width":10,"level":[0]}])");
  ASSERT_EQ(LayOut(), 1u);
  ASSERT_NE(item()->currentLevel(), nullptr);
  EXPECT_EQ(item()->currentLevel()->type, kTwistDistanceStyleType);
  EXPECT_FLOAT_EQ(item()->currentLevel()->width, 10.0f * kArrowLengthScale) << "the parser's unit, no screen scale";
}

// The line runs along x: its bound has no height, and it is drawn all the
// same.
TEST_F(TwistItemTest, ABuiltArrowPaintsItsThreePartsWithTheFlowLight) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone);
  const twist_test::TwistPaint& p = item()->paints.back();
  EXPECT_EQ(p.texture, flow_->gpu.Get());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const GradientArrowRenderAttr& part = p.parts[i];
    EXPECT_FALSE(part.depthTested);
    EXPECT_EQ(part.stencilMasked, i == 2);
    EXPECT_GT(part.vertexBytes, 0u);
    EXPECT_EQ(part.vertexBytes % kGradientArrowVertexBytes, 0u);
    EXPECT_EQ(part.primitiveCount, part.indexBytes / 6u);
    // Half the level width (10) at one world unit per pixel.
    EXPECT_FLOAT_EQ(part.width, 5.0f);
    // The anchor halves the line: start 0.5 x 0.9, end 0.5 x 0.4 + 0.5.
    EXPECT_FLOAT_EQ(part.gradient[0], 0.45f);
    EXPECT_FLOAT_EQ(part.gradient[1], 0.7f);
  }
  // A still camera draws the kept model again without rebuilding.
  const std::vector<uint8_t> before = p.firstVertices;
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->paints.back().firstVertices, before);
}

// The twisted arrow's model has no globe placement: on a globe view it is
// not painted and says so once each time the view enters the globe; back
// on the plane it paints again.
TEST_F(TwistItemTest, OnTheGlobeTheTwistedArrowIsNotPaintedAndSaysSoOncePerSwitch) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    maptest::MapLogCapture log;
    view_.ShowGlobe(true);
    EXPECT_EQ(LayOut(), 0u);
    EXPECT_EQ(LayOut(), 0u);
    EXPECT_EQ(log.Count("not drawn on the globe"), 1);
    view_.ShowGlobe(false);
    EXPECT_EQ(LayOut(), 1u);
  }
}

TEST_F(TwistItemTest, WithoutTexturePointsOrOnScreenBoundsNothingIsPainted) {
  SetBuildable();
  maptest::MapLogCapture log;
  item()->setFlowLightMarker(99);
  EXPECT_EQ(LayOut(), 0u);
  EXPECT_TRUE(log.Contains("resTexture is null"));
  item()->setFlowLightMarker(kFlowMarker);
  ASSERT_EQ(LayOut(), 1u);

  // Far away: more than half a screen beyond the view on every side.
  view_.twistPosture.cx += 2000.0;
  EXPECT_EQ(LayOut(), 0u);
  EXPECT_TRUE(log.Contains("out of screen, filtered."));
  view_.twistPosture.cx -= 2000.0;

  // Beyond the far clip: the bound's corner projects above row 1000.
  view_.framework.GetStateMachine()->SetupEntries();
  ASSERT_TRUE(view_.framework.GetStateMachine()->SetFloat(kTwistFarClipParam, 1000.0f));
  EXPECT_EQ(LayOut(), 0u);
  EXPECT_TRUE(log.Contains("farClip, filtered."));
  ASSERT_TRUE(view_.framework.GetStateMachine()->SetFloat(kTwistFarClipParam, 0.0f));
  EXPECT_EQ(LayOut(), 1u);
}

TEST_F(TwistItemTest, HitRectanglesNeedABuiltModelAndARectangleWithArea) {
  std::vector<Rect<double>> out;
  const Rect<double> all{0.0, 512.0, 0.0, 512.0};
  SetBuildable();
  EXPECT_FALSE(item()->collectHitRects(all, &out)) << "before a build";
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_FALSE(item()->collectHitRects(Rect<double>{256.0, 256.0, 0.0, 512.0}, &out)) << "no width";
  EXPECT_FALSE(item()->collectHitRects(Rect<double>{0.0, 512.0, 300.0, 300.0}, &out)) << "no height";
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(item()->collectHitRects(all, &out));
  for (const Rect<double>& r : out) {
    EXPECT_TRUE(r.isValid());
    EXPECT_GE(r.left, 0.0);
    EXPECT_LE(r.right, 512.0);
  }
  // Far from the arrow: nothing.
  out.clear();
  EXPECT_FALSE(item()->collectHitRects(Rect<double>{0.0, 40.0, 0.0, 40.0}, &out));
}

TEST_F(TwistItemTest, ANewStyleAloneChangesTheWidthAndRatiosButNotTheBuiltModel) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  const std::vector<uint8_t> built = item()->paints.back().firstVertices;
  // Other widths, ratios and head angle: a rebuild would change the mesh.
  SetStyle(item(),
           R"([{"type":0,"width":40,"headWidthRate":2,"headAngle":50,"gradientStartRatioBeforeAnchorPoint":0.5,)"
           R"("gradientEndRatioAfterAnchorPoint":0.8,"level":[10]}])");
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone);
  const twist_test::TwistPaint& p = item()->paints.back();
  EXPECT_EQ(p.firstVertices, built);
  EXPECT_FLOAT_EQ(p.parts[0].width, 20.0f);
  EXPECT_FLOAT_EQ(p.parts[0].gradient[0], 0.25f);
  EXPECT_FLOAT_EQ(p.parts[0].gradient[1], 0.9f);
  // A camera change beyond 0.3 levels rebuilds with the new record.
  SetZoom(view_.twistPosture.zoom + 0.5f);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_NE(item()->paints.back().firstVertices, built);
}

TEST_F(TwistItemTest, TwistRangesOfTheSameLengthReplaceTheListAndAskForARebuild) {
  SetBuildable();
  ASSERT_EQ(LayOut(), 1u);
  ASSERT_EQ(item()->getTwistAngleRanges(), (std::vector<TwistAngleRange>{{60.0f, 120.0f}}));
  item()->setTwistAngleRanges({{60.0f, 120.0f}});
  EXPECT_EQ(item()->getBuildState(), kTwistBuildDone) << "the same list";
  item()->setTwistAngleRanges({{70.0f, 110.0f}});
  EXPECT_EQ(item()->getTwistAngleRanges(), (std::vector<TwistAngleRange>{{70.0f, 110.0f}}));
  EXPECT_EQ(item()->getBuildState(), kTwistBuildNone);
  item()->setGradientRatio(0.3f);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_FLOAT_EQ(item()->getGradientRatioSetting(), 0.3f);
}

// --- the shared line functions

TEST(TwistGeometryTest, LineBoundsOfNoPointsAreTheInvalidBound) {
  const LineBound invalid = GetInvalidBound();
  EXPECT_EQ(invalid.minX, 2147483647.0);
  EXPECT_EQ(invalid.maxY, -2147483647.0);
  LineBound b;
  computeLineBounds(&b, nullptr, 3);
  EXPECT_FALSE(b.isProper());
  const TwistPoint points[] = {{3, -2, 0}, {-1, 5, 9}, {2, 1, -4}};
  computeLineBounds(&b, points, 0);
  EXPECT_EQ(b.minX, invalid.minX);
  computeLineBounds(&b, points, 3);
  EXPECT_EQ(b.minX, -1.0);
  EXPECT_EQ(b.minY, -2.0);
  EXPECT_EQ(b.maxX, 3.0);
  EXPECT_EQ(b.maxY, 5.0);
}

TEST(TwistGeometryTest, SegmentCrossingsAndParallelSegments) {
  struct Case {
    const char* name;
    float a0[2], a1[2], b0[2], b1[2];
    bool meets;
    bool point;
    float x, y;
  };
  const Case cases[] = {
      {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, true, 5, 5},
      {"boxes apart", {0, 0}, {1, 1}, {5, 5}, {6, 7}, false, false, 0, 0},
      {"one side only", {0, 0}, {10, 0}, {2, 1}, {8, 5}, false, false, 0, 0},
      {"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 5}, true, true, 10, 0},
      {"parallel, overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float out[2] = {-99.0f, -99.0f};
    EXPECT_EQ(segmentsIntersect(c.a0, c.a1, c.b0, c.b1, out), c.meets);
    if (c.point) {
      EXPECT_NEAR(out[0], c.x, 1e-4);
      EXPECT_NEAR(out[1], c.y, 1e-4);
    } else {
      EXPECT_EQ(out[0], -99.0f) << "no crossing point";
    }
    EXPECT_EQ(segmentsIntersect(c.a0, c.a1, c.b0, c.b1, nullptr), c.meets);
  }
}

// A plain turn: east, then a right angle at the anchor and on (towards +y
// for sign 1, the side true; towards -y for sign -1, the side false).
TEST(TwistGeometryTest, WithTwoRangesEachSideIsTestedAgainstItsOwnRange) {
  auto line = [](double sign) {
    return std::vector<TwistPoint>{{0, 0, 0}, {100, 0, 0}, {100, 100 * sign, 0}, {100, 200 * sign, 0}};
  };
  struct Case {
    const char* name;
    double sign;  // 1: side true; -1: side false
    std::vector<TwistAngleRange> ranges;
    double camX, camY;
    bool on;
    bool atAnchor;
  };
  const Case cases[] = {
      {"true side, its range second", 1, {{0, 10}, {80, 100}}, -1, 0, true, false},
      {"true side, its range first", 1, {{80, 100}, {0, 10}}, -1, 0, false, false},
      {"false side, its range first", -1, {{80, 100}, {0, 10}}, -1, 0, true, false},
      {"false side, its range second", -1, {{0, 10}, {80, 100}}, -1, 0, false, false},
      {"three ranges: any side", -1, {{0, 10}, {0, 10}, {80, 100}}, -1, 0, true, false},
      {"the default range, true side", 1, {{60, 120}}, -1, 0, true, false},
      {"the default range, false side", -1, {{60, 120}}, -1, 0, true, false},
      {"camera beyond 60 degrees", 1, {{0, 10}, {80, 100}}, 0, 1, false, false},
      {"camera 37 degrees on the side", 1, {{0, 10}, {80, 100}}, -0.8, 0.6, true, false},
      {"camera 37 degrees, other side", 1, {{0, 10}, {80, 100}}, -0.8, -0.6, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TwistPoint> points = line(c.sign);
    std::vector<double> d;
    const AnchorOnLine a = FindAnchorOnLine(points, points[1], &d, 1, true);
    ASSERT_EQ(a.index, 1);
    const TwistDecision t =
        DecideTwist(points, d, a.index, points.front(), points.back(), c.ranges, c.camX, c.camY, 7, 1);
    EXPECT_EQ(t.on, c.on);
    EXPECT_EQ(t.side, c.sign > 0);
    EXPECT_EQ(t.twistIndex, c.atAnchor ? 1 : 7);
    if (t.on) {
      EXPECT_FLOAT_EQ(TwistAngleFor(t, 60.0f), c.sign > 0 ? 30.0f : -30.0f);
    }
  }
}

// The side comes from the end directions, the check from the chord: a line
// whose last stretch hooks back against its turn (east, a long run towards
// -y, a short tail back towards +y) has end directions of one side and a
// chord on the other, and is not twisted; the same line without the hook is.
TEST(TwistGeometryTest, ALineHookingBackAgainstItsTurnIsNotTwisted) {
  struct Case {
    const char* name;
    std::vector<TwistPoint> points;
    bool on;
  };
  const Case cases[] = {
      {"hook", {{0, 0, 0}, {100, 0, 0}, {150, -200, 0}, {160, -150, 0}}, false},
      {"mirrored hook", {{0, 0, 0}, {100, 0, 0}, {150, 200, 0}, {160, 150, 0}}, false},
      {"no hook", {{0, 0, 0}, {100, 0, 0}, {150, -200, 0}, {160, -250, 0}}, true},
      {"mirrored, no hook", {{0, 0, 0}, {100, 0, 0}, {150, 200, 0}, {160, 250, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> d;
    const AnchorOnLine a = FindAnchorOnLine(c.points, c.points[1], &d, 1, true);
    ASSERT_EQ(a.index, 1);
    const TwistDecision t =
        DecideTwist(c.points, d, a.index, c.points.front(), c.points.back(), {{60, 120}}, -1, 0, 7, 1);
    EXPECT_EQ(t.on, c.on);
  }
}

TEST(TwistGeometryTest, CornersAreDensifiedAndStraightLinesKept) {
  std::vector<TwistPoint> out;
  DensifyCorners({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, &out);
  EXPECT_EQ(out.size(), 3u) << "straight";
  // A right angle whose next segment is 100 long: int(100 / 12.657) + 1 =
  // 8, at most 4 points; the first is the corner itself.
  DensifyCorners({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, &out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[1].x, 100.0);
  EXPECT_EQ(out[1].y, 0.0);
  EXPECT_EQ(out.back().y, 100.0);
  // A short next segment keeps the corner as it is.
  DensifyCorners({{0, 0, 0}, {100, 0, 0}, {100, 10, 0}}, &out);
  EXPECT_EQ(out.size(), 3u);
}

}  // namespace
}  // namespace veld
