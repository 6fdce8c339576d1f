// The point item's state (positions, icon parameters, sub-icons, card
// markers) and its frame: layer bounds, the draw pass with its ghost
// copies and sky cut-off, the click tests and grid placement.
#include "overlay/point/item/map_point_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <vector>

#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/overlay_placement_grid.h"
#include "overlay/core/render/layout_textures.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/base/state_ids.h"

namespace veld {
namespace {

// The size of the test cards (their layouts' boxes at density 1).
constexpr float kPointCardBoxWidth = 128.0f;
constexpr float kPointCardBoxHeight = 32.0f;

using point_test::MadeMarkers;
using point_test::PointTestView;
using point_test::RecordingPointItem;

constexpr int32_t kLayer0 = 10, kLayer1 = 11, kLayer2 = 12, kSub = 20;

PointIconParam Params(int32_t a, int32_t b, int32_t c) {
  PointIconParam p;
  p.layers[0].textureId = a;
  p.layers[1].textureId = b;
  p.layers[2].textureId = c;
  return p;
}

// --- state -----------------------------------------------------------------

TEST(MapPointOverlayItemTest, SetPositionIgnoresUnsetAndKeepsInvalidMarkers) {
  MapPointOverlayItem item(0, false);
  Coord3D<double> out;
  // A world position at x = 0 changes nothing, not even the type.
  item.setPosition({0.0, 5000.0, 1.0}, kOverlayCoordWorld20, true);
  item.setPosition({5000.0, 1e-9, 1.0}, kOverlayCoordWorld20, true);
  item.getPosition(out, kOverlayCoordWorld20);
  EXPECT_EQ(0.0, out.x);
  EXPECT_EQ(kOverlayCoordWorld20, item.getPositionType());

  // The first valid position is also the origin; later ones keep it.
  item.setPosition({1000.0, 2000.0, 3.0}, kOverlayCoordWorld20, false);
  item.setPosition({4000.0, 5000.0, 6.0}, kOverlayCoordWorld20, false);
  item.getPosition(out, kOverlayCoordWorld20);
  EXPECT_EQ(4000.0, out.x);
  EXPECT_EQ(6.0, out.z);

  // The invalid marker: stored as it came with the old height, no refresh.
  item.setNeedUpdate(false);
  item.setPosition({-9999999.0, -9999999.0, 5.0}, kOverlayCoordLonLat, true);
  EXPECT_FALSE(item.isNeedUpdate());
  EXPECT_EQ(kOverlayCoordLonLat, item.getPositionType());
  item.getPosition(out, kOverlayCoordLonLat, false);
  Coord3D<double> raw;
  // Read back in the stored type through the world getter is not possible
  // (types differ); the screen-type getter leaves `out` alone as well.
  item.getPosition(raw, kOverlayCoordScreen);
  EXPECT_EQ(0.0, raw.x);

  // A valid geographic position is kept in world units; its height comes
  // back in metres.
  MapPointOverlayItem geo(0, false);
  geo.setPosition({116.4, 39.9, 100.0}, kOverlayCoordLonLat, true);
  EXPECT_TRUE(geo.isNeedUpdate());
  EXPECT_EQ(kOverlayCoordWorld20, geo.getPositionType());
  geo.getPosition(out, kOverlayCoordLonLat);
  EXPECT_NEAR(116.4, out.x, 1e-5);
  EXPECT_NEAR(39.9, out.y, 1e-5);
  EXPECT_NEAR(100.0, out.z, 1e-3);
  // The offset is added unless left out.
  geo.setPositionHook({10.0, 20.0, 0.0}, kOverlayCoordWorld20);
  Coord3D<double> with, without;
  geo.getPosition(with, kOverlayCoordWorld20, true);
  geo.getPosition(without, kOverlayCoordWorld20, false);
  EXPECT_DOUBLE_EQ(10.0, with.x - without.x);
  EXPECT_DOUBLE_EQ(20.0, with.y - without.y);
}

TEST(MapPointOverlayItemTest, TheItemFactoryMakesPointItemsForThePointBit) {
  MapOverlayItemWrap item = CreateOverlayItemByType(kMapOverlayItemTypePoint, 7, true);
  ASSERT_TRUE(item);
  auto* point = dynamic_cast<MapPointOverlayItem*>(ItemImpl(item));
  ASSERT_NE(nullptr, point);
  EXPECT_EQ(7, point->getItemCode());
  EXPECT_TRUE(point->isThreadSafe());
  EXPECT_EQ(kMapOverlayItemTypePoint, item->getItemType());
  EXPECT_EQ(point, dynamic_cast<MapPointOverlayItemProxy*>(item.Get())->impl());
}

TEST(MapPointOverlayItemTest, IconParamsFillTheFocusSetUntilItIsComplete) {
  MapPointOverlayItem item(0, false);
  PointIconParam focus;
  item.iconLayers().setIconParam(Params(1, -1, 3));
  item.iconLayers().getFocusIconParam(focus);
  EXPECT_EQ(1, focus.layers[0].textureId);
  item.iconLayers().setFocusIconParam(Params(7, 8, 9));
  item.iconLayers().setIconParam(Params(4, 5, 6));
  item.iconLayers().getFocusIconParam(focus);
  EXPECT_EQ(7, focus.layers[0].textureId);
  PointIconParam normal;
  item.iconLayers().getIconParam(normal);
  EXPECT_EQ(5, normal.layers[1].textureId);
}

// Two overlapping quads published for taps: the later one wins a hit, a
// hidden or untappable icon is never hit, and only visible icons count for
// a rectangle.
TEST(MapPointOverlayItemTest, PublishedSubIconTapsAndRects) {
  auto square = [](double x0, double y0, double x1, double y1) {
    PointSubIcon s;
    const double c[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    std::copy(c, c + 8, s.corners);
    return s;
  };
  PointSubIconTaps taps;
  EXPECT_EQ(-1, taps.hitTest(5.0, 5.0)) << "nothing published yet";
  std::vector<PointSubIcon> icons = {square(0, 0, 10, 10), square(5, 5, 15, 15), square(20, 0, 30, 10),
                                     square(40, 0, 50, 10)};
  icons[2].hitTestable = false;
  icons[3].visible = false;
  taps.reserve(icons.size());
  taps.publish(icons);
  const struct {
    double x, y;
    int32_t hit;
  } hits[] = {{2, 2, 0}, {7, 7, 1}, {14, 14, 1}, {25, 5, -1}, {45, 5, -1}, {17, 17, -1}};
  for (const auto& h : hits) EXPECT_EQ(h.hit, taps.hitTest(h.x, h.y)) << h.x << "," << h.y;
  const struct {
    double left, top, right, bottom;
    bool overlaps;
  } rects[] = {
      {22, 2, 24, 4, true},      // visible though not tappable
      {42, 2, 44, 4, false},     // hidden
      {16, 0, 19, 20, false},    // between the quads
      {-5, -5, 0, 0, true},      // touching the top left corner from outside
      {15, 15, 18, 18, false},   // starting on the right and bottom edges
      {100, 0, 110, 10, false},  // far right
  };
  for (const auto& r : rects) {
    EXPECT_EQ(r.overlaps, taps.overlapsRect(r.left, r.top, r.right, r.bottom)) << r.left << "," << r.top;
  }
  taps.clear();
  EXPECT_EQ(-1, taps.hitTest(2.0, 2.0));
  EXPECT_FALSE(taps.overlapsRect(0, 0, 50, 50));
}

TEST(MapPointOverlayItemTest, EqualSubIconsAreRefused) {
  MapPointOverlayItem item(0, false);
  PointSubIcon s;
  s.id = 3;
  s.textureId = kSub;
  s.offsetX = 12.0;
  ASSERT_TRUE(item.subIcons().addSubIcon(s));
  PointSubIcon computed = s;
  computed.corners[0] = 99.0;  // written by layout, not compared
  computed.unread[0] = 1;
  EXPECT_FALSE(item.subIcons().addSubIcon(computed));
  PointSubIcon nearly = s;
  nearly.offsetX += 1e-9;
  EXPECT_FALSE(item.subIcons().addSubIcon(nearly));
  PointSubIcon other = s;
  other.alpha = 0.5;
  EXPECT_TRUE(item.subIcons().addSubIcon(other));
  PointSubIcon hidden = s;
  hidden.visible = false;
  EXPECT_TRUE(item.subIcons().addSubIcon(hidden));
  EXPECT_EQ(3, item.subIcons().getSubIconCount());
  EXPECT_EQ(nullptr, item.subIcons().getSubIconAt(3));
  EXPECT_EQ(3, item.subIcons().findSubIcon(3)->id);
  EXPECT_EQ(nullptr, item.subIcons().findSubIcon(4));
}

class PointCardMarkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MadeMarkers().clear();
    SetPointCardMarkerFactory(&point_test::MakeRecordingMarker);
  }
  void TearDown() override {
    SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
    MadeMarkers().clear();
  }
};

TEST_F(PointCardMarkerTest, MarkersAreCreatedOnlyAtTheNextIndex) {
  MapPointOverlayItem item(0, false);
  int context = 0;
  item.cardMarkers().setCardMarkerContext(&context);
  PointCardMarkerBox box;
  // Index 5 of an empty list names no marker and makes none.
  EXPECT_FALSE(item.cardMarkers().getCardMarkerBoxAt(5, 0, box));
  EXPECT_EQ(0u, item.cardMarkers().getCardMarkerCount(0));
  EXPECT_TRUE(item.cardMarkers().getCardMarkerBoxAt(0, 0, box));
  EXPECT_TRUE(item.cardMarkers().setCardMarkerEnabled(1, 0, false));
  EXPECT_FALSE(item.cardMarkers().setCardMarkerEnabled(3, 0, false));
  EXPECT_EQ(2u, item.cardMarkers().getCardMarkerCount(0));
  EXPECT_EQ(0u, item.cardMarkers().getCardMarkerCount(1));
  ASSERT_EQ(2u, MadeMarkers().size());
  EXPECT_FALSE(MadeMarkers()[0]->publish);
  EXPECT_EQ(&context, MadeMarkers()[0]->context);
  EXPECT_FALSE(MadeMarkers()[1]->enabled);

  // Scale and context reach every marker of both states.
  EXPECT_TRUE(item.cardMarkers().setCardMarkerVisible(0, 1, false, true));
  item.setScale(2.0, 2.0, 1.0);
  for (const auto& m : MadeMarkers()) EXPECT_EQ(2.0f, m->scale);

  // Infos go to marker i; deferred ones through the deferred path.
  std::vector<CardMarkerInfo> infos(3);
  item.cardMarkers().setCardMarkerInfos(infos, 2.0f, 0);
  item.cardMarkers().setCardMarkerInfosDeferred(infos, 2.0f, 0);
  EXPECT_EQ(3u, item.cardMarkers().getCardMarkerCount(0));
  EXPECT_EQ(1, MadeMarkers()[0]->infos);
  EXPECT_EQ(1, MadeMarkers()[0]->deferredInfos);

  // Without a factory nothing can be created and the operations fail.
  SetPointCardMarkerFactory(nullptr);
  MapPointOverlayItem bare(0, false);
  EXPECT_FALSE(bare.cardMarkers().getCardMarkerBoxAt(0, 0, box));
  EXPECT_FALSE(bare.cardMarkers().isCardMarkerShown(0, 0));
}

TEST(MapPointOverlayItemTest, GeographicPointsAreKeptInWorldUnits) {
  MapPointOverlayItem item(0, false);
  item.points().setPoints({{116.4, 39.9, 100.0}, {-73.9, 40.7, 0.0}}, kOverlayCoordLonLat);
  std::vector<Coord3D<double>> world, geo;
  item.points().getPoints(world, kOverlayCoordWorld20);
  ASSERT_EQ(2u, world.size());
  EXPECT_GT(world[0].x, world[1].x);
  item.points().getPoints(geo, kOverlayCoordLonLat);
  ASSERT_EQ(2u, geo.size());
  EXPECT_NEAR(116.4, geo[0].x, 1e-5);
  EXPECT_NEAR(-73.9, geo[1].x, 1e-5);
  EXPECT_NEAR(40.7, geo[1].y, 1e-5);
  // Screen points are kept as they are and not read back as world points.
  item.points().setPoints({{5.0, 6.0, 0.0}}, kOverlayCoordScreen);
  world.clear();
  item.points().getPoints(world, kOverlayCoordWorld20);
  EXPECT_TRUE(world.empty());
}

TEST_F(PointCardMarkerTest, PointsModeChangesClearTheVariantsOnce) {
  MapPointOverlayItem item(0, false);
  PointCardMarkerBox box;
  ASSERT_TRUE(item.cardMarkers().getCardMarkerBoxAt(0, 0, box));
  item.points().setPointsMode(2);
  item.points().setPointsMode(2);
  EXPECT_EQ(2, item.points().getPointsMode());
  EXPECT_EQ(1, MadeMarkers()[0]->variantClears);
}

TEST(PointGeometryTest, PolygonsIntersectByVerticesOrCrossingEdges) {
  const double square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  struct Case {
    const char* what;
    double other[8];
    bool expected;
  };
  const Case cases[] = {
      {"a vertex inside", {5, 5, 20, 5, 20, 20, 5, 20}, true},
      {"wholly inside", {2, 2, 8, 2, 8, 8, 2, 8}, true},
      {"wholly around", {-5, -5, 15, -5, 15, 15, -5, 15}, true},
      {"a cross: edges only", {-5, 4, 15, 4, 15, 6, -5, 6}, true},
      {"touching an edge", {10, 0, 20, 0, 20, 10, 10, 10}, false},
      {"apart", {11, 0, 20, 0, 20, 10, 11, 10}, false},
      {"a diamond past the corner", {12, 10, 14, 12, 12, 14, 10, 12}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, PolygonsIntersect(square, 4, c.other, 4)) << c.what;
    EXPECT_EQ(c.expected, PolygonsIntersect(c.other, 4, square, 4)) << c.what << " (swapped)";
  }
  // The even-odd rule with a bounding rectangle: outside it is outside.
  const double bound[4] = {0, 0, 5, 5};
  EXPECT_TRUE(IsPointInPolygon(square, 4, 4, 4, bound));
  EXPECT_FALSE(IsPointInPolygon(square, 4, 7, 7, bound));
  EXPECT_FALSE(IsPointInPolygon(square, 0, 4, 4));
}

// --- frame -----------------------------------------------------------------

// An item of a default overlay on the flat test view; the screen is 512 x
// 512 pixels centred on the map centre, one world unit a pixel.
class PointItemFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MadeMarkers().clear();
    SetPointCardMarkerFactory(&point_test::MakeRecordingMarker);
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    proxy_ = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, false);
    item_ = proxy_->impl();
    item_->setOwner(overlay_->getImpl());
    point_test::AddTexture(view_.textures, kLayer0, 20, 20, kMapOverlayIconAnchorTopLeft);
    point_test::AddTexture(view_.textures, kLayer1, 10, 10, kMapOverlayIconAnchorTopLeft);
    point_test::AddTexture(view_.textures, kLayer2, 6, 6, kMapOverlayIconAnchorTopLeft);
    point_test::AddTexture(view_.textures, kSub, 8, 8, kMapOverlayIconAnchorCenter);
    item_->iconLayers().setIconParam(Params(kLayer0, kLayer1, kLayer2));
  }
  void TearDown() override {
    item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
    SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
    MadeMarkers().clear();
  }
  // Puts the item's anchor on screen pixel (x, y).
  void PlaceAt(double x, double y) {
    const point_test::FlatPosture& p = view_.posture;
    item_->setPosition({x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0}, kOverlayCoordWorld20, false);
  }
  void Frame() {
    item_->draws.clear();
    ASSERT_TRUE(item_->recalculate(&view_, false));
    item_->Layout(nullptr);
  }
  std::vector<uint32_t> Keys() const {
    std::vector<uint32_t> keys;
    for (const IconDrawParam& d : item_->draws) {
      keys.push_back(static_cast<uint32_t>(d.renderKey.key & 0xFFFFFF));
      EXPECT_EQ(2000000, d.renderKey.key >> 32);
    }
    return keys;
  }

  PointTestView view_;
  MapOverlayWrap overlay_;
  vitrel::SmartPtr<point_test::RecordingPointItemProxy> proxy_;
  RecordingPointItem* item_ = nullptr;
};

TEST_F(PointItemFrameTest, LayersAreBoundAndDrawnInOrderAndWrapAcrossTheDateLine) {
  PlaceAt(100, 200);
  Frame();
  const PointLayerBounds& b = item_->getLayerBounds();
  EXPECT_DOUBLE_EQ(100.0, b.layers[0].left);
  EXPECT_DOUBLE_EQ(120.0, b.layers[0].right);
  EXPECT_DOUBLE_EQ(200.0, b.layers[0].top);
  EXPECT_DOUBLE_EQ(110.0, b.layers[1].right);
  EXPECT_EQ((std::vector<uint32_t>{131212, 23234, 3234}), Keys());
  for (const IconDrawParam& d : item_->draws) {
    EXPECT_EQ(kIconFlagSizeAtZoom, d.flags);
    EXPECT_EQ(1.0f, d.alpha);
    EXPECT_EQ(0.0, d.extent[1]);
  }
  const double x = item_->draws[0].position[0];

  // One world further east: drawn at the copy nearest the camera.
  Coord3D<double> p;
  item_->getPosition(p, kOverlayCoordWorld20);
  item_->setPosition({p.x + 268435456.0, p.y, 0.0}, kOverlayCoordWorld20, false);
  Frame();
  ASSERT_EQ(3u, item_->draws.size());
  EXPECT_DOUBLE_EQ(x, item_->draws[0].position[0]);
  EXPECT_DOUBLE_EQ(100.0, item_->getLayerBounds().layers[0].left);

  // Hidden or suppressed layers are left out; a hidden layer has no bounds.
  item_->iconLayers().setVisible(true, false, true);
  item_->iconLayers().setLayer2Suppressed(true);
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{23234}), Keys());
  EXPECT_TRUE(item_->getLayerBounds().layers[1].isEmpty());
}

TEST_F(PointItemFrameTest, GhostCopiesFollowTheViewState) {
  PlaceAt(100, 200);
  item_->setAlpha(0.5);
  item_->iconLayers().setGhostDraw(true);
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{131212, 23234, 3234}), Keys()) << "no copies outside the ghost-draw state";

  view_.ghostDraw = true;
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{131212, 131213, 23234, 24232, 3234, 12345}), Keys());
  ASSERT_EQ(6u, item_->draws.size());
  const IconDrawParam& normal = item_->draws[2];
  const IconDrawParam& faded = item_->draws[3];
  EXPECT_EQ(kIconFlagSizeAtZoom | kIconFlagDepthWrite, normal.flags);
  EXPECT_EQ(0.5f, normal.alpha);
  EXPECT_EQ(kIconFlagSizeAtZoom, faded.flags);
  EXPECT_FLOAT_EQ(0.2f, faded.alpha);
  EXPECT_EQ(20.0, faded.extent[1]);

  // Ghost only: just the marking copies in that state...
  item_->iconLayers().setGhostOnly(true);
  Frame();
  EXPECT_EQ((std::vector<uint32_t>{131213, 24232, 12345}), Keys());
  EXPECT_EQ(kIconFlagSizeAtZoom | kIconFlagStencilMark, item_->draws[0].flags);
  // ...and nothing at all, card markers included, outside it.
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  view_.ghostDraw = false;
  Frame();
  EXPECT_TRUE(item_->draws.empty());
  EXPECT_EQ(0, MadeMarkers()[0]->layouts);
}

TEST_F(PointItemFrameTest, TheSkyCutsOffLayersAboveIt) {
  view_.posture.sky = 100.0f;
  struct Case {
    double top;
    bool hideAboveHorizon;
    bool shown;
  };
  const Case cases[] = {{50, true, false}, {0, true, true}, {150, true, true}, {50, false, true}};
  for (const Case& c : cases) {
    item_->iconLayers().setHideAboveHorizon(c.hideAboveHorizon);
    PlaceAt(100, c.top);
    Frame();
    EXPECT_EQ(c.shown, !item_->draws.empty()) << c.top << " " << c.hideAboveHorizon;
    EXPECT_EQ(c.shown, item_->isIntersectCircle(105, c.top + 5, 0)) << c.top << " " << c.hideAboveHorizon;
  }
}

TEST_F(PointItemFrameTest, TapsTrySubIconsThenCardMarkersThenTheIcon) {
  // Layer 0 of 20 x 20 at (100, 200) with an excluded area of its lower
  // right quarter.
  point_test::AddTexture(view_.textures, kLayer0, 20, 20, kMapOverlayIconAnchorTopLeft, {{1, 10, 10, 10, 10}});
  PlaceAt(100, 200);
  PointSubIcon sub;
  sub.id = 1;
  sub.textureId = kSub;
  sub.offsetX = 60.0;
  ASSERT_TRUE(item_->subIcons().addSubIcon(sub));
  Frame();
  ItemClickResult r;
  struct Case {
    const char* what;
    double x, y;
    bool hit;
  };
  const Case icon[] = {
      {"inside the icon", 103, 203, true},
      {"inside the excluded area", 115, 215, false},
      {"on the excluded area's edge", 110, 210, false},
      {"beside the icon", 130, 203, false},
  };
  for (const Case& c : icon) {
    r = ItemClickResult();
    EXPECT_EQ(c.hit, item_->hitTestDefault(c.x, c.y, 0, r)) << c.what;
    EXPECT_EQ(-1, r.resultB) << c.what;
  }
  // The sub-icon (8 x 8 centred 60 pixels right of the anchor).
  EXPECT_EQ(0, item_->subIcons().hitTestSubIcons(161, 201));
  EXPECT_EQ(-1, item_->subIcons().hitTestSubIcons(170, 201));
  // A sub-icon hit comes before a card marker that would also hit.
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  MadeMarkers()[0]->hit = true;
  r = ItemClickResult();
  EXPECT_TRUE(item_->hitTestDefault(161, 201, 0, r));
  EXPECT_EQ(0, r.resultA);
  EXPECT_EQ(0, r.resultB);
  r = ItemClickResult();
  EXPECT_TRUE(item_->hitTestDefault(300, 300, 0, r));
  EXPECT_EQ(1, r.resultA);
  EXPECT_EQ(0, r.resultB);
  // Not clickable: nothing.
  item_->setClickable(false);
  EXPECT_FALSE(item_->hitTestDefault(103, 203, 0, r));
}

// Taps through the overlay's hit test over items of a view's thread-safe
// overlay: a tap hits the items whose icons the last frame placed under it.
// A tap outside the frame's pass only reads what a frame published: before
// the first frame that lays an item out it hits nothing (it lays no item
// out itself); a tap inside the pass lays out an item it finds without
// bounds.
TEST(PointItemTapTest, TapsHitTheItemsTheLastFrameLaidOut) {
  constexpr int32_t kBig = 1, kSmall = 2;
  auto view = vitrel::MakeSmart<PointTestView>();
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  ASSERT_TRUE(facet);
  MapOverlayWrap overlay = facet->createOverlay(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  ASSERT_TRUE(point_test::AddTexture(view->textures, kBig, 20, 20, kMapOverlayIconAnchorTopLeft));
  ASSERT_TRUE(point_test::AddTexture(view->textures, kSmall, 10, 10, kMapOverlayIconAnchorTopLeft));
  const point_test::FlatPosture& posture = view->posture;
  // Item code, screen anchor, the textures of layers 0 and 1, whether
  // layer 0 shows.
  struct Item {
    int32_t code;
    double x, y;
    int32_t layer0, layer1;
    bool layer0Shown;
  };
  const Item items[] = {
      {0, 100, 200, kBig, -1, true},       // 100..120 x 200..220
      {1, 110, 205, kSmall, -1, true},     // 110..120 x 205..215, over item 0
      {2, 300, 200, kBig, kSmall, false},  // layer 1 only: 300..310 x 200..210
      {3, 400, 100, kBig, -1, false},      // no layer shows
  };
  std::vector<vitrel::SmartPtr<MapPointOverlayItemProxy>> proxies;
  auto add = [&](const Item& it) {
    auto proxy = vitrel::MakeSmart<MapPointOverlayItemProxy>(it.code, true);
    proxy->setPosition({it.x + posture.cx - posture.width / 2, it.y + posture.cy - posture.height / 2, 0.0},
                       kOverlayCoordWorld20, false);
    proxy->setIconParam(Params(it.layer0, it.layer1, -1));
    proxy->setVisible(it.layer0Shown, true, true);
    ASSERT_TRUE(overlay->addItemInner(proxy));
    proxies.push_back(proxy);
  };
  for (const Item& it : items) add(it);
  facet->addOverlay(overlay);
  MapBaseOverlay* impl = OverlayImpl(overlay);
  auto tap = [&](double x, double y) {
    std::vector<OverlayFocusInfo> hits;
    overlay->hitTest(kMapOverlayTypeDefault, static_cast<int32_t>(x), static_cast<int32_t>(y), 0, hits);
    std::vector<int32_t> codes;
    for (const OverlayFocusInfo& hit : hits) codes.push_back(hit.item->getItemCode());
    std::sort(codes.begin(), codes.end());
    return codes;
  };
  auto frame = [&] {
    MapBaseOverlayItem::SoleWriterScope pass(impl);
    impl->Layout(nullptr);
  };

  EXPECT_TRUE(tap(105, 205).empty()) << "before the first frame";
  EXPECT_FALSE(proxies[0]->impl()->areBoundsValid()) << "a tap lays out nothing";
  frame();
  struct Case {
    double x, y;
    std::vector<int32_t> hits;
  };
  const Case cases[] = {
      {105, 203, {0}}, {115, 210, {0, 1}}, {119, 214, {0, 1}}, {125, 210, {}},
      {305, 205, {2}}, {315, 205, {}},     {405, 105, {}},     {50, 50, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.hits, tap(c.x, c.y)) << c.x << ", " << c.y;

  // An item added after the frame: missed by a tap until a frame or a tap
  // inside the pass lays it out.
  add({4, 200, 300, kBig, -1, true});
  EXPECT_TRUE(tap(205, 305).empty());
  {
    MapBaseOverlayItem::SoleWriterScope pass(impl);
    EXPECT_TRUE(proxies[4]->impl()->isIntersectCircle(205, 305, 0));
  }
  EXPECT_EQ(std::vector<int32_t>{4}, tap(205, 305));
  facet->removeOverlay(overlay);
}

TEST_F(PointItemFrameTest, FocusSelectsTheFocusIconsAndCardMarkers) {
  point_test::AddTexture(view_.textures, 30, 40, 40, kMapOverlayIconAnchorTopLeft);
  item_->iconLayers().setFocusIconParam(Params(30, kLayer1, kLayer2));
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 1, box));
  PlaceAt(100, 200);
  Frame();
  EXPECT_DOUBLE_EQ(120.0, item_->getLayerBounds().layers[0].right);
  EXPECT_EQ(1, MadeMarkers()[0]->layouts);
  // The focus list hears of the switch; the frame then uses its set.
  item_->setFocus(true);
  EXPECT_TRUE(MadeMarkers()[1]->subState);
  EXPECT_FALSE(MadeMarkers()[0]->subState);
  Frame();
  EXPECT_DOUBLE_EQ(140.0, item_->getLayerBounds().layers[0].right);
  EXPECT_EQ(1, MadeMarkers()[0]->layouts);
  EXPECT_EQ(1, MadeMarkers()[1]->layouts);
  EXPECT_TRUE(item_->isIntersectCircle(135, 235, 0));
}

TEST_F(PointItemFrameTest, ScreenPositionedItemsDrawOnlyTheirCardMarkers) {
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  item_->setPosition({40.0, 60.0, 0.0}, kOverlayCoordScreen, false);
  item_->draws.clear();
  item_->Layout(nullptr);
  EXPECT_TRUE(item_->draws.empty());
  EXPECT_EQ(1, MadeMarkers()[0]->layouts);
  EXPECT_EQ(kOverlayCoordScreen, MadeMarkers()[0]->positionType);
  EXPECT_EQ(40.0, MadeMarkers()[0]->position.x);
}

TEST_F(PointItemFrameTest, CardMarkerBoxChangesReachTheListener) {
  struct Listener : PointCardMarkerListener {
    void onCardMarkerBoxChanged(int32_t, int32_t index, bool, const PointCardMarkerBox& box) override {
      calls.push_back({index, static_cast<int32_t>(box.width)});
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
  } listener;
  item_->cardMarkers().setCardMarkerListener(&listener);
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  point_test::RecordingCardMarker* marker = MadeMarkers()[0].Get();
  PlaceAt(100, 200);
  marker->box.width = 80;
  Frame();  // not rendered: no report
  marker->rendered = true;
  Frame();
  marker->rendered = true;
  Frame();  // same size: no second report
  marker->box.width = 90;
  marker->rendered = true;
  Frame();
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 80}, {0, 90}}), listener.calls);
  EXPECT_FALSE(marker->rendered);
  item_->cardMarkers().setCardMarkerListener(nullptr);
}

// The card markers that point items carry by default: deep-info card
// markers, placed at the item, laid out with it and hit by taps on the
// card.
class CountingBoxListener : public PointCardMarkerListener {
 public:
  void onCardMarkerBoxChanged(int32_t, int32_t index, bool, const PointCardMarkerBox& b) override {
    ++calls;
    lastIndex = index;
    box = b;
  }
  int32_t calls = 0;
  int32_t lastIndex = -1;
  PointCardMarkerBox box;
};

TEST_F(PointItemFrameTest, PointItemsCarryDeepInfoCardMarkers) {
  SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
  CountingBoxListener listener;
  item_->cardMarkers().setCardMarkerListener(&listener);
  // A card above the marker: its anchor at its bottom centre; its body
  // view fills it (taps on the card hit that view).
  CardMarkerInfo info;
  info.xml = "<div style='width:128px;height:32px'><div id='body' style='width:128px;height:32px'/></div>";
  info.anchorX = 0.5f;
  info.anchorY = 1.0f;
  item_->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>{info}, 1.0f, 0);
  ASSERT_EQ(1u, item_->cardMarkers().getCardMarkerCount(0));
  PointCardMarkerBox box;
  ASSERT_TRUE(item_->cardMarkers().getCardMarkerBoxAt(0, 0, box));
  EXPECT_EQ(static_cast<uint32_t>(kPointCardBoxWidth), box.width);
  EXPECT_EQ(static_cast<uint32_t>(kPointCardBoxHeight), box.height);

  PlaceAt(200, 300);
  item_->setAlpha(0.5);
  Frame();
  PointCardMarkerWrap wrap = item_->cardMarkers().getOrCreateCardMarker(0, 0);
  auto* marker = static_cast<MapDeepInfoMarker*>(wrap.Get());
  MapDeepInfoCardMarker& impl = *marker->implementation();
  CMapCardComponent* card = impl.currentCard();
  ASSERT_NE(nullptr, card);
  // The card sits at the item's world point, was laid out with the item's
  // alpha and reported its box once.
  Coord3D<double> world;
  item_->getPosition(world, kOverlayCoordWorld20);
  EXPECT_DOUBLE_EQ(world.x, card->pose().position().x);
  EXPECT_DOUBLE_EQ(world.y, card->pose().position().y);
  EXPECT_EQ(1, card->pose().renderMode());
  EXPECT_FLOAT_EQ(0.5f, card->record().lastContext().colorFactors[3]);
  EXPECT_FALSE(impl.isPublished()) << "point items do not publish card records";
  EXPECT_EQ(1, listener.calls);
  EXPECT_EQ(0, listener.lastIndex);
  EXPECT_EQ(box.width, listener.box.width);
  Frame();
  EXPECT_EQ(1, listener.calls) << "an unchanged box is not reported again";

  // A tap on the card answers (1, 0); just below the anchor it misses the
  // card and falls through to the icon (whose top-left is the anchor).
  ItemClickResult result;
  EXPECT_TRUE(item_->hitTestDefault(200, 290, 0, result));
  EXPECT_EQ(1, result.resultA);
  EXPECT_EQ(0, result.resultB);
  EXPECT_TRUE(item_->hitTestDefault(205, 305, 0, result));
  EXPECT_EQ(0, result.resultA);
  EXPECT_EQ(-1, result.resultB);
  // Just inside the card's corner (its body view) and a point beyond it.
  EXPECT_TRUE(marker->hitTestWithClickInfo(200.0 + kPointCardBoxWidth / 2 - 0.5, 300.0 - kPointCardBoxHeight + 0.5));
  EXPECT_FALSE(marker->hitTestWithClickInfo(200.0 + kPointCardBoxWidth / 2 + 1.0, 290.0));

  // On-screen test with the item's rectangle (left, right, top, bottom).
  const double onScreen[4] = {0, 512, 0, 512};
  const double farAway[4] = {2000, 2100, 2000, 2100};
  EXPECT_TRUE(item_->hitTestCardMarkers(onScreen));
  EXPECT_FALSE(item_->hitTestCardMarkers(farAway));

  // Out of the card's zoom range the card is not laid out.
  view_.posture.zoom = 2.0f;
  const int32_t layouts = listener.calls;
  card->pose().setScale(2.0f);  // a new size would be reported if it were drawn
  Frame();
  EXPECT_EQ(layouts, listener.calls);
  item_->cardMarkers().setCardMarkerListener(nullptr);
}

// A point item's frame (recalculated and laid out as its overlay's sole
// writer) with two deep-info cards: cards the app made thread-safe take
// their owner's mutex once each for their whole step (each setter and the
// layout locked on its own otherwise); plain cards take it not at all.
TEST(PointItemCardFrameLockTest, ThreadSafeCardsTakeTheirOwnersMutexOnceEachAFrame) {
  constexpr int32_t kCards = 2;
  struct Case {
    const char* name;
    bool threadSafe;
    int locks;
  };
  const Case cases[] = {
      {"cards made thread-safe", true, kCards},
      {"plain cards", false, 0},
  };
  SetPointCardMarkerFactory(&MakeDeepInfoPointCardMarker);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PointTestView view;
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, c.threadSafe);
    ASSERT_TRUE(overlay);
    MapBaseOverlay* owner = overlay->getImpl();
    owner->setMapView(&view);
    auto mutex = std::make_shared<point_test::CountingMutex>();
    owner->adoptMutex(mutex);
    auto proxy = vitrel::MakeSmart<MapPointOverlayItemProxy>(0, c.threadSafe);
    MapPointOverlayItem* item = proxy->impl();
    item->setOwner(owner);
    point_test::AddTexture(view.textures, kLayer0, 20, 20, kMapOverlayIconAnchorTopLeft);
    item->iconLayers().setIconParam(Params(kLayer0, -1, -1));
    CardMarkerInfo info;
    info.xml = "<div style='width:128px;height:32px'/>";
    info.anchorX = 0.5f;
    info.anchorY = 1.0f;
    item->cardMarkers().setCardMarkerInfos(std::vector<CardMarkerInfo>(kCards, info), 1.0f, 0);
    ASSERT_EQ(static_cast<size_t>(kCards), item->cardMarkers().getCardMarkerCount(0));
    const point_test::FlatPosture& p = view.posture;
    item->setPosition({200 + p.cx - p.width / 2, 300 + p.cy - p.height / 2, 0.0}, kOverlayCoordWorld20, false);
    for (int frame = 0; frame < 2; ++frame) {
      mutex->locks.store(0);
      {
        MapBaseOverlayItem::SoleWriterScope pass(owner);
        ASSERT_TRUE(item->recalculate(&view, false));
        item->Layout(nullptr);
      }
      EXPECT_EQ(mutex->locks.load(), c.locks) << "frame " << frame;
    }
    // The cards were laid out at the item.
    PointCardMarkerWrap wrap = item->cardMarkers().getOrCreateCardMarker(0, 1);
    CMapCardComponent* card = static_cast<MapDeepInfoMarker*>(wrap.Get())->implementation()->currentCard();
    ASSERT_NE(nullptr, card);
    Coord3D<double> world;
    item->getPosition(world, kOverlayCoordWorld20);
    EXPECT_DOUBLE_EQ(world.x, card->pose().position().x);
    item->setOwner(nullptr);
    owner->setMapView(nullptr);
  }
}

TEST_F(PointItemFrameTest, GridPlacementAndOverlapsUseTheLayerRectangles) {
  PlaceAt(100, 200);
  Frame();
  auto other = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, false);
  RecordingPointItem* second = other->impl();
  second->setOwner(overlay_->getImpl());
  second->iconLayers().setIconParam(Params(kLayer0, kLayer1, kLayer2));
  const point_test::FlatPosture& p = view_.posture;
  second->setPosition({110 + p.cx - 256, 205 + p.cy - 256, 0.0}, kOverlayCoordWorld20, false);
  ASSERT_TRUE(second->recalculate(&view_, false));

  OverlayPlacementGrid grid;
  grid.reset({0, 0, 512, 512});
  EXPECT_TRUE(item_->placeInGrid(&grid));
  EXPECT_FALSE(second->placeInGrid(&grid));
  EXPECT_TRUE(item_->overlaps(*second));
  second->setPosition({300 + p.cx - 256, 300 + p.cy - 256, 0.0}, kOverlayCoordWorld20, false);
  ASSERT_TRUE(second->recalculate(&view_, false));
  EXPECT_FALSE(item_->overlaps(*second));
  EXPECT_TRUE(second->placeInGrid(&grid));
  second->setOwner(nullptr);
}

// A layout walk's texture look-ups: each id is found in the view's cache
// once and answered the same for the rest of the walk, also after the host
// destroyed it (the walk holds it until it ends); an id without a texture
// is asked again; other views and look-ups outside a walk find nothing of
// the walk.
TEST(LayoutTexturesTest, AWalkFindsEachTextureOnceAndHoldsItUntilItEnds) {
  auto view = vitrel::MakeSmart<PointTestView>();
  auto other = vitrel::MakeSmart<PointTestView>();
  ASSERT_TRUE(point_test::AddTexture(view->textures, 1, 8, 8, kMapOverlayIconAnchorCenter));
  EXPECT_EQ(nullptr, LayoutTextures::Current(view.Get()));
  IOverlayTexture* first = nullptr;
  {
    LayoutTextures walk(view.Get());
    EXPECT_EQ(&walk, LayoutTextures::Current(view.Get()));
    EXPECT_EQ(nullptr, LayoutTextures::Current(other.Get()));
    first = walk.find(1);
    ASSERT_NE(nullptr, first);
    // Ids sharing a slot do not mix up.
    ASSERT_TRUE(point_test::AddTexture(view->textures, 17, 4, 4, kMapOverlayIconAnchorCenter));
    IOverlayTexture* sameSlot = walk.find(17);
    ASSERT_NE(nullptr, sameSlot);
    EXPECT_NE(first, sameSlot);
    EXPECT_EQ(first, walk.find(1));
    // The host destroys the texture mid-walk: the walk still answers it,
    // alive (ASan), for the rest of the walk.
    vitrel::SmartPtr<IOverlayTexture> watch(first);
    view->textures->textures.erase(1);
    watch = nullptr;
    EXPECT_EQ(first, walk.find(1));
    int32_t w = 0, h = 0;
    walk.find(1)->getSize(w, h);
    EXPECT_EQ(8, w);
    // No texture yet: asked again once the host adds one.
    EXPECT_EQ(nullptr, walk.find(2));
    ASSERT_TRUE(point_test::AddTexture(view->textures, 2, 6, 6, kMapOverlayIconAnchorCenter));
    EXPECT_NE(nullptr, walk.find(2));
    EXPECT_EQ(nullptr, walk.find(-1));
    {
      // An inner walk of another view stands for nothing of this one.
      LayoutTextures inner(other.Get());
      EXPECT_EQ(&inner, LayoutTextures::Current(other.Get()));
      EXPECT_EQ(nullptr, LayoutTextures::Current(view.Get()));
    }
    EXPECT_EQ(&walk, LayoutTextures::Current(view.Get()));
  }
  EXPECT_EQ(nullptr, LayoutTextures::Current(view.Get()));
}

// --- globe views -----------------------------------------------------------

// Taps on a globe view and a plane view of the same point item: each view
// hits the icon at the point's screen position through its own camera (the
// globe camera's projection of the point on the sphere, the plane camera's
// of the world point) and misses 20 pixels beside it, with the icon's pixel
// size on both. The two projections lie far enough apart that a view
// answering with the other's camera would be caught.
TEST(PointItemGlobeTapTest, EachViewHitsTheIconWhereItsCameraShowsIt) {
  constexpr int32_t kIcon = 5;
  struct Map {
    point_test::RigPointView view;
    MapOverlayWrap overlay;
    vitrel::SmartPtr<point_test::RecordingPointItemProxy> proxy;
    float sx = 0.0f, sy = 0.0f;
  };
  Map globe, plane;
  globe.view.ShowGlobe();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  ASSERT_FALSE(plane.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  const Coord3D<double> at{cx + 9000.0, cy - 5000.0, 0.0};
  for (Map* m : {&globe, &plane}) {
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    m->proxy = vitrel::MakeSmart<point_test::RecordingPointItemProxy>(0, false);
    m->proxy->impl()->setOwner(m->overlay->getImpl());
    ASSERT_TRUE(point_test::AddTexture(m->view.textures, kIcon, 20, 20, kMapOverlayIconAnchorCenter));
    m->proxy->impl()->iconLayers().setIconParam(Params(kIcon, -1, -1));
    m->proxy->impl()->setPosition(at, kOverlayCoordWorld20, false);
    // A sub-icon of 8 x 8 pixels 60 pixels right of the point.
    ASSERT_TRUE(point_test::AddTexture(m->view.textures, kSub, 8, 8, kMapOverlayIconAnchorCenter));
    PointSubIcon sub;
    sub.id = 1;
    sub.textureId = kSub;
    sub.offsetX = 60.0;
    ASSERT_TRUE(m->proxy->impl()->subIcons().addSubIcon(sub));
    // The earth camera projects world points through their point on the
    // sphere: the reference of the globe view.
    ASSERT_TRUE(m->view.rig->p20ToScreen3D(at.x, at.y, 0.0, m->sx, m->sy));
    ASSERT_TRUE(m->proxy->impl()->recalculate(&m->view, false));
  }
  ASSERT_GT(hypot(globe.sx - plane.sx, globe.sy - plane.sy), 14.0) << "the cameras should place the point apart";
  struct Case {
    const char* what;
    double dx, dy;
    int32_t radius;
    bool hit;
  };
  // The icon is 20 x 20 pixels around the point.
  const Case cases[] = {
      {"on the point", 0, 0, 0, true},     {"inside the icon", 8, -8, 0, true},  {"20 px right", 20, 0, 0, false},
      {"20 px above", 0, -20, 0, false},   {"20 px left", -20, 0, 0, false},     {"20 px below", 0, 20, 0, false},
      {"13 px, radius 4", 13, 0, 4, true}, {"16 px, radius 4", 16, 0, 4, false},
  };
  for (Map* m : {&globe, &plane}) {
    const char* which = m == &globe ? "globe" : "plane";
    RecordingPointItem* item = m->proxy->impl();
    for (const Case& c : cases) {
      ItemClickResult r;
      EXPECT_EQ(c.hit, item->hitTestDefault(m->sx + c.dx, m->sy + c.dy, c.radius, r)) << which << ": " << c.what;
    }
    const Map& other = m == &globe ? plane : globe;
    ItemClickResult r;
    EXPECT_FALSE(item->hitTestDefault(other.sx, other.sy, 0, r)) << which << " answered the other camera's tap";
    // The sub-icon keeps its pixel offset (along the map's x axis, which
    // each camera turns its own way) and its pixel size.
    ASSERT_EQ(1u, item->subIcons().entries().size());
    const double* q = item->subIcons().entries()[0].corners;
    const double mx = (q[0] + q[4]) / 2.0, my = (q[1] + q[5]) / 2.0;
    EXPECT_NEAR(60.0, hypot(mx - m->sx, my - m->sy), 3.0) << which;
    EXPECT_NEAR(8.0, hypot(q[2] - q[0], q[3] - q[1]), 1.0) << which;
    EXPECT_EQ(0, item->subIcons().hitTestSubIcons(mx + 2, my - 2)) << which;
    EXPECT_EQ(-1, item->subIcons().hitTestSubIcons(mx + 20, my)) << which;
  }
  // The far side of the globe shows nothing to tap, neither where the
  // icon and its sub-icon showed before nor anywhere on the screen.
  const double* q = globe.proxy->impl()->subIcons().entries()[0].corners;
  const double subX = (q[0] + q[4]) / 2.0, subY = (q[1] + q[5]) / 2.0;
  ASSERT_EQ(0, globe.proxy->impl()->subIcons().hitTestSubIcons(subX, subY));
  globe.proxy->impl()->setPosition({at.x + 134217728.0, at.y, 0.0}, kOverlayCoordWorld20, false);
  EXPECT_FALSE(globe.proxy->impl()->recalculate(&globe.view, false));
  ItemClickResult r;
  EXPECT_FALSE(globe.proxy->impl()->hitTestDefault(globe.sx, globe.sy, 0, r));
  EXPECT_FALSE(globe.proxy->impl()->hitTestDefault(subX, subY, 0, r));
  EXPECT_EQ(-1, globe.proxy->impl()->subIcons().hitTestSubIcons(subX, subY));
  EXPECT_FALSE(globe.proxy->impl()->isIntersectRect(0.0, 0.0, 800.0, 600.0));
  for (Map* m : {&globe, &plane}) {
    m->proxy->impl()->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
  }
}

}  // namespace
}  // namespace veld
