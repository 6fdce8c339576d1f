// The navigation point item: the zoom scale table, positions relative to
// the camera across the world seam, the 3D position filter, and which
// icons and labels the draw pass emits with and without the occluded pass.
#include "overlay/navi/map_navi_point_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/line/overlay_line_renderer.h"
#include "overlay/navi/navi_item_constants.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"

namespace veld {
namespace {

// Runs the navigation point item through its two steps per frame, recalculate and then Layout, and
// checks what it passes to drawIcon, which two test subclasses override to record the call instead
// of drawing. The flat tests use a posture whose zoom and centre are set directly as fields. The
// globe test uses a working camera rig and compares the recorded positions with points projected
// through the same posture. Both kinds share these texture ids and the 16 pixel size, so an
// expected icon size is 16 times the scale in force.
constexpr int32_t kNaviTexture = 40;
constexpr int32_t kNaviLabelTexture = 41;
constexpr int32_t kNaviTextureSize = 16;

struct EmittedIcon {
  uint32_t key;
  float alpha;
  float width;
  float height;
};

// Keeps one entry per drawIcon call in call order, so a test can check both which passes ran and
// their sequence.
class RecordingNaviPoint : public MapNaviPointOverlayItem {
 public:
  RecordingNaviPoint(int32_t code, bool threadSafe) : MapNaviPointOverlayItem(code, threadSafe) {}
  bool drawIcon(IMapView*, vitrel::LayoutParameter*, IconDrawParam* param, void*) override {
    // Only the low 24 bits of the render key are kept, so comparisons with the navi key constants
    // ignore whatever the higher bits hold.
    draws.push_back(
        {static_cast<uint32_t>(param->renderKey.key & 0xFFFFFF), param->alpha, param->size[0], param->size[1]});
    return true;
  }
  std::vector<EmittedIcon> draws;
};

// Turns two view states into test inputs: a fixed screen scale of 1 keeps expected sizes in plain
// texture pixels, and the ghost member decides whether the view reports the state that the
// occluded pass depends on.
class GhostView : public point_test::PointTestView {
 public:
  float getScreenScale() const override { return 1.0f; }
  bool isGhostDrawState() const override { return ghost; }
  bool ghost = false;
};

class NaviPointItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, true);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingNaviPoint>>(0, true);
    // This points into the object that proxy_ keeps, so it is valid only as long as proxy_ is.
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kNaviTexture, kNaviTextureSize, kNaviTextureSize,
                                       kMapOverlayIconAnchorCenter));
    ASSERT_TRUE(point_test::AddTexture(view_.textures, kNaviLabelTexture, kNaviTextureSize, kNaviTextureSize,
                                       kMapOverlayIconAnchorCenter));
    PointIconParam param;
    // All layers get the same texture, so the icon resolves whichever layer the item picks.
    for (PointIconLayer& layer : param.layers) layer.textureId = kNaviTexture;
    item_->iconLayers().setIconParam(param);
    const point_test::FlatPosture& p = view_.posture;
    // The item sits 10 and 20 world units from the camera centre; the screen rectangle test relies
    // on these two offsets.
    item_->setPosition({p.cx + 10.0, p.cy + 20.0, 0.0}, kOverlayCoordWorld20, false);
  }
  void TearDown() override {
    // The links made in SetUp are undone while item, overlay and view all still exist: first the
    // item from its overlay, then the overlay from the view.
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // One frame. Layout works from what recalculate prepared, so the order matters, and clearing
  // first makes draws hold this frame only. A fatal assertion leaves just this helper: if
  // recalculate fails, the caller goes on with an empty list.
  void Frame() {
    item_->draws.clear();
    ASSERT_TRUE(item_->recalculate(&view_, false));
    item_->Layout(nullptr);
  }
  std::vector<uint32_t> Keys() const {
    std::vector<uint32_t> keys;
    for (const EmittedIcon& d : item_->draws) keys.push_back(d.key);
    return keys;
  }

  GhostView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<MapOverlayItemProxyOf<RecordingNaviPoint>> proxy_;
  RecordingNaviPoint* item_ = nullptr;
};

TEST(NaviZoomScaleTest, InterpolatesBetweenLevelsAndClampsBothEnds) {
  float table[navi::kZoomScaleTableSize];
  // Entry i is 1 + 0.1 * i, so entries 19 and 20 are 2.9 and 3.0 and zoom 19.25 gives 2.9 + 0.1 *
  // 0.25 = 2.925. Entries 7 and 8 are then replaced to make a step of one whole unit, where 7.5
  // gives 1.5.
  for (int32_t i = 0; i < navi::kZoomScaleTableSize; ++i) table[i] = 1.0f + 0.1f * static_cast<float>(i);
  table[7] = 1.0f;
  table[8] = 2.0f;
  const struct {
    float zoom;
    float expected;
  } cases[] = {
      {7.5f, 1.5f},        // halfway between entries 7 and 8
      {7.0f, 1.0f},        // on an entry
      {25.0f, table[20]},  // beyond the table: entry 20 at both ends
      {20.5f, table[20]},  // upper end clamped
      {-3.0f, table[0]},   // below the table
      {19.25f, table[19] + (table[20] - table[19]) * 0.25f},
  };
  for (const auto& c : cases) EXPECT_NEAR(NaviZoomScale(table, c.zoom), c.expected, 1e-5f) << "zoom " << c.zoom;
}

TEST(NaviRelativeXTest, WrapsAcrossTheWorldSeam) {
  const struct {
    double x;
    double cx;
    double expected;
  } cases[] = {
      {navi::kWorldWidth - 10.0, 0.0, -10.0},  // just west of the seam, camera just east
      {10.0, navi::kWorldWidth - 5.0, 15.0},   // the other way round
      {1000005.0, 1000000.0, 5.0},             // no wrap
      {-5.0, navi::kWorldWidth * 2.0 + 1.0, -6.0},
  };
  // The difference is brought back by whole worlds until it is the short way round. In the last
  // row it is -5 - (2W + 1) = -2W - 6, so two world widths have to be added to reach -6; a single
  // correction would not do.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NaviRelativeX(c.x, c.cx), c.expected) << c.x << " at " << c.cx;
}

TEST_F(NaviPointItemTest, ZoomTableKeepsEntriesAtOrBelowZeroAndScalesTheIcon) {
  // Entries not set below stay 0, and a factor of 0 leaves the item's entry as it was, so a caller
  // can change a few levels without knowing the others.
  float factors[navi::kZoomScaleTableSize] = {};
  factors[15] = 2.0f;
  factors[16] = -1.0f;
  factors[17] = NAN;
  factors[18] = 3.0f;
  // A short table is refused whole.
  EXPECT_FALSE(item_->setZoomScaleTable(factors, navi::kZoomScaleTableSize - 1));
  // A refused call, whether short or null, must not switch the table on either; the next line
  // checks that state before a full table is accepted.
  EXPECT_FALSE(item_->setZoomScaleTable(nullptr, navi::kZoomScaleTableSize));
  EXPECT_FALSE(item_->isZoomScaleTableInUse());
  ASSERT_TRUE(item_->setZoomScaleTable(factors, navi::kZoomScaleTableSize));
  EXPECT_TRUE(item_->isZoomScaleTableInUse());
  float table[navi::kZoomScaleTableSize];
  item_->getZoomScaleTable(table);
  EXPECT_FLOAT_EQ(table[15], 2.0f);
  EXPECT_FLOAT_EQ(table[16], 1.0f);  // -1 kept the old value
  EXPECT_FLOAT_EQ(table[17], 1.0f);  // NaN kept the old value
  EXPECT_FLOAT_EQ(table[18], 3.0f);
  EXPECT_FLOAT_EQ(table[0], 1.0f);  // 0 kept the old value

  // Zoom 15.5 lies halfway between entry 15, now 2.0, and entry 16, which kept 1.0, so the scale
  // is 1.5 and the 16 pixel icon becomes 24. Kept entries take part in the interpolation like new
  // ones.
  view_.posture.zoom = 15.5f;
  Frame();
  EXPECT_NEAR(item_->getCurrentScale(), 1.5, 1e-6);
  ASSERT_EQ(item_->draws.size(), 1u);
  EXPECT_FLOAT_EQ(item_->draws[0].width, kNaviTextureSize * 1.5f);
  EXPECT_FLOAT_EQ(item_->draws[0].height, kNaviTextureSize * 1.5f);
}

TEST_F(NaviPointItemTest, WithoutATableTheScaleStaysOne) {
  // No table was ever set on this item, so the zoom has no influence on the scale.
  view_.posture.zoom = 3.0f;
  Frame();
  EXPECT_DOUBLE_EQ(item_->getCurrentScale(), 1.0);
}

TEST_F(NaviPointItemTest, RecalculateKeepsThePositionRelativeToTheCameraWrapped) {
  // The camera stands on the seam and the item 10 units west of it. The plain x difference is the
  // world width less 10, which wraps to -10; y gives 5030 - 5000 = 30.
  view_.posture.cx = 0.0;
  view_.posture.cy = 5000.0;
  item_->setPosition({navi::kWorldWidth - 10.0, 5030.0, 0.0}, kOverlayCoordWorld20, false);
  ASSERT_TRUE(item_->recalculate(&view_, false));
  const Coord3D<double> rel = item_->getRelativePosition();
  EXPECT_DOUBLE_EQ(rel.x, -10.0);
  EXPECT_DOUBLE_EQ(rel.y, 30.0);
  EXPECT_DOUBLE_EQ(rel.z, 0.0);
  // The item across the seam is on the screen and drawn.
  item_->Layout(nullptr);
  EXPECT_EQ(Keys(), std::vector<uint32_t>{navi::kNaviIconKey});
}

TEST_F(NaviPointItemTest, WorldPositionsWithAnAxisAtZeroAreIgnored) {
  const Coord3D<double> kept{300.0, 400.0, 5.0};
  item_->setPosition3D(kept, kOverlayCoordWorld20, false);
  // The third entry has both axes at 1e-9, so the test for zero works with a tolerance and not by
  // exact comparison. One axis at zero is enough for the whole position to be dropped.
  const Coord3D<double> ignored[] = {{0.0, 400.0, 1.0}, {300.0, 0.0, 1.0}, {1e-9, 1e-9, 1.0}};
  for (const Coord3D<double>& p : ignored) {
    item_->setPosition3D(p, kOverlayCoordWorld20, false);
    // Read back after each attempt, so an entry that slipped through is reported at its own turn.
    Coord3D<double> out;
    item_->getPosition3D(out, kOverlayCoordWorld20);
    EXPECT_DOUBLE_EQ(out.x, kept.x);
    EXPECT_DOUBLE_EQ(out.y, kept.y);
  }
  // Geographic coordinates at longitude 0 are a real place.
  item_->setPosition3D({0.0, 10.0, 0.0}, kOverlayCoordLonLat, false);
  Coord3D<double> out;
  item_->getPosition3D(out, kOverlayCoordWorld20);
  // It is enough that x has left 300: the filter for zero axes applies to world coordinates and
  // let this longitude through.
  EXPECT_NE(out.x, kept.x);
}

TEST_F(NaviPointItemTest, OccludedPassDependsOnTheFlagsAndTheViewState) {
  const struct {
    // The columns combine as follows: the normal icon is emitted unless occludedOnly is set, and
    // the occluded one needs both the item's occlusion flag and the view's ghost state. An
    // occluded-only item lacking either of these therefore emits nothing.
    const char* name;
    bool occlusion;
    bool occludedOnly;
    bool viewGhost;
    std::vector<uint32_t> keys;
  } cases[] = {
      {"plain", false, false, true, {navi::kNaviIconKey}},
      {"occlusion in 3D", true, false, true, {navi::kNaviIconKey, navi::kNaviOccludedIconKey}},
      {"occlusion in 2D", true, false, false, {navi::kNaviIconKey}},
      {"occluded-only without occlusion", false, true, true, {}},
      {"occluded-only in 2D", true, true, false, {}},
      {"occluded-only in 3D", true, true, true, {navi::kNaviOccludedIconKey}},
  };
  item_->setAlpha(0.5);
  for (const auto& c : cases) {
    // Each row sets both item flags and the view state, so no row inherits anything from the one
    // before.
    item_->iconLayers().setGhostDraw(c.occlusion);
    item_->iconLayers().setGhostOnly(c.occludedOnly);
    view_.ghost = c.viewGhost;
    Frame();
    EXPECT_EQ(Keys(), c.keys) << c.name;
    for (const EmittedIcon& d : item_->draws) {
      // The occluded copy is the item's alpha times the factor; the normal icon keeps the plain
      // 0.5.
      const float expected = d.key == navi::kNaviOccludedIconKey ? 0.5f * navi::kOccludedAlphaFactor : 0.5f;
      EXPECT_FLOAT_EQ(d.alpha, expected) << c.name;
    }
  }
}

TEST_F(NaviPointItemTest, LabelsFollowTheIconAndTheirOccludedCopiesUseTheItemAlpha) {
  PointSubIcon label;
  label.id = 1;
  label.textureId = kNaviLabelTexture;
  label.alpha = 0.8;
  ASSERT_TRUE(item_->subIcons().addSubIcon(label));
  PointSubIcon hidden = label;
  hidden.id = 2;
  // A copy of the visible label with a new id, so the visible flag alone keeps it out of the
  // draws.
  hidden.visible = false;
  ASSERT_TRUE(item_->subIcons().addSubIcon(hidden));
  PointSubIcon noTexture = label;
  noTexture.id = 3;
  // No texture was added under this id. Such a label is accepted by addSubIcon and skipped at draw
  // time, without stopping the icon or the other label.
  noTexture.textureId = 99;
  ASSERT_TRUE(item_->subIcons().addSubIcon(noTexture));
  item_->setAlpha(0.5);

  Frame();
  ASSERT_EQ(Keys(), (std::vector<uint32_t>{navi::kNaviIconKey, navi::kNaviLabelKey}));
  EXPECT_FLOAT_EQ(item_->draws[1].alpha, 0.8f);  // the label's own alpha

  // From here on the item's alpha of 0.5 replaces the label's own 0.8. The flag stays set for the
  // rest of the test.
  item_->setSignFlag(true);
  Frame();
  ASSERT_EQ(item_->draws.size(), 2u);
  EXPECT_FLOAT_EQ(item_->draws[1].alpha, 0.5f);  // a sign label takes the item's

  item_->iconLayers().setGhostDraw(true);
  view_.ghost = true;
  Frame();
  // Each occluded copy directly follows its normal draw: icon, occluded icon, label, occluded
  // label. The indices used on draws depend on this order.
  ASSERT_EQ(Keys(), (std::vector<uint32_t>{navi::kNaviIconKey, navi::kNaviOccludedIconKey, navi::kNaviLabelKey,
                                           navi::kNaviOccludedLabelKey}));
  EXPECT_FLOAT_EQ(item_->draws[3].alpha, 0.5f * navi::kOccludedAlphaFactor);
}

TEST_F(NaviPointItemTest, HiddenOrTexturelessItemsDrawNothingAndHaveNoScreenRect) {
  item_->setItemVisible(false);
  item_->draws.clear();
  // For a hidden item recalculate returns false, which Frame treats as a fatal failure, so the two
  // steps are called by hand here.
  EXPECT_FALSE(item_->recalculate(&view_, false));
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->draws.empty());
  const NaviScreenRect hidden = item_->getScreenRect();
  // Having no rectangle shows as zero width, so callers should test the width before using the
  // edges.
  EXPECT_EQ(hidden.right - hidden.left, 0);

  item_->setItemVisible(true);
  PointIconParam missing;
  // Without a texture recalculate still succeeds, as Frame asserts; only the draw list and the
  // rectangle come out empty.
  item_->iconLayers().setIconParam(missing);
  Frame();
  EXPECT_TRUE(item_->draws.empty());
  const NaviScreenRect none = item_->getScreenRect();
  EXPECT_EQ(none.right - none.left, 0);
}

TEST_F(NaviPointItemTest, ScreenRectCoversTheScaledIconAtItsScreenPoint) {
  float factors[navi::kZoomScaleTableSize];
  // With the same factor in all entries the scale is 2 at whatever zoom the posture has.
  for (float& f : factors) f = 2.0f;
  ASSERT_TRUE(item_->setZoomScaleTable(factors, navi::kZoomScaleTableSize));
  Frame();
  const NaviScreenRect r = item_->getScreenRect();
  // The flat posture puts the camera centre at the screen centre (256,
  // 256); the item is 10, 20 pixels away, its centred icon 32 wide.
  EXPECT_EQ(r.right - r.left, 2 * kNaviTextureSize);
  EXPECT_EQ(r.bottom - r.top, 2 * kNaviTextureSize);
  // Centre x is 256 + 10 = 266, so the 32 pixel wide icon spans 250 to 282; centre y is 256 + 20 =
  // 276, spanning 260 to 292. The scale changes the icon's size but not its offset from the
  // camera.
  EXPECT_EQ((r.left + r.right) / 2, 266);
  EXPECT_EQ((r.top + r.bottom) / 2, 276);
}

// --- globe views ---------------------------------------------------------------------

// A view over a working camera set, switched onto its globe camera.
class GlobeNaviView : public point_test::PointTestView {
 public:
  static constexpr int32_t kSide = 512;
  static constexpr double kCentreX = 134217728.0 + 20000000.0;
  static constexpr double kCentreY = 134217728.0 - 50000000.0;
  GlobeNaviView() : rig(kSide, kSide) {
    // Zoom and centre are set before recalculate, so the cameras are built from them.
    rig->setZoomLevel(16.0f);
    rig->setMapCenter(kCentreX, kCentreY, 0.0);
    rig->recalculate();
  }
  // The rig's accessor is not const while this override is. The cast goes through a reference, so
  // callers get the posture of this view's own rig and not of a copy.
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  float getScreenScale() const override { return 1.0f; }
  // The globe camera is reached through the indoor scene constant here. Changing the scene is only
  // half of it: the camera has to be refreshed before the view is used. The test confirms the
  // result with LineViewOnGlobe.
  void ShowGlobe(bool on) {
    rig->state().switchCameraScene(on ? kPostureSceneIndoor : kPostureSceneNormal);
    rig->refreshCamera();
  }
  maptest::MapPostureRig rig;
};

// Stores the whole draw parameter, because the globe test also needs its position, billboard type
// and globe flag.
class DrawingNaviPoint : public MapNaviPointOverlayItem {
 public:
  DrawingNaviPoint(int32_t code, bool threadSafe) : MapNaviPointOverlayItem(code, threadSafe) {}
  bool drawIcon(IMapView*, vitrel::LayoutParameter*, IconDrawParam* param, void*) override {
    draws.push_back(*param);
    return true;
  }
  std::vector<IconDrawParam> draws;
};

// Screen pixels of a longitude and latitude through the view's posture.
bool LonLatScreen(IMapPosture* posture, double lon, double lat, float* sx, float* sy) {
  // The point is taken at height 0 on a sphere of kEarthRadius. The outputs mean something only
  // when the projection returns true, so callers assert on it.
  double p[3];
  LonLatToSphere(lon, lat, 0.0, kEarthRadius, p[0], p[1], p[2]);
  return posture->worldToScreen(p[0], p[1], p[2], *sx, *sy);
}

// On the globe the car's labels hang off the car's point on the sphere:
// each stands its pixel offset from the car on the screen, along the map's
// axes as the globe camera shows them at the car, a label lying on the
// ground is sized to the ground of its pixels there and a facing one keeps
// its pixel size. Back on the plane they are placed by world offsets again.
TEST(NaviPointGlobeTest, LabelsHangOffTheCarsPointOnTheSphereAtTheirPixelOffsets) {
  GlobeNaviView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->setMapView(&view);
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<DrawingNaviPoint>>(0, true);
  DrawingNaviPoint* item = proxy->impl();
  item->setOwner(overlay->getImpl());
  ASSERT_TRUE(point_test::AddTexture(view.textures, kNaviTexture, kNaviTextureSize, kNaviTextureSize,
                                     kMapOverlayIconAnchorCenter));
  ASSERT_TRUE(point_test::AddTexture(view.textures, kNaviLabelTexture, kNaviTextureSize, kNaviTextureSize,
                                     kMapOverlayIconAnchorCenter));
  PointIconParam param;
  for (PointIconLayer& layer : param.layers) layer.textureId = kNaviTexture;
  item->iconLayers().setIconParam(param);
  // The car stands exactly on the centre the rig was given, in view of the globe camera.
  item->setPosition({GlobeNaviView::kCentreX, GlobeNaviView::kCentreY, 0.0}, kOverlayCoordWorld20, false);
  item->setBillboardType(kIconBillboardFlat);
  // Offsets are in pixels, x to the east and y to the south. They cover both axes, both signs and
  // both billboard types.
  const struct {
    double dx, dy;
    int32_t billboard;
  } kLabels[] = {
      {40.0, -30.0, kIconBillboardFlat}, {-60.0, 0.0, kIconBillboardFacing}, {0.0, 80.0, kIconBillboardFlat}};
  for (int32_t i = 0; i < 3; ++i) {
    PointSubIcon label;
    label.id = i + 1;
    label.textureId = kNaviLabelTexture;
    label.offsetX = kLabels[i].dx;
    label.offsetY = kLabels[i].dy;
    label.billboardType = kLabels[i].billboard;
    ASSERT_TRUE(item->subIcons().addSubIcon(label));
  }
  // The result of recalculate is not checked here; the assertion on four draws after each frame
  // catches a frame that failed.
  auto frame = [&]() {
    item->draws.clear();
    item->recalculate(&view, false);
    item->Layout(nullptr);
  };

  view.ShowGlobe(true);
  // Without this check a scene switch that had no effect would only show up later as puzzling
  // position errors.
  ASSERT_TRUE(LineViewOnGlobe(&view));
  frame();
  // One car icon and three labels. The car comes first, so label i is draw i + 1.
  ASSERT_EQ(item->draws.size(), 4u);
  IMapPosture* posture = view.getPosture();
  // A reference into draws, which the next frame() clears, so it must not be read after that call.
  const IconDrawParam& car = item->draws[0];
  ASSERT_TRUE(car.onGlobe);
  float carX = 0.0f, carY = 0.0f;
  ASSERT_TRUE(LonLatScreen(posture, car.position[0], car.position[1], &carX, &carY));
  // The screen directions of the map's x (east) and y (south) axes at the
  // car, as the globe camera shows them.
  float eastX = 0.0f, eastY = 0.0f, northX = 0.0f, northY = 0.0f;
  // The axes are measured by projecting points a thousandth of a degree east and north of the car
  // and taking the differences on the screen.
  ASSERT_TRUE(LonLatScreen(posture, car.position[0] + 1e-3, car.position[1], &eastX, &eastY));
  ASSERT_TRUE(LonLatScreen(posture, car.position[0], car.position[1] + 1e-3, &northX, &northY));
  const double eastLength = hypot(eastX - carX, eastY - carY);
  const double northLength = hypot(northX - carX, northY - carY);
  // A probe that moved less than a pixel would give a direction made mostly of rounding, so the
  // test stops before dividing by such a length.
  ASSERT_GT(eastLength, 1.0);
  ASSERT_GT(northLength, 1.0);
  const double xAxis[2] = {(eastX - carX) / eastLength, (eastY - carY) / eastLength};
  // North is negated because label offsets grow to the south.
  const double yAxis[2] = {-(northX - carX) / northLength, -(northY - carY) / northLength};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const IconDrawParam& d = item->draws[static_cast<size_t>(i) + 1];
    EXPECT_TRUE(d.onGlobe);
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(LonLatScreen(posture, d.position[0], d.position[1], &x, &y));
    // Label 0 should stand 40 times the x axis minus 30 times the y axis away from the car; with
    // axes lined up with the screen that would be (40, -30). The tolerance is 1.5 pixels.
    EXPECT_NEAR(x - carX, kLabels[i].dx * xAxis[0] + kLabels[i].dy * yAxis[0], 1.5);
    EXPECT_NEAR(y - carY, kLabels[i].dx * xAxis[1] + kLabels[i].dy * yAxis[1], 1.5);
    EXPECT_EQ(d.billboardType, kLabels[i].billboard);
    if (kLabels[i].billboard == kIconBillboardFacing) {
      EXPECT_FLOAT_EQ(d.size[0], static_cast<float>(kNaviTextureSize));
    } else {
      // Sized as the car's ground quad is: the same factor over its pixels.
      EXPECT_NEAR(d.size[0] / kNaviTextureSize, car.size[0] / kNaviTextureSize, 0.02 * car.size[0] / kNaviTextureSize);
      // Makes sure the ground factor is not 1 here; otherwise the ratio check above would also
      // pass for labels left at their pixel size.
      EXPECT_NE(d.size[0], static_cast<float>(kNaviTextureSize));
    }
  }

  view.ShowGlobe(false);
  frame();
  ASSERT_EQ(item->draws.size(), 4u);
  for (const IconDrawParam& d : item->draws) EXPECT_FALSE(d.onGlobe);
  // The first label is 40 pixels east of the car, so on the plane its world x differs by the
  // length of 40 pixels at this zoom.
  EXPECT_NEAR(item->draws[1].position[0] - item->draws[0].position[0], posture->getPixelUnitLength(40.0f), 1e-3);
  // There is no fixture here, so the links are undone by hand before the locals are destroyed.
  item->setOwner(nullptr);
  overlay->getImpl()->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
