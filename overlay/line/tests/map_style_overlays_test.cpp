// The style overlays and the polyline style item: flagged option records
// (only flagged, differing values apply; geometry and key rebuild the
// line), the line's tap and rectangle tests at their edges, the release
// of the lines when the overlay leaves its view and their return when it
// is attached again, the point style overlay's layout (only its point
// style items, without a current render object, nothing out of its
// levels), frame sync, the cluster result item and the style updates the
// items receive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"
#include "scene/line_component/map_line_component.h"

namespace veld {
namespace style_overlays_test {
namespace {

using kinds_test::LayoutLog;
using kinds_test::LoggedItem;
using kinds_test::MakeLogged;

// Two level-20 units per screen pixel.
class UnitPosture : public kinds_test::ZoomPosture {
 public:
  // Level-20 units per screen pixel. Tap radii are given in pixels and compared in units, so a
  // radius of 5 reaches 5 x 2 = 10 units.
  float getPixelUnit() const override { return units; }
  float units = 2.0f;
};

class StyleTestView : public point_test::PointTestView {
 public:
  // The getter is const but has to hand out a mutable posture, hence the const_cast. The views in
  // these tests are not const objects, so writing through the pointer is well defined.
  IMapViewPosture* getPosture() const override { return const_cast<UnitPosture*>(&unitPosture); }
  UnitPosture unitPosture;
};

// Level-20 pixel offsets from the view centre as longitude/latitude.
Coord3D<double> At(const StyleTestView& view, double dx, double dy) {
  Coord3D<double> p;
  // Options take longitude/latitude, so offsets are added in level-20 units and converted here.
  // The item converts them back when it builds its line, which can shift a point by a fraction of
  // a unit.
  Pixel20ToLonLat(view.unitPosture.cx + dx, view.unitPosture.cy + dy, true, p.x, p.y);
  return p;
}

// An L: from (-100, -100) to (100, -100), then down to (100, 100).
StyleGeometry LShape(const StyleTestView& view) {
  // Y grows downwards, so the line runs along the top and right edges of a 200 x 200 unit box
  // around the centre and leaves the lower left of the box open.
  return {At(view, -100, -100), At(view, 100, -100), At(view, 100, 100)};
}

// One polyline overlay attached to a view and holding one item that has no geometry yet. Each test
// sets options on item_ and looks at the line built from them.
class PolylineStyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
    // The overlay's guid comes back as text in the built line's secondaryId.
    overlay_->setGuid(77);
    overlay_->setMapView(&view_);
    wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
    overlay_->addItem(wrap_);
    // A raw pointer into the wrapper's implementation, valid as long as wrap_ holds it.
    item_ = static_cast<MapPolylineStyleOverlayItem*>(wrap_->getImpl());
  }
  void TearDown() override {
    // The items and the view are let go while view_ still exists. Members are destroyed in reverse
    // order of declaration, so view_ has to stay declared before the wrappers.
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  void SetLine(const StyleGeometry& geometry) {
    PolylineStyleItemOptions o;
    // Geometry alone is flagged, so the key and the other options keep their defaults. The
    // geometry must differ from the default empty one, or setOptions returns false and the
    // assertion fails.
    o.geometry.set(geometry);
    ASSERT_TRUE(item_->setOptions(o));
  }

  StyleTestView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap wrap_;
  MapPolylineStyleOverlayItem* item_ = nullptr;
};

// The blocks build on one another: the guid set first names the line built later, and that first
// line is the reference for every later check of whether a rebuild took place. Keep their order.
TEST_F(PolylineStyleTest, OnlyFlaggedDifferingOptionsApply) {
  PolylineStyleItemOptions none;
  EXPECT_FALSE(item_->setOptions(none));
  EXPECT_FALSE(item_->isBuilt());

  // The guid alone re-keys the item and builds nothing.
  PolylineStyleItemOptions guid;
  // set() stores the value and raises its changed flag; setOptions lowers the flag again. A record
  // used a second time must therefore be set again, even with the same value.
  guid.guid.set(12);
  EXPECT_TRUE(item_->setOptions(guid));
  EXPECT_FALSE(guid.guid.changed);
  EXPECT_EQ(item_->getGuid(), 12);
  // The overlay finds the item under its new guid, so changing the guid also updates the look-up
  // by id.
  EXPECT_EQ(overlay_->getItemById(12), wrap_);
  EXPECT_FALSE(item_->isBuilt());
  // Flagged once more, but equal to what the item already has, so nothing applies and the result
  // is false.
  guid.guid.set(12);
  EXPECT_FALSE(item_->setOptions(guid));

  PolylineStyleItemOptions line;
  line.geometry.set(LShape(view_));
  line.styleKey.set(StyleKeyParts{3, -1});
  EXPECT_TRUE(item_->setOptions(line));
  ASSERT_TRUE(item_->isBuilt());
  // Holding this reference keeps the first line alive, so a later line cannot reuse its address
  // and the pointer comparisons below really tell a rebuild from no rebuild.
  vitrel::SmartPtr<LineData> built = item_->getPlacemark();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->placemarkId, "12");
  EXPECT_EQ(built->secondaryId, "77");
  EXPECT_EQ(built->userValue, kPolylineStylePlacemarkFlags);
  // The two key parts are packed into 64 bits, the first in the upper half: 3 gives 0x300000000,
  // and -1 fills just the lower 32 bits with 0xFFFFFFFF without spreading its sign into the upper
  // half.
  EXPECT_EQ(static_cast<uint64_t>(built->styleKey), 0x3FFFFFFFFull);
  ASSERT_EQ(built->parts.size(), 1u);
  EXPECT_EQ(built->parts[0].size(), 3u);
  EXPECT_EQ(item_->getPointCount(), 3u);
  double bounds[4];
  item_->getBounds(bounds);
  // Converted points carry the converter's half unit.
  EXPECT_NEAR(bounds[0], view_.unitPosture.cx - 100, 1.0);
  EXPECT_NEAR(bounds[3], view_.unitPosture.cy + 100, 1.0);
  // The tolerance can be this tight because both edges carry the same conversion offset, which
  // cancels out in the difference.
  EXPECT_NEAR(bounds[2] - bounds[0], 200.0, 1e-6);
  // The line's origin is the left bound cut down to a whole unit.
  EXPECT_EQ(built->originX, static_cast<int32_t>(bounds[0]));

  // Base item options apply to the item without a rebuild; within the
  // tolerance a level is unchanged.
  PolylineStyleItemOptions base;
  StyleItemBaseOptions b;
  b.minDisplayLevel = 5.0;
  b.clickable = false;
  // The base options travel as one record under a single flag. b keeps its earlier values through
  // the following steps, so each set() passes the accumulated state and setOptions has to find
  // what really differs.
  base.itemOptions.set(b);
  EXPECT_TRUE(item_->setOptions(base));
  EXPECT_EQ(item_->getPlacemark().Get(), built.Get());
  EXPECT_FALSE(item_->isClickable());
  double minLevel = 0.0, maxLevel = 0.0;
  item_->getDisplayLevel(minLevel, maxLevel);
  EXPECT_DOUBLE_EQ(minLevel, 5.0);
  EXPECT_DOUBLE_EQ(item_->getOptions().minDisplayLevel, 5.0);
  // A difference of 1e-9 falls within the level tolerance, so the flagged record still counts as
  // unchanged.
  b.minDisplayLevel = 5.0 + 1e-9;
  base.itemOptions.set(b);
  EXPECT_FALSE(item_->setOptions(base));
  // The further base properties reach the item through its own setters.
  b.display = false;
  b.alpha = 0.5;
  b.rotateAngle = 30.0;
  b.focus = true;
  b.themeTokenKey = "line.night";
  base.itemOptions.set(b);
  EXPECT_TRUE(item_->setOptions(base));
  EXPECT_FALSE(item_->isItemDisplay());
  EXPECT_DOUBLE_EQ(item_->getAlpha(), 0.5);
  EXPECT_DOUBLE_EQ(item_->getRotateAngle(), 30.0);
  EXPECT_TRUE(item_->isFocus());
  EXPECT_EQ(item_->getThemeTokenKey(), "line.night");
  EXPECT_EQ(item_->getOptions().themeTokenKey, "line.night");
  EXPECT_EQ(item_->getPlacemark().Get(), built.Get());
  // Alpha is compared with a tolerance as well, and the remaining fields equal those applied just
  // before.
  b.alpha = 0.5 + 1e-9;
  base.itemOptions.set(b);
  EXPECT_FALSE(item_->setOptions(base));
  // Switching the two booleans back is again a difference, so the call reports a change.
  b.display = true;
  b.focus = false;
  base.itemOptions.set(b);
  EXPECT_TRUE(item_->setOptions(base));

  // The same key again does not rebuild; a new key does.
  line.styleKey.set(StyleKeyParts{3, -1});
  EXPECT_FALSE(item_->setOptions(line));
  EXPECT_EQ(item_->getPlacemark().Get(), built.Get());
  line.styleKey.set(StyleKeyParts{0, 9});
  EXPECT_TRUE(item_->setOptions(line));
  EXPECT_NE(item_->getPlacemark().Get(), built.Get());
  // With a first part of 0 the packed key is simply the second part, 9.
  EXPECT_EQ(item_->getPlacemark()->styleKey, 9u);
}

TEST_F(PolylineStyleTest, TapsHitWithinTheRadiusInsideTheBounds) {
  SetLine(LShape(view_));
  double bounds[4];
  item_->getBounds(bounds);
  // Read from the built bounds and not computed as cy - 100, because the conversion offset would
  // upset the cases that differ by a thousandth of a unit.
  const double top = bounds[1];
  const double mid = view_.unitPosture.cx;
  // Radius 5 px is 10 units at two units a pixel.
  const struct {
    const char* name;
    double x, y;
    // In screen pixels, while x and y are level-20 units.
    int32_t radius;
    bool hit;
  } cases[] = {
      {"on the line", mid, top, 0, true},
      {"exactly at the radius", mid, top + 10.0, 5, true},
      {"just beyond the radius", mid, top + 10.001, 5, false},
      {"one pixel short", mid, top + 10.0, 4, false},
      {"near the second segment", bounds[2] - 9.0, view_.unitPosture.cy, 5, true},
      {"beyond the end, inside the radius", bounds[0] - 3.0, top, 5, false},
      {"negative radius", mid, top, -1, false},
  };
  // The limit itself is a hit: 10.0 units is within 5 px, 10.001 is not, and 4 px reaches just 8
  // units. The point 9 units left of the vertical leg hits. The one 3 units before the line's
  // start is near enough to it but lies outside the bounds, and the bounds are not widened by the
  // radius, so it misses.
  for (const auto& c : cases) EXPECT_EQ(item_->isIntersectCircle(c.x, c.y, c.radius), c.hit) << c.name;
  ItemClickResult result;
  EXPECT_TRUE(item_->hitTestDefault(mid, top + 10.0, 5, result));
  // Visibility comes before distance: a hidden item misses even for a point lying exactly on its
  // line.
  item_->setItemVisible(false);
  EXPECT_FALSE(item_->isIntersectCircle(mid, top, 5));
}

// A style line on a globe view: the tap radius is in screen pixels of the
// globe camera. The world point 5 px right of the middle of a diagonal
// line on the screen lies 3.5 px from it: radius 4 hits, radius 3 misses.
TEST(PolylineStyleGlobeTest, TheTapRadiusIsInScreenPixelsOfTheGlobe) {
  // A view driven by a real posture rig. Posture and state machine both come from the same rig, so
  // the item sees one consistent camera state.
  class RigStyleView : public point_test::PointTestView {
   public:
    RigStyleView() : rig(800, 600) {
      rig->setZoomLevel(14.5f);
      rig->recalculate();
      rig->state().switchCameraScene(kPostureSceneIndoor);
      // The camera is refreshed after the scene switch so that the projections used below belong
      // to the new scene.
      rig->refreshCamera();
    }
    IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
    vitrel::StateMachine* getStateMachine() override { return rig.states(); }
    maptest::MapPostureRig rig;
  };
  // Declared before the overlay and therefore destroyed after it, since the overlay refers to the
  // view until it is detached at the end.
  RigStyleView view;
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
  overlay->setMapView(&view);
  MapOverlayItemWrap wrap = CreateOverlayItemByType(kMapOverlayItemTypePolylineStyle, 0, false);
  overlay->addItem(wrap);
  auto* item = static_cast<MapPolylineStyleOverlayItem*>(wrap->getImpl());
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(view.rig->getMapCenter(cx, cy));
  StyleGeometry line(2);
  // The ends lie equally far from the map centre on both axes, so the line passes through the
  // centre along a diagonal.
  Pixel20ToLonLat(cx - 4000.0, cy - 4000.0, true, line[0].x, line[0].y);
  Pixel20ToLonLat(cx + 4000.0, cy + 4000.0, true, line[1].x, line[1].y);
  PolylineStyleItemOptions o;
  o.geometry.set(line);
  ASSERT_TRUE(item->setOptions(o));
  float sx = 0.0f, sy = 0.0f;
  ASSERT_TRUE(view.rig->p20ToScreen3D(cx, cy, 0.0, sx, sy));
  double wx = 0.0, wy = 0.0;
  // Going to the screen and back places the tap an exact number of pixels from the centre without
  // assuming a ratio of units to pixels. Five pixels sideways from a 45 degree line is 5 /
  // sqrt(2), about 3.54 px from it, which lies between the two radii tested.
  ASSERT_TRUE(view.rig->screenToP20(sx + 5.0, sy, wx, wy));
  EXPECT_TRUE(item->isIntersectCircle(wx, wy, 4));
  EXPECT_FALSE(item->isIntersectCircle(wx, wy, 3));
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

// Two conditions must both hold: the rectangle overlaps the line's bounds with some area, and the
// line itself meets the rectangle.
TEST_F(PolylineStyleTest, RectanglesMustOverlapTheBoundsAndMeetTheLine) {
  SetLine(LShape(view_));
  double b[4];
  item_->getBounds(b);
  const double cx = view_.unitPosture.cx, cy = view_.unitPosture.cy;
  // left, top, right, bottom
  const struct {
    const char* name;
    // Y grows downwards, so a proper rectangle has l < r and t < bt.
    double l, t, r, bt;
    bool hit;
  } cases[] = {
      {"across the top segment", cx - 10, b[1] - 10, cx + 10, b[1] + 10, true},
      {"touching the right edge", b[2], cy - 10, b[2] + 50, cy + 10, false},
      {"touching the top edge", cx - 10, b[1] - 50, cx + 10, b[1], false},
      {"inside the bounds, off the line", cx - 80, cy, cx - 20, cy + 80, false},
      {"holding the corner", b[2] - 5, b[1] - 5, b[2] + 5, b[1] + 5, true},
      {"empty", cx + 10, b[1] - 10, cx - 10, b[1] + 10, false},
  };
  // Sharing just an edge is no overlap: the rectangle starting at b[2] misses although the
  // vertical leg runs along that very x. The one from cx - 80 to cx - 20 lies in the open part of
  // the L. The empty one has left at cx + 10 and right at cx - 10, so it misses even though the
  // top segment passes there.
  for (const auto& c : cases) EXPECT_EQ(item_->isIntersectRect(c.l, c.t, c.r, c.bt), c.hit) << c.name;
}

TEST_F(PolylineStyleTest, LinesReturnFromTheirOptionsWhenTheOverlayIsAttachedAgain) {
  SetLine(LShape(view_));
  double bounds[4];
  // Copied while the line exists, because detaching resets the bounds and the same tap point is
  // needed again at the end.
  item_->getBounds(bounds);
  ASSERT_TRUE(item_->isIntersectCircle(view_.unitPosture.cx, bounds[1], 1));

  // Detaching releases the built line but keeps the item's options, from which the line is rebuilt
  // later.
  overlay_->setMapView(nullptr);
  EXPECT_FALSE(item_->isBuilt());
  EXPECT_EQ(item_->getPointCount(), 0u);
  EXPECT_FALSE(item_->getPlacemark());
  double released[4];
  item_->getBounds(released);
  // Without a line the bounds go back to the empty markers, so bounds read from a detached item
  // say nothing about where its line was.
  EXPECT_EQ(released[0], kPolylineStyleEmptyBoundMin);
  EXPECT_EQ(released[2], kPolylineStyleEmptyBoundMax);

  // No setOptions call is needed here: attaching alone rebuilds the line.
  overlay_->setMapView(&view_);
  EXPECT_TRUE(item_->isBuilt());
  EXPECT_EQ(item_->getPointCount(), 3u);
  // Hitting the old top edge with a radius of 1 px, 2 units, shows that the line came back in the
  // same place and not merely with the same number of points.
  EXPECT_TRUE(item_->isIntersectCircle(view_.unitPosture.cx, bounds[1], 1));
}

TEST_F(PolylineStyleTest, EmptyLinesAndUnbuiltItemsHitNothingAndAttachQuietly) {
  // An item that never had a line stays unbuilt across a re-attachment.
  overlay_->setMapView(nullptr);
  overlay_->setMapView(&view_);
  EXPECT_FALSE(item_->isBuilt());
  // Empty geometry equals the default: it builds only with a new key.
  PolylineStyleItemOptions empty;
  empty.geometry.set({});
  EXPECT_FALSE(item_->setOptions(empty));
  // The key differs from the default and so triggers the build, which then has to cope with a
  // geometry of no points.
  empty.styleKey.set(StyleKeyParts{0, 4});
  EXPECT_TRUE(item_->setOptions(empty));
  EXPECT_TRUE(item_->isBuilt());
  // An empty line still has one part, holding no points, so code that reads parts[0] finds it but
  // must not expect a first point.
  ASSERT_EQ(item_->getPlacemark()->parts.size(), 1u);
  EXPECT_TRUE(item_->getPlacemark()->parts[0].empty());
  // Neither a wide radius at the view centre nor a huge rectangle may hit, as there is no segment
  // to meet.
  EXPECT_FALSE(item_->isIntersectCircle(view_.unitPosture.cx, view_.unitPosture.cy, 100));
  EXPECT_FALSE(item_->isIntersectRect(0, 0, 1e9, 1e9));
}

TEST_F(PolylineStyleTest, LayoutNeedsTheCameraOfItsPass) {
  SetLine(LShape(view_));
  // Made without a framework, so this pass has no camera. Layout must then return without creating
  // the line component, even though the line's data is built.
  vitrel::LayoutParameter layout(nullptr);
  overlay_->getImpl()->Layout(&layout);
  EXPECT_EQ(item_->getComponent(), nullptr);
}

TEST_F(PolylineStyleTest, RenderStateListIsTheAlphaEntryThenTheLineEntryBuiltOnce) {
  // The list is made on first request and handed out by reference; later requests return the same
  // entries.
  const std::vector<vitrel::SmartPtr<ItemProperty>>& first = item_->getProperties();
  ASSERT_EQ(2u, first.size());
  EXPECT_EQ(ItemProperty::kKindAlpha, first[0]->getKind());
  EXPECT_EQ(kPolylineStyleStateKind, first[1]->getKind());
  EXPECT_FLOAT_EQ(kPolylineStyleStateFactor, first[1]->getValue());
  EXPECT_EQ(0, first[0]->getFlags()) << "the alpha entry's changed mark is cleared";
  // Asked again: the same entries, none added.
  const vitrel::SmartPtr<ItemProperty> alpha = first[0];
  const std::vector<vitrel::SmartPtr<ItemProperty>>& again = item_->getProperties();
  ASSERT_EQ(2u, again.size());
  EXPECT_EQ(alpha.Get(), again[0].Get());
  // Both are found by kind; an animated alpha still reaches the item.
  EXPECT_EQ(again[1].Get(), item_->getProperty(kPolylineStyleStateKind).Get());
  // The value is set on the entry, and applyPropertyChanges carries it over to the item. 0.25 is
  // exact in float and double, so the strict comparison holds.
  item_->getProperty(ItemProperty::kKindAlpha)->setValue(0.25f);
  item_->applyPropertyChanges();
  EXPECT_DOUBLE_EQ(0.25, item_->getAlpha());
}

TEST(PolylineStyleOverlayTest, OptionsApplyFlaggedPropertiesToTheOverlay) {
  MapOverlayWrap wrap = CreateOverlayByType(kMapOverlayTypePolylineStyle, true);
  auto* overlay = static_cast<MapPolylineStyleOverlay*>(wrap->getImpl());

  PolylineStyleOverlayOptions none;
  EXPECT_FALSE(overlay->setOptions(none));

  PolylineStyleOverlayOptions guid;
  guid.guid.set(41);
  EXPECT_TRUE(overlay->setOptions(guid));
  EXPECT_EQ(overlay->Attributes().getGuid(), 41);
  int32_t layer = 0, sub = 0;
  overlay->Attributes().getOverlayPriority(layer, sub);
  // Setting the guid leaves the priority at its default, since that property was not flagged.
  EXPECT_EQ(layer, kOverlayDefaultLayerPriority);
  guid.guid.set(41);
  EXPECT_FALSE(overlay->setOptions(guid));

  // Nested properties are read only when the nested set is flagged.
  PolylineStyleOverlayOptions nested;
  // set() raises the flag of the inner property but not optionsChanged, so setOptions passes over
  // the whole nested set.
  nested.options.layerPriority.set(70);
  EXPECT_FALSE(overlay->setOptions(nested));
  overlay->Attributes().getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, kOverlayDefaultLayerPriority);

  // The outer flag is raised by hand. Both levels must be flagged for a nested value to reach the
  // overlay.
  nested.optionsChanged = true;
  nested.options.layerPriority.set(70);
  nested.options.visible.set(false);
  nested.options.maxDisplayLevel.set(18.0f);
  nested.options.featureCode.set("roads");
  nested.options.overlayLong.set(5);
  EXPECT_TRUE(overlay->setOptions(nested));
  EXPECT_FALSE(nested.options.visible.changed);
  overlay->Attributes().getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 70);
  // Properties without a flag keep their values: the sub-priority stays at its default and the
  // lower display level at 3.0, although the layer and the upper level change.
  EXPECT_EQ(sub, kOverlayDefaultSubPriority);
  EXPECT_FALSE(overlay->isVisible());
  double minLevel = 0.0, maxLevel = 0.0;
  overlay->Attributes().getDisplayLevels(minLevel, maxLevel);
  EXPECT_DOUBLE_EQ(minLevel, 3.0);
  EXPECT_DOUBLE_EQ(maxLevel, 18.0);
  EXPECT_EQ(overlay->Attributes().getFeatureCode(), "roads");
  EXPECT_EQ(overlay->Attributes().getSecondaryValue(), 5u);
  const OverlayOptionSet stored = overlay->getOptions();
  EXPECT_EQ(stored.layerPriority.value, 70);
  // The stored set holds values with their flags down, so reading it back does not look like a
  // request for change.
  EXPECT_FALSE(stored.layerPriority.changed);

  // The same values again change nothing.
  nested.optionsChanged = true;
  nested.options.layerPriority.set(70);
  nested.options.maxDisplayLevel.set(18.0f);
  // Both levels are flagged again, but 70 and 18 equal the stored values, so the result is false.
  EXPECT_FALSE(overlay->setOptions(nested));
}

// A point style item that logs its layouts (and whether the current
// render object was cleared for it) and the style it is handed.
class RecordingStyleItem : public MapPointStyleOverlayItem {
 public:
  RecordingStyleItem(int32_t priority, bool lock) : MapPointStyleOverlayItem(priority, lock) {}
  void Layout(vitrel::LayoutParameter* layout) override {
    // The name alone means the render object was cleared before the item's layout; "+context"
    // appended means it was still set. One log entry thus shows the order of layouts and the state
    // of the context.
    log->push_back(name + (layout->GetContext(kLayoutContextRenderObject) == nullptr ? "" : "+context"));
  }
  void updateStyleData(const OverlayStyleParam& param, bool zoomChanged) override {
    log->push_back(name + " style " + std::to_string(param.zoomLevel) + (zoomChanged ? " zoom" : ""));
  }
  // Not owned and used without a check, so it must be set before the item is laid out or styled,
  // and must outlive those calls.
  LayoutLog* log = nullptr;
  std::string name;
};

int g_clockCalls = 0;
// The time is fixed, so results do not depend on it. The count of readings shows whether the
// overlay got as far as the work that needs the clock.
uint64_t CountingClock() {
  ++g_clockCalls;
  return 1000;
}

class PointStyleOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wrap_ = CreateOverlayByType(kMapOverlayTypePointStyle, false);
    overlay_ = static_cast<MapPointStyleOverlay*>(wrap_->getImpl());
    overlay_->setFrameClock(CountingClock);
    overlay_->setMapView(&view_);
    // Reset last, so that readings made during set-up do not count. The counter is global and
    // would otherwise carry over from the previous test.
    g_clockCalls = 0;
  }
  void TearDown() override {
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
    // The switch is static and shared by the whole process, so a test that turns it on must not
    // leave it on for the next one.
    StyleFrameSync::SetEnabled(false);
  }
  MapOverlayItemWrap AddStyleItem(const std::string& name, int32_t guid) {
    MapOverlayItemWrap item = MakeLogged<RecordingStyleItem>(&log_, name, 0);
    overlay_->addItemInner(item);
    // The guid is given after the item has joined the overlay, and the overlay still finds the
    // item by it.
    item->getImpl()->setGuid(guid);
    return item;
  }

  StyleTestView view_;
  MapOverlayWrap wrap_;
  MapPointStyleOverlay* overlay_ = nullptr;
  LayoutLog log_;
};

TEST_F(PointStyleOverlayTest, LaysOutOnlyItsPointStyleItemsWithoutARenderObject) {
  EXPECT_FALSE(overlay_->Attributes().isAutoFocus());
  MapOverlayItemWrap first = AddStyleItem("a", 1);
  overlay_->addItemInner(MakeLogged<LoggedItem>(&log_, "other", 0));
  AddStyleItem("b", 2);
  overlay_->setFocus(first);
  int marker = 0;
  vitrel::LayoutParameter layout(nullptr);
  // Any non-null address will do as render object, since the items just test it for null. The
  // expected "a" without "+context" proves that the overlay removed it for the items.
  layout.SetContext(kLayoutContextRenderObject, &marker);
  overlay_->Layout(&layout);
  // The focused item is laid out too; the generic item never.
  EXPECT_EQ(log_, (LayoutLog{"a", "b"}));
  EXPECT_EQ(g_clockCalls, 1);

  // Out of its levels the overlay neither clusters nor lays out.
  log_.clear();
  // The view's level lies outside 16 to 18, so layout stops before the clock is read and the count
  // stays at 1.
  overlay_->Attributes().setDisplayLevels(16.0, 18.0);
  overlay_->Layout(&layout);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(g_clockCalls, 1);
  // The wide range is restored first, so the empty log that follows can be due to nothing but the
  // visibility.
  overlay_->Attributes().setDisplayLevels(3.0, 22.0);
  overlay_->setVisible(false);
  overlay_->Layout(&layout);
  EXPECT_TRUE(log_.empty());
}

TEST_F(PointStyleOverlayTest, StyleUpdatesReachEveryStyleItem) {
  AddStyleItem("a", 1);
  overlay_->addItemInner(MakeLogged<LoggedItem>(&log_, "other", 0));
  OverlayStyleParam param;
  param.zoomLevel = 14;
  overlay_->UpdateStyleData(param, true);
  // The level comes from the parameter and "zoom" from the flag, so the single entry shows that
  // both were passed on unchanged.
  EXPECT_EQ(log_, (LayoutLog{"a style 14 zoom"}));
}

TEST_F(PointStyleOverlayTest, FrameSyncOnlyInItsPriorityBand) {
  const struct {
    bool on;
    int32_t layer;
    bool wants;
  } cases[] = {{false, 75, false}, {true, 59, false}, {true, 60, true},
               {true, 75, true},   {true, 90, true},  {true, 91, false}};
  for (const auto& c : cases) {
    StyleFrameSync::SetEnabled(c.on);
    overlay_->Attributes().setOverlayPriority(c.layer, 0);
    // Both conditions must hold, the process-wide switch and a layer priority from 60 to 90 with
    // both ends included: 59 and 91 fail, 60 and 90 pass.
    EXPECT_EQ(overlay_->wantsFrameSync(), c.wants) << c.on << " " << c.layer;
  }
  MapOverlayWrap line = CreateOverlayByType(kMapOverlayTypePolylineStyle, false);
  line->setOverlayPriority(75, 0);
  // The last row left the switch on and 75 lies inside the band, so the refusal here comes from
  // the kind of overlay.
  EXPECT_FALSE(static_cast<MapBaseStyleOverlay*>(line->getImpl())->wantsFrameSync());
}

TEST_F(PointStyleOverlayTest, SyncFrameStampsItemsExceptInTheSkippedPhase) {
  MapOverlayItemWrap item = AddStyleItem("a", 1);
  auto* point = static_cast<MapPointStyleOverlayItem*>(item->getImpl());
  const struct {
    bool hasPhase;
    int32_t phase;
    uint32_t counter;
    uint32_t expectCounter;
    bool expectFirst;
  } cases[] = {{true, kStyleFrameSyncPhaseFirst, 7, 7, true},
               {true, kStyleFrameSyncPhaseSkip, 8, 7, true},
               {true, 0, 9, 9, false},
               {false, 0, 10, 9, false}};
  // The rows share one item and build on each other. Counter 7 in the first phase is stamped; 8 in
  // the skipped phase leaves 7 and the first mark in place; 9 with phase 0 is stamped and clears
  // the mark; 10 without a phase changes nothing, so 9 remains.
  for (const auto& c : cases) {
    // A null pointer stands for no phase given, which differs from phase 0: the former leaves the
    // stamp alone, the latter writes it.
    overlay_->syncFrame(&view_, c.counter, c.hasPhase ? &c.phase : nullptr);
    uint32_t counter = 0;
    bool first = false;
    point->getFrameStamp(counter, first);
    EXPECT_EQ(counter, c.expectCounter) << c.counter;
    EXPECT_EQ(first, c.expectFirst) << c.counter;
  }
}

TEST_F(PointStyleOverlayTest, ClusterGroupKeepsOrReplacesItsResultItem) {
  AddStyleItem("a", 1);
  AddStyleItem("b", 2);
  ClusterGroupConfig config;
  config.members.resize(3);
  config.members[0].guid = 1;
  config.members[1].guid = 2;
  config.members[2].guid = 99;  // no such item: skipped
  config.resultItemData.guid = 500;
  overlay_->setClusterGroup(config);
  MapOverlayItemWrap result = overlay_->getItemById(500);
  ASSERT_TRUE(result);
  // The result item joins the overlay hidden, yet is already clickable.
  EXPECT_FALSE(result->getImpl()->isItemVisible());
  EXPECT_TRUE(result->getImpl()->isClickable());
  // Tested as a bit, since the type value may carry other bits besides the point style one.
  EXPECT_NE(result->getImpl()->getItemType() & kMapOverlayItemTypePointStyle, 0u);
  // Two added items plus the result item; the member with guid 99 creates nothing.
  EXPECT_EQ(overlay_->getItemCount(), 3);
  EXPECT_EQ(overlay_->getClusterState().config.resultItemData.guid, 500);

  overlay_->setClusterGroup(config);
  // The same result guid keeps the existing item object, so references to it stay valid and no
  // second one is added.
  EXPECT_EQ(overlay_->getItemById(500), result);
  EXPECT_EQ(overlay_->getItemCount(), 3);

  config.resultItemData.guid = 600;
  overlay_->setClusterGroup(config);
  // A new result guid removes the old item and creates another, so the count stays at 3 and the
  // old id no longer finds anything.
  EXPECT_FALSE(overlay_->getItemById(500));
  MapOverlayItemWrap replaced = overlay_->getItemById(600);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->getImpl()->isItemVisible());
  EXPECT_EQ(overlay_->getItemCount(), 3);
}

}  // namespace
}  // namespace style_overlays_test
}  // namespace veld
