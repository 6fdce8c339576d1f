// The polygon item and its drawer: which rings fill and which refuse, the
// even-odd hit test of a keyhole ring, point conversion, taps through the
// view and theme colours.
#include "overlay/core/map_polygon_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/components/theme_handler_factory.h"
#include "map_modules/framework/posture/map_posture_types.h"
#include "map_modules/framework/posture/tests/map_posture_rig.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_tools.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"

namespace veld {
namespace polygon_test {
namespace {

using Ring = std::vector<Coord3D<double>>;

// A square of 76 units with a square hole of 36, drawn as one ring: the
// outer ring, a zero-width bridge to the hole's corner and the hole's ring
// the other way round.
Ring Keyhole(double ox = 0.0, double oy = 0.0) {
  // The outer square runs from 10 to 86 (76 units) and the hole from 30 to 66 (36 units). No point
  // repeats the first one at the end, so the closing edge (30, 30) to (10, 10) is the bridge's way
  // back. The bridge is thus walked twice, once each way, and adds two crossings or none to an
  // even-odd count.
  const double pts[][2] = {{10, 10}, {86, 10}, {86, 86}, {10, 86}, {10, 10},
                           {30, 30}, {30, 66}, {66, 66}, {66, 30}, {30, 30}};
  Ring ring;
  for (const auto& p : pts) ring.push_back({p[0] + ox, p[1] + oy, 0.0});
  return ring;
}

// One corner sits at the origin and the ring is left open, with no fifth point repeating the
// first; the item closes it itself.
Ring Square(double side) { return {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}}; }

TEST(PolygonFillTest, RingsThatFillAndRingsThatAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One point over the limit. The points lie on a plain circle with finite coordinates, so the
  // count is the one reason for this ring to be refused.
  Ring tooMany(static_cast<size_t>(polygon::kMaxPoints) + 1);
  for (size_t i = 0; i < tooMany.size(); ++i) {
    const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(tooMany.size());
    tooMany[i] = {1000.0 * cos(a), 1000.0 * sin(a), 0.0};
  }
  struct Case {
    const char* what;
    Ring ring;
    bool fills;
  };
  // Each refused ring has a single defect: too few points, one non-finite x, y or height, or too
  // many points. The height counts too, although the hit test takes x and y alone.
  const Case cases[] = {
      {"square", Square(10), true},
      {"triangle", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, true},
      {"keyhole", Keyhole(), true},
      {"no points", {}, false},
      {"two points", {{0, 0, 0}, {10, 0, 0}}, false},
      {"NaN x", {{0, 0, 0}, {nan, 0, 0}, {10, 10, 0}}, false},
      {"NaN height", {{0, 0, 0}, {10, 0, nan}, {10, 10, 0}}, false},
      {"infinite y", {{0, 0, 0}, {10, inf, 0}, {10, 10, 0}}, false},
      {"more points than indexes address", tooMany, false},
  };
  for (const Case& c : cases) {
    // A new item for each case, so no ring or triangles of the case before can decide the result.
    MapPolygonOverlayItem drawer(0, false);
    drawer.setPoints(c.ring.data(), static_cast<int32_t>(c.ring.size()), kOverlayCoordWorld20);
    EXPECT_EQ(drawer.hasFill(), c.fills) << c.what;
    // Rings beyond what a polygon takes are refused whole.
    const size_t kept = c.ring.size() > static_cast<size_t>(polygon::kMaxPoints) ? 0 : c.ring.size();
    // Refusing to fill and refusing to store are different things: the two-point ring and those
    // with NaN or infinity are kept as given and just have no triangles, while the oversized ring
    // leaves the new item empty.
    EXPECT_EQ(drawer.getRing().size(), kept) << c.what;
    if (!c.fills) {
      // A refused ring is never hit, not even at its first point's side.
      EXPECT_FALSE(drawer.hitTest(1.0, 1.0)) << c.what;
    }
  }
  MapPolygonOverlayItem square(0, false);
  const Ring ring = Square(10);
  square.setPoints(ring.data(), 4, kOverlayCoordWorld20);
  // Four corners make two triangles (a simple ring of n points is cut into n - 2), held in one
  // mesh part.
  ASSERT_EQ(square.mesh().strategies().mesh->parts().size(), 1u);
  EXPECT_EQ(square.mesh().strategies().mesh->parts()[0].primitiveCount, 2);
  // A later bad ring drops the earlier triangles.
  const Coord3D<double> two[] = {{0, 0, 0}, {1, 1, 0}};
  // The item still holds the square's triangles here. If they outlived the change of ring, the
  // fill and the tap at (5, 5) would go on answering for a polygon that is gone.
  square.setPoints(two, 2, kOverlayCoordWorld20);
  EXPECT_FALSE(square.hasFill());
  EXPECT_FALSE(square.hitTest(5.0, 5.0));
}

TEST(PolygonFillTest, KeyholeHitsInTheRingAndMissesInTheHole) {
  MapPolygonOverlayItem drawer(0, false);
  const Ring keyhole = Keyhole();
  drawer.setPoints(keyhole.data(), static_cast<int32_t>(keyhole.size()), kOverlayCoordWorld20);
  struct Case {
    double x, y;
    bool hit;
  };
  // Counting edges to the right of the point: (20, 48) meets x = 30, 66 and 86, which is odd, so
  // it hits; (48, 48) meets 66 and 86, which is even, so it misses. Next to the bridge, (20, 21)
  // meets it twice at x = 21 and then x = 86, three in all, while (21, 20) has the bridge on its
  // left and meets x = 86 alone. Both hit, so the bridge leaves no gap.
  const Case cases[] = {
      {20, 48, true},   // left side of the ring
      {76, 48, true},   // right side
      {48, 20, true},   // top
      {48, 76, true},   // bottom
      {48, 48, false},  // middle of the hole
      {35, 35, false},  // hole, near the bridge's end
      {60, 40, false},  // hole
      {5, 48, false},   // outside, left
      {95, 48, false},  // outside, right
      {48, 95, false},  // outside, below
      {20, 21, true},   // ring, just off the bridge
      {21, 20, true},   // ring, the bridge's other side
  };
  for (const Case& c : cases) EXPECT_EQ(drawer.hitTest(c.x, c.y), c.hit) << c.x << ", " << c.y;
  // A tap that is not a number misses, even with the other coordinate inside the ring's range.
  EXPECT_FALSE(drawer.hitTest(std::numeric_limits<double>::quiet_NaN(), 48));
}

// --- the item ------------------------------------------------------------------

class Themes : public ThemeHandlerFactory, public IThemeHandler {
 public:
  // The factory is its own handler, so what it hands out needs no allocation. A failing call
  // returns null but is still counted as created, which the release check in the theme test has to
  // allow for.
  IThemeHandler* create(int64_t, const std::string&, int32_t) override {
    ++created;
    return fail ? nullptr : this;
  }
  // Counts and deletes nothing: the handler is this same object, owned by the test.
  void release(IThemeHandler*) override { ++released; }
  // An unknown token gives an empty string, which the item has to take as no colour.
  std::string getValue(const std::string& token) override {
    auto it = values.find(token);
    return it == values.end() ? std::string() : it->second;
  }
  std::string getImageValue(const std::string&) override { return std::string(); }
  std::map<std::string, std::string> values;
  bool fail = false;
  int32_t created = 0;
  int32_t released = 0;
};

class PolygonTestView : public point_test::PointTestView {
 public:
  // Null unless a test sets `themes`, so by default the view has no theme service.
  ThemeHandlerFactory* getThemeHandlerFactory() const override { return themes; }
  // Reports a theme other than the one the tests pass to updateTheme; refreshStyle has to ask for
  // it here, since it takes no arguments.
  void getCurrentTheme(std::string* theme, int32_t* mode) const override {
    if (theme != nullptr) *theme = "day";
    if (mode != nullptr) *mode = 1;
  }
  Themes* themes = nullptr;
};

class PolygonItemTest : public ::testing::Test {
 protected:
  // The item reaches the view through its owner, the overlay. Both links are needed before a tap
  // can be turned into a world point.
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
    item_wrap_ = CreateOverlayItemByType(kMapOverlayItemTypePolygon, 0, true);
    ASSERT_TRUE(item_wrap_);
    item_ = static_cast<MapPolygonOverlayItem*>(item_wrap_->getImpl());
    item_->setOwner(overlay_->getImpl());
  }
  // The links are undone from the item outwards while all objects still exist. item_ stays null if
  // SetUp stops at the item's own check, hence the test before its use.
  void TearDown() override {
    if (item_ != nullptr) item_->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  // World point at screen pixel (x, y) of the flat posture.
  Coord3D<double> At(double x, double y) const {
    // The inverse of the flat view, where one pixel is one world unit and the middle of the screen
    // shows (cx, cy): x = width / 2 gives cx, and x = width / 2 + 10 gives cx + 10.
    const point_test::FlatPosture& p = view_.posture;
    return {x + p.cx - p.width / 2, y + p.cy - p.height / 2, 0.0};
  }
  void SetScreenRing(const Ring& screen) {
    Ring world;
    for (const Coord3D<double>& s : screen) world.push_back(At(s.x, s.y));
    item_->setPoints(world.data(), static_cast<int32_t>(world.size()), kOverlayCoordWorld20);
  }

  PolygonTestView view_;
  MapOverlayWrap overlay_;
  MapOverlayItemWrap item_wrap_;
  // Borrowed from item_wrap_, which keeps the item alive; never deleted here.
  MapPolygonOverlayItem* item_ = nullptr;
};

TEST_F(PolygonItemTest, TheFactoryMakesAFillingPolygonItem) {
  // The type is tested as a bit, so other bits in the item's type do not matter.
  EXPECT_NE(item_->getItemType() & kMapOverlayItemTypePolygon, 0u);
  EXPECT_EQ(item_->mesh().getMeshKind(), canvas_2d::kMeshKindFill);
  // The wrap holds a proxy in front of the item. A colour set through the proxy must come back
  // through it unchanged.
  auto* proxy = static_cast<MapPolygonOverlayItemProxy*>(item_wrap_.Get());
  proxy->setColor(0xFF336699u);
  EXPECT_EQ(proxy->getColor(), 0xFF336699u);
}

TEST_F(PolygonItemTest, PointsAreConvertedByTheirType) {
  const Coord3D<double> world[] = {{1000, 2000, 7}, {3000, 2000, 8}, {3000, 4000, 9}};
  item_->setPoints(world, 3, kOverlayCoordWorld20);
  ASSERT_EQ(item_->getRing().size(), 3u);
  // World points are stored as they are, so exact equality is right here; the three different
  // heights would show points that were swapped or lost their z.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(item_->getRing()[i].x, world[i].x) << i;
    EXPECT_EQ(item_->getRing()[i].y, world[i].y) << i;
    EXPECT_EQ(item_->getRing()[i].z, world[i].z) << i;
  }
  // Both longitude and latitude types go through the same conversion for x and y, and the height
  // passes through untouched, also for the type whose name has no altitude.
  for (OverlayCoordType type : {kOverlayCoordLonLat, kOverlayCoordLonLatAlt}) {
    const Coord3D<double> lonLat[] = {{116.3, 39.9, 12}, {116.4, 39.9, 13}, {116.4, 40.0, 14}};
    item_->setPoints(lonLat, 3, type);
    ASSERT_EQ(item_->getRing().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      double x = 0, y = 0;
      LonLatToPixel20(lonLat[i].x, lonLat[i].y, x, y);
      EXPECT_DOUBLE_EQ(item_->getRing()[i].x, x) << type << " " << i;
      EXPECT_DOUBLE_EQ(item_->getRing()[i].y, y) << type << " " << i;
      EXPECT_EQ(item_->getRing()[i].z, lonLat[i].z) << type << " " << i;
    }
  }
}

TEST_F(PolygonItemTest, NullTooFewAndTooManyPoints) {
  const Ring square = Square(100);
  item_->setPoints(square.data(), 4, kOverlayCoordWorld20);
  ASSERT_TRUE(item_->hasFill());

  // A null pointer is ignored whatever the count says: the square from the step before stays,
  // rather than being cleared.
  item_->setPoints(nullptr, 4, kOverlayCoordWorld20);
  EXPECT_EQ(item_->getRing().size(), 4u) << "null leaves the polygon";

  {
    // The capture lives just for this block, so the count of one covers this call's message and no
    // other.
    maptest::MapLogCapture capture;
    item_->setPoints(square.data(), 2, kOverlayCoordWorld20);
    EXPECT_EQ(capture.Count("setPoints numPoint < 3 numPoint = 2"), 1);
  }
  EXPECT_EQ(item_->getRing().size(), 2u) << "two points are still kept";
  EXPECT_FALSE(item_->hasFill());

  // Unlike a null pointer, a negative count with valid data empties the ring.
  item_->setPoints(square.data(), -5, kOverlayCoordWorld20);
  EXPECT_EQ(item_->getRing().size(), 0u) << "a negative count is none";

  item_->setPoints(square.data(), 4, kOverlayCoordWorld20);
  // Counts beyond what a polygon takes are refused before any point is
  // read: the square stays.
  Ring many(static_cast<size_t>(polygon::kMaxPoints) + 1, Coord3D<double>{1, 1, 0});
  for (int32_t count : {polygon::kMaxPoints + 1, std::numeric_limits<int32_t>::max()}) {
    // The first count has that many real points behind it. The second has four, so an item that
    // read or copied points before checking the count would run far past the end of the square.
    const Coord3D<double>* data = count == polygon::kMaxPoints + 1 ? many.data() : square.data();
    item_->setPoints(data, count, kOverlayCoordWorld20);
    EXPECT_EQ(item_->getRing().size(), 4u) << count;
    EXPECT_TRUE(item_->hasFill()) << count;
  }
}

TEST_F(PolygonItemTest, ATapInTheHoleMisses) {
  // The shift by 100 puts the ring at pixels 110 to 186 and its hole at 130 to 166. The tap (120,
  // 148) is therefore the keyhole's (20, 48), and (148, 148) is its (48, 48).
  SetScreenRing(Keyhole(100, 100));
  struct Case {
    const char* what;
    bool visible;
    bool clickable;
    double x, y;
    bool hit;
  };
  const Case cases[] = {
      {"ring", true, true, 120, 148, true},
      {"hole", true, true, 148, 148, false},
      {"outside", true, true, 300, 300, false},
      {"ring, hidden", false, true, 120, 148, false},
      {"ring, not clickable", true, false, 120, 148, false},
  };
  for (const Case& c : cases) {
    item_->setItemVisible(c.visible);
    item_->setClickable(c.clickable);
    EXPECT_EQ(item_->isIntersectCircle(c.x, c.y, 0), c.hit) << c.what;
    // Both ways of asking must agree, so that a hidden or unclickable item cannot be hit through
    // one of them.
    ItemClickResult result;
    EXPECT_EQ(item_->hitTestDefault(c.x, c.y, 0, result), c.hit) << c.what;
  }
  // Without the owner's view nothing is hit.
  item_->setItemVisible(true);
  // Both flags are set back first, because the last case left the item unclickable and the tap
  // would miss for that reason instead of the absent view.
  item_->setClickable(true);
  overlay_->getImpl()->setMapView(nullptr);
  EXPECT_FALSE(item_->isIntersectCircle(120, 148, 0));
}

// A polygon view over a working camera set (map and globe cameras), 800 x
// 600 pixels at zoom 14.5; its globe state is the set's.
class RigPolygonView : public PolygonTestView {
 public:
  // The zoom is set before the recalculation and the camera is refreshed last, so the camera
  // matches the new zoom by the time a test uses it.
  RigPolygonView() : rig(800, 600) {
    rig->setZoomLevel(14.5f);
    rig->recalculate();
    rig->refreshCamera();
  }
  // The rig hands out its posture through a non-const call while this getter is const, hence the
  // cast; the rig itself is not a const object.
  IMapViewPosture* getPosture() const override { return &const_cast<maptest::MapPostureRig&>(rig).posture(); }
  vitrel::StateMachine* getStateMachine() override { return rig.states(); }
  maptest::MapPostureRig rig;
};

// Taps on a globe view and a plane view of the same square: each view hits
// inside the square where its own camera shows it (the globe camera's view
// of the ground under the tap) and misses 20 pixels outside each edge.
TEST(PolygonGlobeTapTest, EachViewHitsTheSquareWhereItsCameraShowsIt) {
  struct Map {
    // The view comes first so that it is destroyed last, after the item and the overlay that point
    // to it.
    RigPolygonView view;
    MapOverlayWrap overlay;
    MapOverlayItemWrap item;
  };
  Map globe, plane;
  // The assert below checks that this switch did turn the globe state on. Without it both maps
  // could be planes and the test would pass without trying the globe camera.
  globe.view.rig->state().switchCameraScene(kPostureSceneIndoor);
  globe.view.rig->refreshCamera();
  ASSERT_TRUE(globe.view.rig.states()->GetBool(vitrel::kBoolStateGlobe));
  double cx = 0.0, cy = 0.0;
  ASSERT_TRUE(plane.view.rig->getMapCenter(cx, cy));
  // The square is 4000 units wide and lies away from the map centre, where the two cameras could
  // well show the same point at the same pixel.
  const double mx = cx + 9000.0, my = cy - 5000.0, half = 2000.0;
  const Ring ring = {
      {mx - half, my - half, 0}, {mx + half, my - half, 0}, {mx + half, my + half, 0}, {mx - half, my + half, 0}};
  for (Map* m : {&globe, &plane}) {
    m->overlay = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(m->overlay);
    m->overlay->getImpl()->setMapView(&m->view);
    m->item = CreateOverlayItemByType(kMapOverlayItemTypePolygon, 0, true);
    ASSERT_TRUE(m->item);
    m->item->getImpl()->setOwner(m->overlay->getImpl());
    static_cast<MapPolygonOverlayItem*>(m->item->getImpl())->setPoints(ring.data(), 4, kOverlayCoordWorld20);
  }
  // Taps start once both maps are set up, so an item that used a camera or globe state other than
  // its own view's would be caught.
  for (Map* m : {&globe, &plane}) {
    const char* which = m == &globe ? "globe" : "plane";
    CMapPostureImpl& posture = m->view.rig.posture();
    float sx = 0.0f, sy = 0.0f;
    ASSERT_TRUE(posture.p20ToScreen3D(mx, my, 0.0, sx, sy)) << which;
    const MapBaseOverlayItem* item = m->item->getImpl();
    EXPECT_TRUE(item->isIntersectCircle(sx, sy, 0)) << which;
    // Just inside and 20 px outside the middle of each edge.
    const double edges[][2] = {{mx + half, my}, {mx - half, my}, {mx, my + half}, {mx, my - half}};
    for (const auto& e : edges) {
      float ex = 0.0f, ey = 0.0f;
      ASSERT_TRUE(posture.p20ToScreen3D(e[0], e[1], 0.0, ex, ey)) << which;
      // (dx, dy) divided by its length is the unit step on screen from the square's centre to the
      // edge's middle. With (30, 40) the length is 50, and 20 pixels further out adds (12, 16).
      const double dx = ex - sx, dy = ey - sy, length = hypot(dx, dy);
      // Keeps the division away from zero and makes sure that 5 pixels inwards from the edge is
      // still within the square.
      ASSERT_GT(length, 20.0) << which;
      EXPECT_TRUE(item->isIntersectCircle(ex - 5.0 * dx / length, ey - 5.0 * dy / length, 0)) << which;
      EXPECT_FALSE(item->isIntersectCircle(ex + 20.0 * dx / length, ey + 20.0 * dy / length, 0)) << which;
    }
  }
  for (Map* m : {&globe, &plane}) {
    m->item->getImpl()->setOwner(nullptr);
    m->overlay->getImpl()->setMapView(nullptr);
  }
}

TEST_F(PolygonItemTest, AThemeTokenRecoloursTheFillAndAPlainColourTextDoesNot) {
  Themes themes;
  themes.values["@Color_area"] = "#FF336699";
  // The plain colour text has a value in the theme as well. If the item looked it up, the colour
  // would change, so the unchanged colour proves that this key is not treated as a token.
  themes.values["#FF112233"] = "#FF445566";
  // The view borrows a local object; the pointer is cleared at the end of the test, before the
  // object goes away.
  view_.themes = &themes;
  constexpr uint32_t kStart = 0xFF010203u;
  struct Case {
    const char* what;
    std::string key;
    bool fail;
    uint32_t expected;
  };
  const Case cases[] = {
      {"theme token", "@Color_area", false, static_cast<uint32_t>(MapOverlayTools::convert2ColorInt("#FF336699"))},
      {"plain colour text", "#FF112233", false, kStart},
      {"token without a value", "@Color_missing", false, kStart},
      {"no handler", "@Color_area", true, kStart},
      {"no key", "", false, kStart},
  };
  for (const Case& c : cases) {
    item_->setColor(kStart);
    item_->setThemeTokenKey(c.key);
    themes.fail = c.fail;
    // The counts start again for each case, since the same factory serves them all.
    themes.created = themes.released = 0;
    item_->updateTheme("night", 2);
    EXPECT_EQ(item_->getColor(), c.expected) << c.what;
    // A null handler must not be released, so the failing case expects none; otherwise each
    // handler created is given back once.
    EXPECT_EQ(themes.released, c.fail ? 0 : themes.created) << c.what << ": every handler is released";
  }
  // If the theme's colour equalled the starting one, the token case would pass without any
  // recolouring.
  EXPECT_NE(static_cast<uint32_t>(MapOverlayTools::convert2ColorInt("#FF336699")), kStart);

  // The refresh hook reads the view's current theme.
  themes.fail = false;
  // Back to the starting colour, so that the theme's colour can come from refreshStyle alone.
  item_->setColor(kStart);
  item_->setThemeTokenKey("@Color_area");
  item_->refreshStyle();
  EXPECT_EQ(item_->getColor(), static_cast<uint32_t>(MapOverlayTools::convert2ColorInt("#FF336699")));
  // Without a theme service nothing changes.
  view_.themes = nullptr;
  item_->setColor(kStart);
  item_->updateTheme("night", 2);
  EXPECT_EQ(item_->getColor(), kStart);
}

}  // namespace
}  // namespace polygon_test
}  // namespace veld
