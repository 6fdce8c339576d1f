// Cutting a parsed route into route line and arrow items: the scene's
// status filter and look keys, the same-look rule, the join look and its
// gradient, the arrow items, the item counts computed up front, appended
// pieces and the error line of a route that built nothing; the highlight
// scene's cut at key points. Routes come through the structured-record
// parser, as the overlay's typed entry hands them over.
#include "overlay/route/cut/map_route_cutter.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_route.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/cut/map_route_collision_item.h"
#include "overlay/route/cut/map_route_highlight_scene.h"
#include "overlay/route/cut/route_cut_constants.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/overlay/map_route_overlay.h"
#include "overlay/route/tests/route_log_capture.h"
#include "qtk/host_hooks.h"
#include "render/math/color.h"

namespace veld {
namespace {

using route_item_test::RouteTestView;
using routetest::RouteLogCapture;

// Test routes are a straight, evenly spaced row: point i has the first coordinate kGeoStart +
// kGeoStep * i and a fixed second one, so point 9 lies 32400 units from point 0.
constexpr int32_t kGeoStart = 419000000;
constexpr int32_t kGeoStep = 3600;
constexpr int32_t kGeoLat = 143000000;

// A traffic route of `points` points with (status, first point) records.
MapRouteOverlayData Traffic(int32_t points, const std::vector<std::pair<int32_t, int32_t>>& states,
                            int32_t updateType = 0, const std::vector<int32_t>& keyPoints = {}) {
  // Every point gets one flag, which keeps the flag count equal to the point count.
  MapRouteOverlayData data;
  data.updateType = updateType;
  for (int32_t i = 0; i < points; ++i) {
    data.point2DVector.push_back({kGeoStart + kGeoStep * i, kGeoLat});
    data.point2DFlagVector.push_back(route_cut::kPointFlagCarPoint);
  }
  // The bit is added to the car-point flag already there, giving 4 | 2 = 6. Each index in
  // keyPoints must be below `points`.
  for (int32_t k : keyPoints) data.point2DFlagVector[static_cast<size_t>(k)] |= route_cut::kPointFlagKeyPoint;
  for (const auto& s : states) data.trafficStateVector.push_back({s.first, s.second, 0, 0});
  return data;
}

// A look under `key`; looks differ by their fill texture name unless one
// is given.
RouteOverlayParam Look(int32_t key, const std::string& fillName = std::string()) {
  // Width, texture name and the low colour byte all carry the key, so an assertion on any of them
  // shows which look an item was built from. Key 5 gives width 15, "fill-5" and select fill
  // 0xFF000005.
  RouteOverlayParam p;
  p.routeTexture = key;
  p.lineWidth = 10 + key;
  p.borderLineWidth = 2;
  // With no marker on either side, looks are told apart by their texture names, which is what lets
  // tests force a shared look by passing one name twice.
  p.fillMarker = -1;
  p.fillTextureName = fillName.empty() ? "fill-" + std::to_string(key) : fillName;
  p.selectFillColor = 0xFF000000u | static_cast<uint32_t>(key);
  p.unSelectFillColor = 0x80000000u | static_cast<uint32_t>(key);
  return p;
}

// Plain statuses; records the join gradients asked for and answers one of
// its own so that the 3D hand-over can be checked.
class SpyColoring : public RouteCutColoring {
 public:
  // Every point of a run carries its look's key.
  void runStatuses(const RouteOverlayParam& look, int32_t count, std::vector<int32_t>& out) override {
    // A count of zero or less gives an empty list rather than a huge size from the cast.
    out.assign(count > 0 ? static_cast<size_t>(count) : 0u, look.routeTexture);
  }
  struct Join {
    int32_t previousKey;
    int32_t joinKey;  // -1: none
    int32_t lookKey;
    int32_t count;
  };
  bool joinGradient(const RouteRunPoints& run, const RouteOverlayParam& previous, const RouteOverlayParam* join,
                    const RouteOverlayParam& look, RouteJoinGradient& out) override {
    // The request is recorded before the answer is decided, so tests can see which joins were
    // asked for even when the spy declines to make one.
    joins.push_back({previous.routeTexture, join != nullptr ? join->routeTexture : -1, look.routeTexture, run.count});
    if (!answer) return false;
    // The made-up gradient has one point per run point. Its first status is the previous look's
    // key and the rest are the run's own, so a test can recognise it in the item's 3D line.
    for (int32_t i = 0; i < run.count; ++i) {
      out.xs.push_back(run.xs[i]);
      out.ys.push_back(run.ys[i]);
      out.zs.push_back(0);
      // Distances are optional in the run and become 0 when absent.
      out.dists.push_back(run.dists != nullptr ? run.dists[i] : 0.0f);
      out.flags.push_back(0);
      out.statuses.push_back(i == 0 ? previous.routeTexture : look.routeTexture);
    }
    return true;
  }
  // Leaves the item alone and only counts, so a test can check that each built item was offered
  // for smoothing.
  void smoothItem(MapRouteOverlayItem&, IMapView*) override { ++smoothed; }
  std::vector<Join> joins;
  // Off by default: joins are recorded but no gradient is delivered.
  bool answer = false;
  int32_t smoothed = 0;
};

// The host's application log sink: keeps (level, text).
class SinkCapture : public qtk::IHostLogSink {
 public:
  // The hooks are process-wide, so the sink receives host log lines from the moment of
  // construction until it is destroyed.
  SinkCapture() {
    hooks_.SetLogSink(this);
    qtk::HostHooks::Install(&hooks_);
  }
  // Puts back no hooks at all, not the ones installed before. Two captures must therefore not
  // overlap.
  ~SinkCapture() override { qtk::HostHooks::Install(nullptr); }
  void Log(const char*, const char*, const char*, int, int, int level, const char* format, ...) override {
    char text[1024];
    va_list args;
    // The text is formatted here because the variable arguments are gone once the call returns.
    // Lines longer than 1023 characters are cut.
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({level, text});
  }
  std::vector<std::pair<int, std::string>> lines;

 private:
  qtk::HostHooks hooks_;
};

// Runs the cutter against a plain polyline overlay with a test view and the spy colouring.
// Overlay, registry and passed colours live in the fixture, so several cuts within one test build
// on each other unless the test clears them.
class RouteCutterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypePolyline, false);
    // A fatal failure here makes the framework skip the test body, which would otherwise use a
    // missing overlay.
    ASSERT_TRUE(overlay_);
    overlay()->setMapView(&view_);
  }
  void TearDown() override {
    // The registry is emptied along with the overlay's items, so neither keeps entries for the
    // other, and the view is detached before the fixture's members are destroyed.
    registry_.clear();
    overlay()->clearAll();
    overlay()->setMapView(nullptr);
  }
  MapBaseOverlay* overlay() { return overlay_->getImpl(); }

  std::unique_ptr<CMapRouteOverLayParser> Parse(const MapRouteOverlayData& data) {
    std::unique_ptr<CMapRouteOverLayParser> parser;
    // This is a non-fatal check because the function returns a value. Callers assert on the
    // returned pointer themselves.
    EXPECT_TRUE(createRouteParser(parser, data, 0.0f, 0.0f));
    return parser;
  }
  // calRouteItemPntNum then parseRoute, as the overlay runs them.
  void Cut(int32_t scene, const std::vector<RouteOverlayParam>& looks, const MapRouteOverlayData& data,
           int32_t select = 1) {
    std::unique_ptr<CMapRouteOverLayParser> parser = Parse(data);
    ASSERT_TRUE(parser);
    // The cutter is new for each cut while the registry belongs to the fixture. That is what lets
    // an appended piece find the items of an earlier Cut.
    MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
    routeInfos_.clear();
    arrowInfos_.clear();
    // The counting pass fills both info lists and parseRoute then takes them as input, so the two
    // calls need the same scene, looks and parser.
    cutter.calRouteItemPntNum(scene, looks.data(), static_cast<int32_t>(looks.size()), routeInfos_, arrowInfos_,
                              parser.get());
    cutter.parseRoute(scene, looks.data(), static_cast<int32_t>(looks.size()), select, passed_, parser.get(),
                      routeInfos_, arrowInfos_);
  }
  std::vector<MapRouteOverlayItem*> Items() {
    std::vector<MapRouteOverlayItem*> out;
    for (int32_t i = 0; i < overlay()->getItemCount(); ++i) {
      MapOverlayItemWrap w = overlay()->getItemAt(i);
      // The cast yields null for an item of another class; the helpers below expect an overlay
      // that holds route items only.
      out.push_back(dynamic_cast<MapRouteOverlayItem*>(w->getImpl()));
    }
    return out;
  }
  std::vector<MapRouteOverlayItem*> Lines() {
    std::vector<MapRouteOverlayItem*> out;
    // Filtering keeps the overlay's order, so index 0 is the line that was added first.
    for (MapRouteOverlayItem* item : Items())
      if (!item->isArrowItem()) out.push_back(item);
    return out;
  }
  std::vector<MapRouteOverlayItem*> Arrows() {
    std::vector<MapRouteOverlayItem*> out;
    for (MapRouteOverlayItem* item : Items())
      if (item->isArrowItem()) out.push_back(item);
    return out;
  }
  // Copies the values out, so the result stays usable after the item is changed or removed.
  static std::vector<int32_t> Statuses(const MapRouteOverlayItem* item) {
    const RoutePointInts& s = item->colors().statusProperty()->status();
    return std::vector<int32_t>(s.values.get(), s.values.get() + s.count);
  }

  RouteTestView view_;
  MapOverlayWrap overlay_;
  RouteItemRegistry registry_;
  SpyColoring coloring_;
  std::vector<RouteOverlayItemInfo> routeInfos_;
  std::vector<RouteOverlayItemInfo> arrowInfos_;
  // Three different colours make a swapped index visible: lines must show entries 0 and 1, arrows
  // entries 2 and 0.
  uint32_t passed_[3] = {0xFF111111u, 0xFF222222u, 0xFF333333u};
};

TEST(RouteCutRules, SceneStatusAndKey) {
  // Each row gives a scene, the raw status bits and the expected key. In scene 0 the bits above
  // the low five are dropped, so 0x23 becomes 3 and 0x47 becomes 7, which maps to 38. In scene 3
  // the value 0x181 holds both 0x100 and 0x80, and 0x100 wins with key 36. Scene 5 passes 0x40
  // through unmasked. Scenes 6 and 9 both end at the fallback key 1.
  struct Case {
    int32_t scene;
    int32_t flags;
    int32_t key;
  } cases[] = {
      {0, 3, 3},     {0, 0x23, 3}, {0, 7, 38},    {0, 0x47, 38}, {0, 0, 0},       {0, 31, 31},    {1, 0x20, 32},
      {1, 0x23, 32}, {1, 3, 33},   {1, 7, 33},    {2, 0x41, 34}, {2, 0x05, 5},    {3, 0x181, 36}, {3, 0x81, 35},
      {3, 0x07, 38}, {4, 5, 37},   {4, 0x20, 37}, {5, 12, 12},   {5, 0x40, 0x40}, {6, 3, 1},      {9, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scene " << c.scene << " flags " << c.flags);
    EXPECT_EQ(RouteStatusKey(c.scene, RouteSceneStatus(c.scene, c.flags)), c.key);
  }
  // The order of the two statuses doesn't matter: 3 then 5 and 5 then 3 both give key 4. Two
  // statuses from the same side, such as 5 and 6, give 40, which means no join look.
  struct Join {
    int32_t a;
    int32_t b;
    int32_t key;
  } joins[] = {{3, 5, 4}, {5, 3, 4}, {2, 6, 4}, {6, 2, 4}, {3, 3, 40}, {1, 5, 40}, {5, 6, 40}, {0, 5, 40}};
  for (const Join& j : joins) EXPECT_EQ(RouteJoinKey(j.a, j.b), j.key) << j.a << "," << j.b;
}

TEST(RouteCutRules, SameLook) {
  // A marker id on both sides decides alone, so 9 with "a" equals 9 with "b". Names are compared
  // when neither look has a marker, and a look with a marker differs from one without even under
  // the same name.
  struct Case {
    int32_t markerA;
    const char* nameA;
    int32_t markerB;
    const char* nameB;
    bool same;
  } cases[] = {
      {-1, "tex", -1, "tex", true}, {-1, "tex", -1, "other", false}, {9, "a", 9, "b", true},
      {9, "a", 8, "a", false},      {-1, "a", 9, "a", false},
  };
  for (const Case& c : cases) {
    RouteOverlayParam a = Look(1, c.nameA);
    RouteOverlayParam b = Look(2, c.nameB);
    a.fillMarker = c.markerA;
    b.fillMarker = c.markerB;
    EXPECT_EQ(RouteSameLook(&a, &b), c.same) << c.markerA << c.nameA << " " << c.markerB << c.nameB;
  }
  RouteOverlayParam a = Look(1);
  // A missing look matches nothing, so a run without a predecessor's look can't be merged by
  // accident.
  EXPECT_FALSE(RouteSameLook(&a, nullptr));
}

TEST(RouteCutRules, InfoLookupLeavesValuesWithoutMatch) {
  const std::vector<RouteOverlayItemInfo> infos = {{7, 0, 0, 3}, {6, 2, 3, 4}};
  // The odd starting values would show up if the first lookup failed to write its results.
  int32_t points = -5;
  int32_t joins = -6;
  RouteInfoLookup(infos, 3, points, joins);
  EXPECT_EQ(points, 6);
  EXPECT_EQ(joins, 2);
  // No entry covers 9, so the numbers of the previous lookup must still be there. Callers have to
  // set their own defaults beforehand.
  RouteInfoLookup(infos, 9, points, joins);
  EXPECT_EQ(points, 6);
  EXPECT_EQ(joins, 2);
}

TEST(RouteColorPalette, FilesLooksByKey) {
  RouteLogCapture log;
  // Both looks use key 3, and the second changes one select and one unselect colour, so the checks
  // can tell whose colours ended up in the tables.
  RouteOverlayParam first = Look(3);
  RouteOverlayParam second = Look(3);
  second.selectFillColor = 0xFF000000u;
  second.unSelectBorderColor = 0x80FF0000u;
  const RouteOverlayParam outside[] = {Look(40), Look(-1), Look(41)};
  const RouteOverlayParam looks[] = {first, second, outside[0], outside[1], outside[2]};
  MapRouteColorPalette palette;
  palette.initlizeWithParam(looks, 5);
  // The later look of a key wins in every table; a key without a look is
  // null with zero colours.
  EXPECT_EQ(palette.look(3), &looks[1]);
  // The opaque black fill has red 0 and alpha 255 * kColorByteScale, which comes to 0.9996 and not
  // exactly 1.
  const float* fill = palette.selectFill(3);
  EXPECT_FLOAT_EQ(fill[0], 0.0f);
  EXPECT_FLOAT_EQ(fill[3], 0.9996f);
  EXPECT_FLOAT_EQ(palette.unselectBorder(3)[0], 255 * kColorByteScale);
  EXPECT_FLOAT_EQ(palette.unselectBorder(3)[3], 128 * kColorByteScale);
  EXPECT_EQ(palette.look(4), nullptr);
  for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(palette.selectFill(4)[c], 0.0f);
  // Keys outside the table are skipped and logged.
  EXPECT_EQ(palette.look(40), nullptr);
  EXPECT_EQ(palette.look(-1), nullptr);
  EXPECT_EQ(log.LevelOf("routeTexture 40 outside 0-39, skipped"), route_data::kLogWarn);
  EXPECT_TRUE(log.Contains("routeTexture -1 outside 0-39, skipped"));
  EXPECT_EQ(palette.keyCount(), route_cut::kLookKeys);
  // The highlight scene's table holds 43 keys.
  MapRouteColorPalette highlight(route_cut::kHighlightLookKeys);
  // The same five looks go into the larger table, where 40 and 41 are now valid keys. The expected
  // pointers lead into the test's own array: the palette refers to the looks, so they must outlive
  // it.
  highlight.initlizeWithParam(looks, 5);
  EXPECT_EQ(highlight.look(41), &looks[4]);
  EXPECT_EQ(highlight.look(40), &looks[2]);
  EXPECT_EQ(highlight.keyCount(), route_cut::kHighlightLookKeys);
}

// Statuses 3, 3, 5 over ten points: the first two records make one run of
// points 0-6, the last run 6-9; the looks differ, so two items, and the
// second starts from look 3 through the join look 4.
TEST_F(RouteCutterTest, DifferentLooksGiveTwoItemsJoinedByKeyFour) {
  // The gradient flag sits on the later look of the boundary, the one whose run begins there.
  RouteOverlayParam jam = Look(5);
  jam.needColorGradient = 1;
  coloring_.answer = true;
  Cut(0, {Look(3), jam, Look(4)}, Traffic(10, {{3, 0}, {3, 3}, {5, 6}}));

  // The first run has points 0 to 6, which makes 7. The second has points 6 to 9, which makes 4,
  // plus kJoinPoints for the join, so its count is 6.
  ASSERT_EQ(routeInfos_.size(), 2u);
  EXPECT_EQ(routeInfos_[0].pointCount, 7);
  EXPECT_EQ(routeInfos_[0].joinCount, 0);
  EXPECT_EQ(routeInfos_[1].pointCount, 6);
  EXPECT_EQ(routeInfos_[1].joinCount, 2);
  EXPECT_TRUE(arrowInfos_.empty());

  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->getCustomInt(), 3);
  EXPECT_EQ(lines[0]->Points().getPointCount(), 7);
  EXPECT_EQ(lines[0]->Points().getPointsTotalNum(), 7);
  EXPECT_EQ(Statuses(lines[0]), std::vector<int32_t>(7, 3));
  EXPECT_EQ(lines[1]->getCustomInt(), 5);
  // Four points are in use while room for six was set aside by the counting pass. The spy's
  // gradient goes to the 3D line and leaves the 2D points as they were.
  EXPECT_EQ(lines[1]->Points().getPointCount(), 4);
  EXPECT_EQ(lines[1]->Points().getPointsTotalNum(), 6);
  EXPECT_TRUE(lines[1]->colors().getNeedColorGradient());
  int32_t width = 0;
  int32_t border = 0;
  lines[1]->getWidths(width, border);
  // 10 + 5: the width comes from the look of key 5.
  EXPECT_EQ(width, 15);

  ASSERT_EQ(coloring_.joins.size(), 1u);
  EXPECT_EQ(coloring_.joins[0].previousKey, 3);
  EXPECT_EQ(coloring_.joins[0].joinKey, 4);
  EXPECT_EQ(coloring_.joins[0].lookKey, 5);
  // The run handed to the colouring is the plain one of four points, without the room kept for the
  // join.
  EXPECT_EQ(coloring_.joins[0].count, 4);
  // The gradient went to the item's 3D line with its statuses.
  ASSERT_NE(lines[1]->store3D(), nullptr);
  EXPECT_EQ(lines[1]->colors().statusProperty()->status3D().count, 4);
  // The first gradient status is the previous look's key, just as the spy wrote it.
  EXPECT_EQ(lines[1]->colors().statusProperty()->status3DAt(0), 3);
  // Two items were built, and smoothing was asked for once for each.
  EXPECT_EQ(coloring_.smoothed, 2);

  // Passed colours 0 and 1, the palette of 40 keys with select colours.
  EXPECT_EQ(lines[0]->passedColor(false), passed_[0]);
  EXPECT_EQ(lines[0]->passedColor(true), passed_[1]);
  EXPECT_EQ(lines[1]->colors().statusProperty()->paletteSize(), route_cut::kLookKeys);
  float expected[4];
  ColorARGBToVector4f(jam.selectFillColor, expected);
  const float* fill = lines[1]->colors().statusProperty()->paletteFill(false);
  // The palette is one flat array with four floats per key, so key 5 occupies entries 20 to 23.
  for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(fill[5 * 4 + c], expected[c]);
  // Key 0 of the registry is the first item added.
  ASSERT_EQ(registry_.count(route_cut::kRegistryRouteLine), 1u);
  EXPECT_EQ(registry_[route_cut::kRegistryRouteLine]->getImpl(), lines[0]);
}

// The route overlay's own colouring (its gradient colour operator and
// status smoothing) makes the join gradient of statuses 3, 3, 5: the
// second item gets a 3D line with one gradient value per point.
TEST_F(RouteCutterTest, RouteOverlayColouringMakesTheJoinGradient) {
  // This overlay only lends its colouring. The items are still added to the fixture's polyline
  // overlay, which Lines() reads.
  MapOverlayWrap route = CreateOverlayByType(kMapOverlayTypeRoute, false);
  ASSERT_TRUE(route);
  auto* routeOverlay = dynamic_cast<MapRouteOverlay*>(route->getImpl());
  ASSERT_NE(routeOverlay, nullptr);
  routeOverlay->setMapView(&view_);
  RouteOverlayParam jam = Look(5);
  jam.needColorGradient = 1;
  std::vector<RouteOverlayParam> looks = {Look(3), jam, Look(4)};
  std::unique_ptr<CMapRouteOverLayParser> parser = Parse(Traffic(10, {{3, 0}, {3, 3}, {5, 6}}));
  ASSERT_TRUE(parser);
  MapRouteCutter cutter(*overlay(), registry_, *routeOverlay->inner(), this);
  cutter.calRouteItemPntNum(0, looks.data(), 3, routeInfos_, arrowInfos_, parser.get());
  cutter.parseRoute(0, looks.data(), 3, 1, passed_, parser.get(), routeInfos_, arrowInfos_);
  // An item without a 3D store counts as having 0 points, so both outcomes can be compared as
  // numbers.
  auto points3D = [](const MapRouteOverlayItem* item) {
    return item->store3D() != nullptr ? item->store3D()->points3DCount() : 0;
  };
  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(points3D(lines[0]), 0);
  // The exact number of points is up to the real colouring, so the test asks only for more than
  // one point and, below, for matching counts.
  ASSERT_GT(points3D(lines[1]), 1);
  const int32_t gradient = lines[1]->colors().statusProperty()->status3D().count;
  EXPECT_GT(gradient, 1);
  EXPECT_EQ(gradient, points3D(lines[1]));
  // Without the gradient flag the run gets no 3D line.
  registry_.clear();
  overlay()->clearAll();
  looks[1].needColorGradient = 0;
  cutter.parseRoute(0, looks.data(), 3, 1, passed_, parser.get(), routeInfos_, arrowInfos_);
  lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(points3D(lines[1]), 0);
  // The view is detached from this overlay here because TearDown looks after the fixture's overlay
  // only.
  routeOverlay->setMapView(nullptr);
}

TEST_F(RouteCutterTest, JoinWithoutGradientFlagOrJoinLook) {
  struct Case {
    // Without the flag the colouring isn't asked at all. With the flag but no usable join look it
    // is still asked and gets a null join, recorded as -1. In the last row a look for key 4
    // exists, yet statuses 3 and 1 don't form a join, so it must not be passed.
    const char* name;
    bool gradient;
    bool joinLook;
    int32_t secondStatus;
    int32_t joins;
    int32_t joinKey;
  } cases[] = {
      {"no gradient flag", false, true, 5, 0, -1},
      {"no join look", true, false, 5, 1, -1},
      {"statuses 3 and 1: no join key", true, true, 1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    coloring_.joins.clear();
    // The rows share one fixture, so items and registry entries of the row before have to go
    // first.
    registry_.clear();
    overlay()->clearAll();
    RouteOverlayParam second = Look(c.secondStatus);
    second.needColorGradient = c.gradient ? 1 : 0;
    std::vector<RouteOverlayParam> looks = {Look(3), second};
    if (c.joinLook) looks.push_back(Look(4));
    Cut(0, looks, Traffic(10, {{3, 0}, {c.secondStatus, 6}}));
    EXPECT_EQ(Lines().size(), 2u);
    ASSERT_EQ(static_cast<int32_t>(coloring_.joins.size()), c.joins);
    if (c.joins > 0) {
      EXPECT_EQ(coloring_.joins[0].joinKey, c.joinKey);
    }
  }
}

// Which look a status reaches in each scene, seen on the built items.
TEST_F(RouteCutterTest, ScenesPickTheirKeys) {
  // In scene 1 the bit 0x20 selects key 32 and the plain status 3 falls to key 33, giving two
  // items. In scene 4 both runs get key 37, the same look, and so end up in a single item.
  struct Case {
    const char* name;
    int32_t scene;
    std::vector<std::pair<int32_t, int32_t>> states;
    std::vector<int32_t> tags;
  } cases[] = {
      {"status 7 uses key 38, not the arrow look", 0, {{7, 0}}, {38}},
      {"scene 1: 32, others 33", 1, {{0x20, 0}, {3, 5}}, {32, 33}},
      {"scene 4: every run key 37", 4, {{3, 0}, {5, 5}}, {37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.clear();
    overlay()->clearAll();
    // Looks for every candidate key are supplied in each case. A wrong choice of key would
    // therefore still build an item, and the tag comparison would expose it.
    Cut(c.scene, {Look(7), Look(38), Look(32), Look(33), Look(37), Look(3), Look(5)}, Traffic(10, c.states));
    std::vector<int32_t> tags;
    for (MapRouteOverlayItem* item : Items()) tags.push_back(item->getCustomInt());
    EXPECT_EQ(tags, c.tags);
  }
}

// Runs with different keys but the same look are drawn by one item, while each point keeps the key
// of its own run.
TEST_F(RouteCutterTest, SameLookRunsShareOneItem) {
  // Keys 1 and 2 both without fill marker and with the same texture name.
  Cut(0, {Look(1, "shared"), Look(2, "shared")}, Traffic(12, {{1, 0}, {2, 4}, {1, 8}}));
  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  // Three runs of 5, 5 and 4 points, the boundaries shared.
  EXPECT_EQ(lines[0]->Points().getPointCount(), 14);
  // The room is the 14 points plus two join points for each of the two inner boundaries: 14 + 2 *
  // 2 = 18. It is reserved even though statuses 1 and 2 have no join look.
  EXPECT_EQ(lines[0]->Points().getPointsTotalNum(), 18);
  // The statuses follow the runs and not the look of the item, so the middle five points still say
  // 2.
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 5; ++i) expected.push_back(1);
  for (int32_t i = 0; i < 5; ++i) expected.push_back(2);
  for (int32_t i = 0; i < 4; ++i) expected.push_back(1);
  EXPECT_EQ(Statuses(lines[0]), expected);
}

TEST_F(RouteCutterTest, ALookWithAFillTextureStillBuildsALineNotARowOfIcons) {
  // A textured item is built by the point builder (icons along the line,
  // no fill); the route line draws its fill texture itself.
  RouteOverlayParam byId = Look(1);
  // One look names its texture by marker id and the other by name, so both ways of giving a fill
  // texture are covered.
  byId.fillMarker = 3;
  Cut(0, {byId, Look(2, "fill-by-name")}, Traffic(12, {{1, 0}, {2, 6}}));
  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  for (MapRouteOverlayItem* line : lines) EXPECT_FALSE(line->Textures().isTextured());
}

TEST_F(RouteCutterTest, ArrowItems) {
  // Arrow points are counted like line points, with the boundary shared: a run from 4 to 8 has 5
  // points, and a last run from 6 has points 6 to 9, which makes 4. Without a look under key 7,
  // showArrow has no effect.
  struct Case {
    const char* name;
    bool arrowLook;
    std::vector<std::pair<int32_t, int32_t>> states;
    size_t arrows;
    int32_t arrowPoints;
  } cases[] = {
      {"show arrow without a key-7 look", false, {{3, 0}, {5, 6}}, 0, 0},
      {"arrow run in the middle", true, {{5, 0}, {3, 4}, {5, 8}}, 1, 5},
      {"arrow run at the end", true, {{5, 0}, {3, 6}}, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.clear();
    overlay()->clearAll();
    RouteOverlayParam slow = Look(3);
    // Only status 3 asks for arrows, so the runs of status 5 must not add points to the arrow
    // item.
    slow.showArrow = 1;
    std::vector<RouteOverlayParam> looks = {slow, Look(5)};
    if (c.arrowLook) looks.push_back(Look(7));
    Cut(0, looks, Traffic(10, c.states));
    std::vector<MapRouteOverlayItem*> arrows = Arrows();
    ASSERT_EQ(arrows.size(), c.arrows);
    EXPECT_EQ(arrowInfos_.size(), c.arrows);
    // Rows without arrows stop here, before arrows[0] is read.
    if (c.arrows == 0) continue;
    EXPECT_EQ(arrows[0]->getCustomInt(), route_cut::kArrowKey);
    EXPECT_EQ(arrows[0]->Points().getPointCount(), c.arrowPoints);
    // The room in the item must equal what the counting pass announced for it.
    EXPECT_EQ(arrows[0]->Points().getPointsTotalNum(), arrowInfos_[0].pointCount);
    // Arrows take passed colours 2 and 0, in that order, where lines take 0 and 1.
    EXPECT_EQ(arrows[0]->passedColor(false), passed_[2]);
    EXPECT_EQ(arrows[0]->passedColor(true), passed_[0]);
    ASSERT_EQ(registry_.count(route_cut::kRegistryArrow), 1u);
    EXPECT_EQ(registry_[route_cut::kRegistryArrow]->getImpl(), arrows[0]);
  }
}

TEST_F(RouteCutterTest, NothingBuiltLogsToLoggerAndHostSink) {
  // Both captures must exist before the cut, as the error line goes to the logger and to the host
  // sink at the same time.
  RouteLogCapture log;
  SinkCapture sink;
  // Statuses 3 and 5 with a look only under key 20.
  Cut(0, {Look(20)}, Traffic(10, {{3, 0}, {5, 6}}));
  EXPECT_EQ(overlay()->getItemCount(), 0);
  const std::string line = "routeline item size : 0, arrow item size : 0";
  EXPECT_EQ(log.LevelOf(line), route_data::kLogError);
  // Exactly one line may reach the host: the refusal is reported once and not once per status.
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].first, route_data::kHostSinkErrorLevel);
  EXPECT_NE(sink.lines[0].second.find(line), std::string::npos);
}

TEST_F(RouteCutterTest, RefusedInputBuildsNothing) {
  RouteLogCapture log;
  // The cutter is called directly because Cut() asserts on a parser, and a null parser is the case
  // under test.
  MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
  const std::vector<RouteOverlayParam> looks = {Look(3)};
  cutter.calRouteItemPntNum(0, looks.data(), 1, routeInfos_, arrowInfos_, nullptr);
  cutter.parseRoute(0, looks.data(), 1, 1, passed_, nullptr, routeInfos_, arrowInfos_);
  EXPECT_TRUE(log.Contains("calRouteItemPntNum Param Invalid."));
  EXPECT_EQ(log.LevelOf("ParseRoute Param Invalid."), route_data::kLogWarn);
  // Without a view nothing is built.
  overlay()->setMapView(nullptr);
  std::unique_ptr<CMapRouteOverLayParser> parser = Parse(Traffic(5, {{3, 0}}));
  cutter.calRouteItemPntNum(0, looks.data(), 1, routeInfos_, arrowInfos_, parser.get());
  cutter.parseRoute(0, looks.data(), 1, 1, passed_, parser.get(), routeInfos_, arrowInfos_);
  EXPECT_TRUE(routeInfos_.empty());
  EXPECT_EQ(overlay()->getItemCount(), 0);
  // The view goes back so the fixture is left as SetUp made it.
  overlay()->setMapView(&view_);
}

// An appended piece (update type 1) goes into the items registered under
// keys 0 and 1; a new route (type 0) makes new items beside them.
TEST_F(RouteCutterTest, AppendedPieceExtendsTheRegisteredItems) {
  // A look with arrows puts one item under each registry key, so the test covers appending to
  // both.
  RouteOverlayParam slow = Look(3);
  slow.showArrow = 1;
  const std::vector<RouteOverlayParam> looks = {slow, Look(7)};
  Cut(0, looks, Traffic(6, {{3, 0}}));
  ASSERT_EQ(Lines().size(), 1u);
  ASSERT_EQ(Arrows().size(), 1u);
  Cut(0, looks, Traffic(4, {{3, 0}}, route_cut::kUpdateAppend));
  ASSERT_EQ(Lines().size(), 1u);
  ASSERT_EQ(Arrows().size(), 1u);
  // 6 + 4 = 10. The piece starts again at the row's first coordinates, and its points are added as
  // they are, without merging any that repeat.
  EXPECT_EQ(Lines()[0]->Points().getPointCount(), 10);
  EXPECT_EQ(Arrows()[0]->Points().getPointCount(), 10);
  // Statuses and distances have to grow along with the points, because they are kept one per
  // point.
  EXPECT_EQ(Statuses(Lines()[0]).size(), 10u);
  EXPECT_EQ(Lines()[0]->distance2DCount(), 10);
  // The registry still holds the earlier items here. It is the update type 0 that leads to new
  // ones.
  Cut(0, looks, Traffic(4, {{3, 0}}));
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Arrows().size(), 2u);
}

// The registry names items, not places in the overlay's list: once the
// registered item is gone from the list, an appended piece makes a new
// item rather than extending whatever now stands at its old place.
TEST_F(RouteCutterTest, RegistryFollowsTheItemNotItsIndex) {
  // The first line, with look 3, is the registered one, and the second covers points 6 to 9.
  Cut(0, {Look(3), Look(5)}, Traffic(10, {{3, 0}, {5, 6}}));
  ASSERT_EQ(Lines().size(), 2u);
  MapOverlayItemWrap first = overlay()->getItemAt(0);
  MapRouteOverlayItem* second = Lines()[1];
  // With the first item gone, the second moves to index 0. A registry that remembered positions
  // would now add the piece to it and give it 4 + 5 = 9 points.
  ASSERT_TRUE(overlay()->removeItem(first));
  Cut(0, {Look(3)}, Traffic(5, {{3, 0}}, route_cut::kUpdateAppend));
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(second->Points().getPointCount(), 4);
  EXPECT_EQ(Lines()[1]->Points().getPointCount(), 5);
  // The new item takes over the registry key, so the next appended piece would extend it.
  EXPECT_EQ(registry_[route_cut::kRegistryRouteLine]->getImpl(), Lines()[1]);
}

// Applies a changed look to items that already exist, without cutting the route again.
TEST_F(RouteCutterTest, RouteItemParamReachesItemsOfItsKeyOnly) {
  Cut(0, {Look(3), Look(5)}, Traffic(10, {{3, 0}, {5, 6}}));
  // A new cutter is enough, because the items to change are found in the overlay by their key.
  MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
  RouteOverlayParam look = Look(5);
  look.fillColor = 0xFF00FF00u;
  look.canBeCovered = 1;
  look.fillMarker = 12;
  look.lineTextureInfo.textureLen = 33.0f;
  // The result is the number of items changed: only one of the two lines carries key 5.
  EXPECT_EQ(cutter.applyRouteItemParam(look), 1);
  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  int32_t fill = 0;
  int32_t border = 0;
  // The cast makes sure the polyline class's own getColors is the one called.
  static_cast<MapPolylineOverlayItem*>(lines[1])->getColors(fill, border);
  EXPECT_EQ(static_cast<uint32_t>(fill), look.fillColor);
  EXPECT_TRUE(lines[1]->Avoidance().isAvoidanceDisabled());
  EXPECT_EQ(lines[1]->Textures().getLineTextures().lineTextureId, 12);
  EXPECT_FLOAT_EQ(lines[1]->Textures().getTextureLayout().repeatLength, 33.0f);
  // The line of key 3 keeps avoidance on and has no texture id, so the new look did not spread to
  // it.
  EXPECT_FALSE(lines[0]->Avoidance().isAvoidanceDisabled());
  EXPECT_EQ(lines[0]->Textures().getLineTextures().lineTextureId, -1);
}

// The record form's colour route is a 3D one (scene 6): one item with the
// look of key 0.
TEST_F(RouteCutterTest, ColorRouteIsOneItem) {
  // The colours of this route come from its colour index records, so no traffic statuses are
  // added.
  MapRouteOverlayData data;
  data.routeType = route_data::kRouteTypeColorIndex;
  for (int32_t i = 0; i < 4; ++i) {
    data.point3DVector.push_back({kGeoStart + kGeoStep * i, kGeoLat, 1000 * i});
    data.point3DFlagVector.push_back(route_cut::kPointFlagCarPoint);
  }
  data.point2DVector.resize(5);
  data.colorIndexVector = {{0x11, 0, 0, 4}, {0x22, 5, 4, 0}};
  std::unique_ptr<CMapRouteOverLayParser> parser = Parse(data);
  ASSERT_TRUE(parser);
  ASSERT_TRUE(parser->Has3DColors());
  MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
  // The colour route looks for key 0 and doesn't fall back to another look, so a palette holding
  // only key 20 builds nothing.
  const std::vector<RouteOverlayParam> none = {Look(20)};
  cutter.parse3DColorRoute(route_cut::kScene3DColor, none.data(), 1, 1, passed_, parser.get());
  EXPECT_EQ(overlay()->getItemCount(), 0);
  const std::vector<RouteOverlayParam> looks = {Look(0)};
  // This path takes no info lists, so no counting pass has to run before it.
  cutter.parse3DColorRoute(route_cut::kScene3DColor, looks.data(), 1, 1, passed_, parser.get());
  ASSERT_EQ(overlay()->getItemCount(), 1);
  MapRouteOverlayItem* item = Items()[0];
  EXPECT_TRUE(item->is3DColorRoute());
  EXPECT_TRUE(item->colors().has3DColorData());
  EXPECT_EQ(item->distance3DCount(), 4);
  EXPECT_EQ(item->passedColor(false), passed_[0]);
  // An appended piece goes into the same item.
  data.updateType = route_cut::kUpdateAppend;
  std::unique_ptr<CMapRouteOverLayParser> more = Parse(data);
  cutter.parse3DColorRoute(route_cut::kScene3DColor, looks.data(), 1, 1, passed_, more.get());
  ASSERT_EQ(overlay()->getItemCount(), 1);
  // Four points from the route and four from the piece, seen through the pointer taken earlier:
  // the item was extended, not replaced.
  EXPECT_EQ(item->distance3DCount(), 8);
}

// The fixture city's route in its binary form: one item per traffic
// stretch (the looks of smooth, slow and jammed differ), and the route as
// the bubble offset sees it.
TEST_F(RouteCutterTest, FixtureRouteCutsIntoItsStretchesAndFeedsTheBubbleOffset) {
  bmd::FixtureCity city(1);
  const bmd::FixtureRoute route = bmd::MakeFixtureRoute(city);
  std::unique_ptr<CMapRouteOverLayParser> parser;
  // Uses the byte-buffer form of createRouteParser, while the other tests pass structured records.
  ASSERT_TRUE(createRouteParser(parser, reinterpret_cast<const uint8_t*>(route.binary.data()),
                                static_cast<uint32_t>(route.binary.size()), route_data::kBufTypeBinary, 0.0f, 0.0f));
  const std::vector<RouteOverlayParam> looks = {Look(bmd::kRouteStatusSmooth), Look(bmd::kRouteStatusSlow),
                                                Look(bmd::kRouteStatusJam)};
  MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
  cutter.calRouteItemPntNum(0, looks.data(), 3, routeInfos_, arrowInfos_, parser.get());
  cutter.parseRoute(0, looks.data(), 3, 1, passed_, parser.get(), routeInfos_, arrowInfos_);
  const size_t stretches = route.record.trafficStateVector.size();
  std::vector<MapRouteOverlayItem*> lines = Lines();
  ASSERT_EQ(lines.size(), stretches);
  for (size_t i = 0; i < stretches; ++i) {
    // The plain scene uses these statuses directly as keys, so an item's tag can be compared with
    // the state of its record.
    EXPECT_EQ(lines[i]->getCustomInt(), route.record.trafficStateVector[i].state) << i;
    EXPECT_EQ(lines[i]->Points().getPointsTotalNum(), routeInfos_[i].pointCount) << i;
  }

  const TripRouteItem trip = MakeTripRouteItem(*overlay(), 7, kTripRouteItemTypeRoute);
  EXPECT_EQ(trip.id, 7);
  EXPECT_EQ(trip.overlayItemType, kTripRouteItemTypeRoute);
  ASSERT_EQ(trip.lines.size(), stretches);
  // Walks once along the whole route while the lines are visited in order, so a missing, repeated
  // or misplaced point shows up as a coordinate mismatch.
  size_t at = 0;
  for (size_t i = 0; i < stretches; ++i) {
    const TripRouteLine& line = trip.lines[i];
    // The index relies on the three statuses counting up from 1 in the order in which the looks
    // were listed.
    EXPECT_EQ(line.width, looks[static_cast<size_t>(lines[i]->getCustomInt() - 1)].lineWidth);
    for (const collision::MapCollisionPointD& p : line.points) {
      // Checked fatally before the coordinates are read, so surplus points can't index past the
      // route.
      ASSERT_LT(at, route.xs.size());
      EXPECT_DOUBLE_EQ(p.x, static_cast<double>(route.xs[at]));
      EXPECT_DOUBLE_EQ(p.y, static_cast<double>(route.ys[at]));
      ++at;
    }
    --at;  // neighbouring stretches share their boundary point
  }
  // The step back also happens after the last stretch, hence the + 1. For stretches of 4 and 3
  // points over a route of 6, `at` goes 4, 3, 6, 5, and 5 + 1 is 6.
  EXPECT_EQ(at + 1, route.xs.size());
  // Arrow items stay out of it.
  registry_.clear();
  overlay()->clearAll();
  RouteOverlayParam slow = Look(3);
  slow.showArrow = 1;
  Cut(0, {slow, Look(7)}, Traffic(6, {{3, 0}}));
  ASSERT_EQ(Arrows().size(), 1u);
  // The overlay holds a line and an arrow item at this point, and only the line may be handed on.
  EXPECT_EQ(MakeTripRouteItem(*overlay(), 1, kTripRouteItemTypeRoute).lines.size(), 1u);
}

// --- the highlight scene

class RouteHighlightTest : public RouteCutterTest {
 protected:
  // Counterpart of Cut() for the highlight scene: no counting pass and no info lists, and the
  // result tells whether the highlight route was built.
  bool Segment(const std::vector<RouteOverlayParam>& looks, const MapRouteOverlayData& data) {
    std::unique_ptr<CMapRouteOverLayParser> parser = Parse(data);
    MapRouteCutter cutter(*overlay(), registry_, coloring_, this);
    return parseRouteSegment(cutter, highlight_, 0, looks.data(), static_cast<int32_t>(looks.size()), 1, passed_,
                             parser.get());
  }
  // The five colours differ in their last byte, so each palette entry can be traced to its index.
  // The two -1 values are overwritten with the highlighted stretch when a cut succeeds.
  RouteHighlightState highlight_{{0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu, 0xFF0000EEu}, -1, -1};
};

TEST(RouteHighlightSegments, InsideOutsideAndEqualKeyPoints) {
  // Segments include both end points, so key points 10 and 20 give 11 points, and neighbours share
  // one. A repeated key point must not produce an extra segment, which is why the second row
  // expects the same result as the first. In the last row the range 5 to 15 covers two segments,
  // and each of them is an inside one.
  struct Case {
    std::vector<int32_t> keys;
    int32_t first;
    int32_t last;
    std::vector<std::vector<int32_t>> segments;  // first, count, line key, arrow key
  } cases[] = {
      {{0, 10, 20, 30}, 10, 20, {{0, 11, 41, 42}, {10, 11, 40, 7}, {20, 11, 41, 42}}},
      {{0, 10, 10, 20, 30}, 10, 20, {{0, 11, 41, 42}, {10, 11, 40, 7}, {20, 11, 41, 42}}},
      {{0, 5, 10, 15, 20}, 5, 15, {{0, 6, 41, 42}, {5, 6, 40, 7}, {10, 6, 40, 7}, {15, 6, 41, 42}}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int32_t>> got;
    for (const RouteHighlightSegment& s : RouteHighlightSegments(c.keys, c.first, c.last))
      got.push_back({s.first, s.count, s.lineKey, s.arrowKey});
    EXPECT_EQ(got, c.segments);
  }
}

TEST_F(RouteHighlightTest, KeyPointsSplitTheRouteIntoHighlightAndOutside) {
  // Arrows are switched on in the base look alone, and that look is the one the highlight looks
  // are derived from.
  RouteOverlayParam base = Look(3);
  base.showArrow = 1;
  // The first record's status 0 has key 0: skipped for the base look.
  ASSERT_TRUE(Segment({Look(0), base, Look(7)}, Traffic(31, {{0, 0}, {3, 5}}, 0, {0, 10, 20, 30})));
  // The highlighted stretch starts at the second of the four key points and ends at the one before
  // the last.
  EXPECT_EQ(highlight_.firstKeyPoint, 10);
  EXPECT_EQ(highlight_.lastKeyPoint, 20);
  std::vector<MapRouteOverlayItem*> lines = Lines();
  std::vector<MapRouteOverlayItem*> arrows = Arrows();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(arrows.size(), 1u);
  // Three segments of 11 points: outside, inside, outside.
  std::vector<int32_t> expected(11, 41);
  // The line has 33 statuses for a route of 31 points, because points 10 and 20 each appear in two
  // segments.
  expected.insert(expected.end(), 11, 40);
  expected.insert(expected.end(), 11, 41);
  EXPECT_EQ(Statuses(lines[0]), expected);
  int32_t width = 0;
  int32_t border = 0;
  lines[0]->getWidths(width, border);
  // The highlight looks bring their own select colours, but the width stays that of the base look.
  EXPECT_EQ(width, base.lineWidth);
  // The inside look's select colours are highlight colours 1 and 2, the
  // outside look's 3 and 4; unselect colours are the base look's.
  const MapPolylineStatusProperty* status = lines[0]->colors().statusProperty();
  // Keys 40 to 42 are used as palette indices below, so the table must be the larger one of 43
  // keys.
  ASSERT_EQ(status->paletteSize(), route_cut::kHighlightLookKeys);
  const struct {
    const float* table;
    int32_t key;
    uint32_t argb;
  } colours[] = {
      {status->paletteFill(false), 40, highlight_.colors[0]},
      {status->paletteSide(false), 40, highlight_.colors[1]},
      {status->paletteFill(false), 41, highlight_.colors[2]},
      {status->paletteSide(false), 41, highlight_.colors[3]},
      {status->paletteUnselectedFill(false), 40, base.unSelectFillColor},
      {status->paletteFill(false), 42, highlight_.colors[4]},
  };
  for (const auto& c : colours) {
    float want[4];
    ColorARGBToVector4f(c.argb, want);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.table[c.key * 4 + i], want[i]) << "key " << c.key;
  }
  // The arrow item: the outside parts with look 42, the inside with 7.
  std::vector<int32_t> arrowExpected(11, 42);
  arrowExpected.insert(arrowExpected.end(), 11, 7);
  arrowExpected.insert(arrowExpected.end(), 11, 42);
  EXPECT_EQ(Statuses(arrows[0]), arrowExpected);
  // The arrows end up with avoidance disabled although none of the looks passed in sets
  // canBeCovered.
  EXPECT_TRUE(arrows[0]->Avoidance().isAvoidanceDisabled());
  EXPECT_EQ(arrows[0]->passedColor(false), passed_[2]);
  // Differs from the arrows of a normal cut, whose second passed colour is passed_[0]; here it
  // must be 0.
  EXPECT_EQ(arrows[0]->passedColor(true), 0u);
}

TEST_F(RouteHighlightTest, RefusalsLeaveTheTrafficRouteToBuild) {
  RouteOverlayParam base = Look(3);
  base.showArrow = 1;
  // Each row fails for one reason. Three key points are one short of the minimum of four. With
  // statuses 0 and 9, the first is skipped as a base and the second has no look. An empty look
  // list is refused as a parameter.
  struct Case {
    const char* name;
    std::vector<RouteOverlayParam> looks;
    MapRouteOverlayData data;
    const char* message;
  } cases[] = {
      {"three key points",
       {base, Look(7)},
       Traffic(31, {{3, 0}}, 0, {0, 10, 30}),
       "The Scene is HightLight, Route keyPoints is 3(>=4)"},
      {"no base look",
       {Look(0), Look(7)},
       Traffic(31, {{0, 0}, {9, 5}}, 0, {0, 10, 20, 30}),
       "Route Status Param Invalid."},
      {"no looks", {}, Traffic(31, {{3, 0}}, 0, {0, 10, 20, 30}), "parseRouteSegment Param Invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RouteLogCapture log;
    // The false result and the empty overlay belong together: the caller can go on to build the
    // ordinary traffic route without clearing anything first.
    EXPECT_FALSE(Segment(c.looks, c.data));
    EXPECT_EQ(log.LevelOf(c.message), route_data::kLogWarn);
    EXPECT_EQ(overlay()->getItemCount(), 0);
  }
}

// The derived outside arrow look doesn't make up for a missing key 7: the route is still built,
// but as a line alone.
TEST_F(RouteHighlightTest, WithoutArrowLookNoArrowItem) {
  RouteOverlayParam base = Look(3);
  base.showArrow = 1;
  ASSERT_TRUE(Segment({base}, Traffic(31, {{3, 0}}, 0, {0, 10, 20, 30})));
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Arrows().empty());
}

}  // namespace
}  // namespace veld
