/*
 * Checks that a wing arrow item turns a style, a path, a range and a position ratio into the right
 * draw call, without a GPU. A test view supplies the framework, the shared textures, the zoom and
 * the scale. A recording subclass stands at the end of the item's layout and keeps what would have
 * been drawn. Most tests set a style and a path, choose a zoom, run a layout, then read the
 * recorded meshes or the tip and tail the layout left in the item. Style and points must both be
 * set before a layout, or nothing is recorded.
 */
#include "overlay/arrow/map_wing_arrow_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "overlay/arrow/arrow_textures.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/render/map_core_resources.h"
#include "overlay/core/tests/null_gpu_texture.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// World units per pixel. Because it is not 1, a size computed without it fails the checks: width
// 10 gives a half width of 2 x 10 x 0.5 = 10 units, not 5.
constexpr float kWingUnitsPerPixel = 2.0f;

class WingPosture : public point_test::FlatPosture {
 public:
  float getPixelUnit() const override { return kWingUnitsPerPixel; }
};

// The layout receives only the framework, so the textures have to be reachable through the
// framework's service table. This view owns both the framework and the resource component and
// registers one with the other.
class WingTestView : public point_test::PointTestView {
 public:
  WingTestView() {
    // The service table is used only after Init succeeds. The same flag guards the removal in the
    // destructor, and SetUp stops the test when it is false.
    ready = framework.Init();
    resources = vitrel::MakeSmart<maco::MapCoreResourceComponent>();
    if (ready) vitrel::ServiceTable(&framework).Add(maco::kMapCoreResourcesService, resources.Get());
  }
  // The body runs before the members are destroyed, so the entry is removed while both the
  // framework and the component still exist. Of the two, resources is declared later and is
  // therefore destroyed first.
  ~WingTestView() override {
    if (ready) vitrel::ServiceTable(&framework).Remove(maco::kMapCoreResourcesService);
  }
  IMapViewPosture* getPosture() const override { return const_cast<WingPosture*>(&wingPosture); }
  vitrel::Framework* GetMapEnv() const override { return const_cast<vitrel::Framework*>(&framework); }
  float getScreenScale() const override { return screenScale; }

  float screenScale = 1.0f;
  WingPosture wingPosture;
  vitrel::Framework framework;
  bool ready = false;
  vitrel::SmartPtr<maco::MapCoreResourceComponent> resources;
};

// A texture that stands for a host image.
using WingHostTexture = gpu_test::NullGpuTexture;

// One recorded call. The attributes are copied by value, but the data pointers inside them still
// point at the item's own buffers, so the surface vertices are copied separately. The texture
// pointers are compared for identity and own nothing.
struct WingDraw {
  FineArrowRenderAttr surface;
  FineArrowRenderAttr wall;
  vitrel::Texture* surfaceTexture;
  vitrel::Texture* wallTexture;
  std::vector<ArrowFineVertex> surfaceVertices;
};

class RecordingWingItem : public MapWingArrowOverlayItem {
 public:
  RecordingWingItem(int32_t code, bool lock) : MapWingArrowOverlayItem(code, lock) {}
  // Does not call the base method, so the layout ends here and nothing is submitted for rendering.
  void drawWinged(IMapView*, vitrel::LayoutParameter*, FineArrowRenderAttr* surface, FineArrowRenderAttr* wall,
                  vitrel::Texture* surfaceTexture, vitrel::Texture* wallTexture) override {
    WingDraw d{*surface, *wall, surfaceTexture, wallTexture, {}};
    const auto* v = static_cast<const ArrowFineVertex*>(surface->vertexData);
    // The vertex count comes from the byte size: 480 bytes at 60 a vertex are 8 vertices. At 0
    // bytes the range is empty and nothing is read, which the head without wings relies on.
    d.surfaceVertices.assign(v, v + surface->vertexBytes / sizeof(ArrowFineVertex));
    draws.push_back(d);
  }
  std::vector<WingDraw> draws;
};

// Zoom styles: width 10 at level 10, 30 at level 20.
const char kZoomStyle[] = R"([{"type":0,"width":10,"headWidthRate":1,"headAngle":90,"level":[10]},)"
                          R"({"type":0,"width":30,"headWidthRate":1,"headAngle":90,"level":[20]}])";

class WingItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.ready);
    view_.resources->addTexture(ArrowTextureKey(kArrowSurfaceTextureName), surface_.Get());
    view_.resources->addTexture(ArrowTextureKey(kArrowWallTextureName), wall_.Get());
    overlay_ = CreateOverlayByType(kMapOverlayTypeArrow, false);
    overlay_->setMapView(&view_);
    // The proxy is built around the recording subclass instead of coming from the factory; the
    // cast in wing() depends on that.
    item_ = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingWingItem>>(0, false);
    overlay_->addItem(item_);
    cx_ = view_.wingPosture.cx;
    cy_ = view_.wingPosture.cy;
  }
  // Empties the overlay and cuts its link to the view before any member of the fixture is
  // destroyed.
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  RecordingWingItem* wing() { return static_cast<RecordingWingItem*>(item_->getImpl()); }
  void SetStyle(const std::string& text) {
    // The text is passed as bytes with an explicit length that leaves out the terminating zero.
    wing()->setArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  }
  // A straight path of 1000 units along x, centred on the view.
  void SetLine() {
    const Coord3D<double> points[] = {{cx_ - 500, cy_, 0}, {cx_, cy_, 0}, {cx_ + 500, cy_, 0}};
    wing()->setPoints(points, 3, kOverlayCoordWorld20);
  }
  size_t LayOut() {
    // Earlier records are dropped, so the result counts this layout alone: 1 when the arrow was
    // drawn, 0 when the item had nothing to draw.
    wing()->draws.clear();
    vitrel::LayoutParameter layout(&view_.framework);
    wing()->Layout(&layout);
    return wing()->draws.size();
  }

  // Declared first and so destroyed last, after the overlay, the item and the texture handles.
  WingTestView view_;
  vitrel::SmartPtr<WingHostTexture> surface_ = vitrel::MakeSmart<WingHostTexture>();
  vitrel::SmartPtr<WingHostTexture> wall_ = vitrel::MakeSmart<WingHostTexture>();
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_;
  double cx_ = 0.0;
  double cy_ = 0.0;
};

TEST_F(WingItemTest, FactoryMakesTheWingedArrowOnTheFlatOne) {
  MapOverlayItemWrap made = CreateOverlayItemByType(kMapOverlayItemTypeWingArrow, 0, false);
  ASSERT_TRUE(made);
  auto* item = dynamic_cast<MapWingArrowOverlayItem*>(made->getImpl());
  ASSERT_NE(item, nullptr);
  // The item type is a set of bits: a winged arrow carries its own bit and that of the plain arrow
  // as well.
  EXPECT_NE(item->getItemType() & kMapOverlayItemTypeWingArrow, 0u);
  EXPECT_NE(item->getItemType() & kMapOverlayItemTypePlainArrow, 0u);
  EXPECT_FALSE(item->solidStyle().getCutAtSharpTurn()) << "thinning off unless switched on";
  float start = 0.0f;
  float end = 0.0f;
  item->getRange(start, end);
  EXPECT_FLOAT_EQ(start, kWingDefaultRangeStart);
  EXPECT_FLOAT_EQ(end, kWingDefaultRangeEnd);
}

TEST_F(WingItemTest, RatiosOutsideZeroToOneBecomeOne) {
  struct Case {
    double ratio;
    double stored;
  };
  // Values out of range do not go to the nearest bound: -0.5 becomes 1, not 0. NAN also becomes 1,
  // while both ends of the range are kept as they are.
  const Case cases[] = {{-0.5, 1.0}, {2.0, 1.0}, {0.25, 0.25}, {NAN, 1.0}, {0.0, 0.0}, {1.0, 1.0}};
  for (const Case& c : cases) {
    // Starts each case from 0.5, so a stored 1 must come from the call under test and not from the
    // case before.
    wing()->setPositionRatio(0.5);
    wing()->setPositionRatio(c.ratio);
    EXPECT_DOUBLE_EQ(wing()->getPositionRatio(), c.stored) << c.ratio;
  }
}

TEST_F(WingItemTest, TheTipLiesAtItsShareOfTheRangeAndTheTailOneHeadBehind) {
  SetStyle(kZoomStyle);
  SetLine();
  view_.wingPosture.zoom = 10.0f;
  struct Case {
    float start, end;
    double ratio;
    double tipX;  // along the 1000-unit line from cx - 500
  };
  // The tip's share of the line is start + ratio x (end - start). For 0.1 to 1 at ratio 0.5 that
  // is 0.1 + 0.45 = 0.55, or 550 units; for 0.2 to 0.4 it is 0.3, or 300 units.
  const Case cases[] = {
      {0.1f, 1.0f, 0.0, 100.0},  // the default range at ratio 0: 10 %
      {0.1f, 1.0f, 0.5, 550.0}, {0.1f, 1.0f, 1.0, 1000.0}, {-1.0f, 2.0f, 0.5, 500.0},  // clamped to 0..1
      {0.2f, 0.4f, 0.5, 300.0},
  };
  for (const Case& c : cases) {
    wing()->setRange(c.start, c.end);
    wing()->setPositionRatio(c.ratio);
    ASSERT_EQ(LayOut(), 1u) << c.ratio;
    // The range is given in floats, and 0.1f x 1000 is already off by about 1.5e-6, hence the
    // wider tolerance along x than along y.
    EXPECT_NEAR(wing()->lastTip().x, cx_ - 500 + c.tipX, 1e-3) << c.start << " " << c.ratio;
    EXPECT_NEAR(wing()->lastTip().y, cy_, 1e-9);
    // head = scale (2 units a pixel) x width 10 x 0.5 x headWidthRate 1.
    EXPECT_NEAR(wing()->lastTip().x - wing()->lastTail().x, 10.0, 1e-3) << c.ratio;
  }
}

TEST_F(WingItemTest, TheDrawnPartsCarryTheMeshTexturesAndHalfWidth) {
  SetStyle(kZoomStyle);
  SetLine();
  view_.wingPosture.zoom = 15.0f;
  ASSERT_EQ(LayOut(), 1u);
  const WingDraw& d = wing()->draws[0];
  EXPECT_EQ(d.surfaceTexture, surface_.Get());
  EXPECT_EQ(d.wallTexture, wall_.Get());
  EXPECT_EQ(d.surface.vertexBytes, 8u * 60u);
  EXPECT_EQ(d.surface.indexBytes, 12u * 2u);
  // The surface is an indexed triangle list, so 12 indices make 12 / 3 = 4 triangles.
  EXPECT_EQ(d.surface.primitiveCount, 4u);
  EXPECT_EQ(d.wall.vertexBytes, 14u * 60u);
  EXPECT_EQ(d.wall.primitiveCount, 12u) << "a strip of 14 vertices";
  // The wall strip takes its vertices in order and needs no indexes; 14 vertices give 14 - 2 = 12
  // triangles.
  EXPECT_EQ(d.wall.indexData, nullptr);
  // Zoom 15 halfway between the levels: width 20, half width 2 x 0.5 x 20.
  EXPECT_NEAR(d.surface.width, 20.0f, 1e-4);
  EXPECT_FLOAT_EQ(d.wall.width, d.surface.width);
  EXPECT_NEAR(wing()->entryWidthAtSelection(&view_), 20.0f, 1e-4);
  // Head angle 90: the wings one unit aside, one unit behind the tip.
  EXPECT_NEAR(d.surfaceVertices[1].offset1[0], -1.0f, 1e-5);
  // Either wing may come first, so only the distance aside is checked and not its sign. With half
  // of 90 degrees, tan 45 = 1 makes the reach aside equal to the reach behind.
  EXPECT_NEAR(fabsf(d.surfaceVertices[1].offset1[1]), 1.0f, 1e-5);
}

TEST_F(WingItemTest, AHeadWithoutWingsHandsOverNoNegativeCounts) {
  SetStyle(R"([{"type":0,"width":10,"headAngle":0,"level":[1]}])");
  SetLine();
  // The draw call is still made once, with empty parts, so whoever receives it has to test IsValid
  // before using them.
  ASSERT_EQ(LayOut(), 1u);
  const WingDraw& d = wing()->draws[0];
  EXPECT_EQ(d.surface.vertexBytes, 0u);
  EXPECT_EQ(d.surface.primitiveCount, 0u);
  EXPECT_EQ(d.wall.vertexBytes, 0u);
  EXPECT_EQ(d.wall.primitiveCount, 0u) << "(0 / 60) - 2 is no count";
  EXPECT_FALSE(d.surface.IsValid());
  EXPECT_FALSE(d.wall.IsValid());
}

TEST_F(WingItemTest, OpacityReachesTheDrawnVertices) {
  SetStyle(kZoomStyle);
  SetLine();
  ASSERT_EQ(LayOut(), 1u);
  // Kept as a value, because the next LayOut clears the recorded draws.
  const float built = wing()->draws[0].surfaceVertices[0].color[3];
  wing()->setAlpha(0.5);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_FLOAT_EQ(wing()->draws[0].surfaceVertices[0].color[3], built * 0.5f);
  // Going back to 1 must restore the built opacity exactly. If the factor were multiplied into the
  // stored colour, the earlier 0.5 would remain.
  wing()->setAlpha(1.0);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_FLOAT_EQ(wing()->draws[0].surfaceVertices[0].color[3], built);
}

TEST_F(WingItemTest, StylesThatDoNotParseOrHaveNoLevelsChangeNothing) {
  SetStyle(kZoomStyle);
  SetLine();
  view_.wingPosture.zoom = 10.0f;
  ASSERT_EQ(LayOut(), 1u);
  const float width = wing()->currentEntry()->width;
  // In turn: an entry without levels, text that is not JSON, and an object where an array is
  // expected. The width 99 would show up if one of them were taken.
  const char* const rejected[] = {R"([{"type":0,"width":99}])", "not json", R"({"width":99,"level":[10]})"};
  for (const char* text : rejected) {
    SetStyle(text);
    // A null pointer with a nonzero length must also leave the current style in place.
    wing()->setArrowStyleParam(nullptr, 4);
    ASSERT_EQ(LayOut(), 1u) << text;
    ASSERT_NE(wing()->currentEntry(), nullptr);
    EXPECT_FLOAT_EQ(wing()->currentEntry()->width, width) << text;
  }
}

TEST_F(WingItemTest, WithoutAStyleOrWithOnly3DPointsOutsideThe3DStateNothingIsDrawn) {
  SetLine();
  EXPECT_EQ(LayOut(), 0u) << "no style";
  MapOverlayItemWrap other = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingWingItem>>(0, false);
  overlay_->addItem(other);
  auto* only3D = static_cast<RecordingWingItem*>(other->getImpl());
  const std::string style = kZoomStyle;
  only3D->setArrowStyleParam(reinterpret_cast<const uint8_t*>(style.data()), static_cast<uint32_t>(style.size()));
  const Coord3D<double> points[] = {{cx_ - 100, cy_, 0}, {cx_ + 100, cy_, 0}};
  // This item has a style but no plain points, so the empty result below comes from the points and
  // not from a missing style.
  only3D->setPoints3D(points, 2, kOverlayCoordWorld20);
  EXPECT_EQ(only3D->points3DCount(), 2);
  // LayOut works on the fixture's own item, so this second item is laid out directly.
  vitrel::LayoutParameter layout(&view_.framework);
  only3D->Layout(&layout);
  EXPECT_TRUE(only3D->draws.empty());
  only3D->setPoints3D(points, 1, kOverlayCoordWorld20);
  EXPECT_EQ(only3D->points3DCount(), 2) << "one point changes nothing";
}

TEST_F(WingItemTest, TheOverlaysRecordIsCopiedAndScaledWithoutTouchingTheShared) {
  vitrel::SmartPtr<ArrowStyleRecord> shared =
      ParseArrowStyleText(kArrowStyleKindWing, reinterpret_cast<const uint8_t*>(kZoomStyle), sizeof kZoomStyle - 1);
  ASSERT_TRUE(shared);
  const float before = shared->entryAt(0)->width;
  // The view's screen scale 2 doubles the widths the item draws with.
  view_.screenScale = 2.0f;
  wing()->setOverlayArrowStyle(shared);
  SetLine();
  view_.wingPosture.zoom = 10.0f;
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_FLOAT_EQ(shared->entryAt(0)->width, before) << "the shared record is not changed";
  EXPECT_FLOAT_EQ(wing()->currentEntry()->width, 2.0f * before) << "the item draws a scaled copy";
  // The overlay lets go of its record (a new parse, or its end): the item
  // keeps drawing with its copy.
  shared.Reset();
  ASSERT_EQ(LayOut(), 1u);
  // Still twice the original after another layout: the factor is applied to the copy once and does
  // not build up to 4.
  EXPECT_FLOAT_EQ(wing()->currentEntry()->width, 2.0f * before);
}

TEST_F(WingItemTest, AnimationsDriveThePositionAndTheirEndResetsIt) {
  SetStyle(kZoomStyle);
  SetLine();
  // A ratio set while no animation runs holds across layouts.
  wing()->setPositionRatio(0.4);
  // Two layouts in a row, since a layout without an animation must leave the ratio alone.
  ASSERT_EQ(LayOut(), 1u);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_DOUBLE_EQ(wing()->getPositionRatio(), 0.4);
  // A finished animation puts the tip at the range end.
  OverlayAnimationWrap finished = vitrel::MakeSmart<OverlayAnimation>(1);
  finished->start();
  finished->end();
  ASSERT_TRUE(wing()->setAnimation(finished));
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_DOUBLE_EQ(wing()->getPositionRatio(), 1.0);
  EXPECT_NEAR(wing()->lastTip().x, cx_ + 500, 1e-3);
  // Removing it restarts the arrow from the range start.
  wing()->setAnimation(OverlayAnimationWrap());
  // Checked before the next layout: removing the animation resets the ratio at once, and the tip
  // is then read after a layout has used it.
  EXPECT_DOUBLE_EQ(wing()->getPositionRatio(), 0.0);
  ASSERT_EQ(LayOut(), 1u);
  EXPECT_NEAR(wing()->lastTip().x, cx_ - 500 + 100, 1e-3) << "the tip back at the range start";
}

TEST_F(WingItemTest, AnchorOfAGeographicPointIsStoredInWorldUnits) {
  wing()->setAnchor(kOverlayCoordWorld20, 10.0, 20.0, 0.0);
  double x = 0, y = 0, z = 0;
  wing()->getAnchor(x, y, z);
  EXPECT_DOUBLE_EQ(x, 10.0);
  EXPECT_DOUBLE_EQ(y, 20.0);
  wing()->setAnchor(kOverlayCoordLonLat, 116.0, 40.0, 0.0);
  wing()->getAnchor(x, y, z);
  double ex = 0, ey = 0;
  // The expected values come from the converter itself, so the test shows that the anchor is
  // converted when set, not that the projection formula is right.
  LonLatToPixel20(116.0, 40.0, ex, ey);
  EXPECT_NEAR(x, ex, 1e-6);
  EXPECT_NEAR(y, ey, 1e-6);
}

}  // namespace
}  // namespace veld
