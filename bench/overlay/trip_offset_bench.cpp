// The route-aware bubble offset on a phone-sized view (1080 x 2340): one
// pass of the view's route-aware proxy over 50 bubbles along a 2,000-point
// route, on the calling thread, with the candidate searches and placement
// visits of a pass; and the corridor polygon alone (projection, clipping,
// banding into interval lists) against a plain even-odd scanline fill of
// the same outline at the same 10-pixel rows. After the table: the pass
// time against its goal, the visits, and the corridor's time as a multiple
// of the fill's.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "collision/core/collision_item.h"
#include "collision/offset/collision_polygon_checker.h"
#include "collision/offset/map_collision_trip_intersect_checker.h"
#include "map_modules/framework/view/collision/zv_trip_collision_proxy.h"
#include "qtk/geo_converter.h"

namespace {

using namespace veld;
using collision::ICollisionItemPtr;
using collision::ICollisionItemPtrVector;
using collision::MapCollisionPointD;

constexpr float kViewWidth = 1080.0f;
constexpr float kViewHeight = 2340.0f;
constexpr int kRoutePoints = 2000;
constexpr int kBubbles = 50;
// The same id marks the route in the snapshot, serves as the layer of the main-route item and
// selects the route for the corridor's context, so the three have to change together.
constexpr int32_t kRouteId = 7;
constexpr int kRepetitions = 5;

// Screen = (world - origin) / 2.
class LinearMap : public collision::MapCollisionSystemProxy {
 public:
  std::unique_ptr<MapCollisionSystemProxy> clone() const override { return std::make_unique<LinearMap>(*this); }
  // Geographic input is first turned into world units, then takes the same path as world input, so
  // both kinds of point land on the same pixel.
  bool lonLatToScreen(double lon, double lat, double z, float* sx, float* sy) const override {
    double x = 0.0, y = 0.0;
    LonLatToPixel20(lon, lat, x, y);
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  // The origin is subtracted in double before the cast: near 1e8 neighbouring floats lie 8 units
  // apart, which would be 4 pixels here. World (100001080, 50000000) gives (540, 0). Nothing is
  // clipped, so points outside the view come back negative or beyond its size, still with true.
  bool worldToScreen(double x, double y, double, float* sx, float* sy) const override {
    *sx = static_cast<float>((x - kOriginX) / kUnits);
    *sy = static_cast<float>((y - kOriginY) / kUnits);
    return true;
  }
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override {
    *wx = kOriginX + x * kUnits;
    *wy = kOriginY + y * kUnits;
    return true;
  }
  // The inverse of worldToScreen for fractional pixels: (540, 0) gives (100001080, 50000000).
  static MapCollisionPointD world(double sx, double sy) { return {kOriginX + sx * kUnits, kOriginY + sy * kUnits, 0}; }
  static constexpr double kOriginX = 100000000.0, kOriginY = 50000000.0, kUnits = 2.0;
};

// The route's x at a given screen y, a sine that stays between 420 and 660 and so well inside the
// 1080-pixel width.
double routeX(double y) { return 540.0 + 120.0 * std::sin(y / 400.0); }

// Builds a snapshot with one route of one line, laid out in screen pixels and stored in world
// units.
TripRouteSnapshotPtr makeRoute() {
  auto routes = std::make_shared<TripRouteSnapshot>();
  TripRouteItem route;
  route.id = kRouteId;
  route.overlayItemType = kTripRouteItemTypeRoute;
  TripRouteLine line;
  for (int i = 0; i < kRoutePoints; ++i) {
    // Runs from below the view to above it in steps of 1.5 pixels: the first point is at y 2600,
    // the last at 2600 - 1999 * 1.5 = -398.5. The route therefore crosses both the bottom and the
    // top edge of the view.
    const double y = 2600.0 - i * (3000.0 / kRoutePoints);
    line.points.push_back(LinearMap::world(routeX(y), y));
  }
  line.width = 60;
  route.lines.push_back(line);
  routes->items.push_back(route);
  return routes;
}

ICollisionItemPtr makeBubble(uint64_t id, uint32_t layer, uint32_t type, double x, double y) {
  using namespace collision;
  ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, type, 1));
  item->setIdentity(1, layer, id, -1, 0);
  // The cast is unchecked and relies on the item having been constructed with kTemplateLine above.
  auto* d = static_cast<MapCollisionLineData*>(item->getTemplateData());
  d->anchorX = d->anchorY = 0.0f;
  d->width = d->height = 0.0f;
  item->setWorldPosition(x, y, 0.0);
  MapCollisionCandidatePart part;
  int32_t slot = 0;
  // Two candidates that differ only in slot and anchorX: slot 0 has 0, slot 1 has 1, both for a
  // box of 150 x 56.
  for (float ax : {0.0f, 1.0f}) {
    MapCollisionCandidate c;
    c.slot = slot++;
    MapCollisionGlyphSource g;
    g.anchorX = ax;
    g.anchorY = 1.0f;
    g.width = 150.0f;
    g.height = 56.0f;
    c.glyphs.push_back(g);
    part.candidates.push_back(c);
  }
  d->primaryList = {part};
  // After the loop slot is 2, the number of candidates, so the count follows the list of anchors
  // by itself.
  item->setSlotCount(slot);
  d->onRegistered();
  return item;
}

// The input of one pass, built once per benchmark run. The parameter keeps the address of this
// object's own map, so a copied or moved Scene would still point at the old one.
struct Scene {
  Scene() {
    collision::MapCollisionLayerDefinition def;
    def.kind = kTripOffsetLayerKind;
    def.collisionSets = kTripCheckMainRoute | kTripCheckPoints | kTripCheckOutOfView;
    def.collisionRule = 1;
    // The keys 1 and 2 repeat the first identity argument and the layer given to the bubbles
    // below. The main-route item sits in layer kRouteId and has no entry of its own.
    defs[1][2][collision::layerDefinitionKey(0, -1)] = def;
    proxy.setRouteSnapshot(makeRoute());
    proxy.setCollisionAlgorithm(1);
    // Id 1000 keeps clear of the bubbles, which take 1 to 50.
    items.push_back(makeBubble(1000, kRouteId, kTripItemMainRoute, 1, 1));
    for (int i = 0; i < kBubbles; ++i) {
      // y goes from 120 to 2178 in steps of 42, while x cycles through the route's own x, 60 more
      // and 60 less.
      const double y = 120.0 + i * (2100.0 / kBubbles);
      items.push_back(makeBubble(static_cast<uint64_t>(i + 1), 2, kTripItemBubble,
                                 routeX(y) + (i % 3 == 0 ? 0.0 : (i % 3 == 1 ? 60.0 : -60.0)), y));
    }
    param.context = &map;
    param.viewRight = kViewWidth;
    param.viewBottom = kViewHeight;
    param.level = 16.0f;
  }
  LinearMap map;
  collision::LayerDefinitionMapMap defs;
  CZvTripCollisionProxy proxy{nullptr, nullptr};
  ICollisionItemPtrVector items;
  collision::MapCollisionParam param;
};

void BM_TripOffsetPass(benchmark::State& state) {
  // Built outside the timed loop, so every pass of a run works on the same proxy and items, and
  // whatever these keep from one pass carries into the next.
  Scene scene;
  uint64_t visits = 0, searches = 0, passes = 0;
  for (auto _ : state) {
    scene.proxy.executeCollision(scene.param, scene.defs, scene.items);
    const TripPassStats& stats = scene.proxy.algorithm()->lastPassStats();
    visits += stats.visits;
    searches += stats.candidateSearches;
    ++passes;
  }
  // Visits and searches are means over all passes, divided as doubles so that fractions survive: 7
  // visits in 2 passes give 3.5. The rects and shown counters below describe the last pass alone.
  state.counters["visits"] = static_cast<double>(visits) / static_cast<double>(passes);
  state.counters["searches"] = static_cast<double>(searches) / static_cast<double>(passes);
  state.counters["rects"] = static_cast<double>(scene.proxy.algorithm()->lastPassStats().rects);
  size_t shown = 0;
  for (const auto& entry : scene.proxy.algorithm()->lastResults()) shown += entry.second.visible ? 1 : 0;
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_TripOffsetPass)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// The corridor of the scene's route, as the pass builds it.
struct Corridor {
  Corridor() {
    auto routes = makeRoute();
    TripRect view;
    view.right = static_cast<int32_t>(kViewWidth);
    view.bottom = static_cast<int32_t>(kViewHeight);
    TripRouteContext context(-1, kRouteId, {}, routes, view);
    auto checker = vitrel::MakeSmart<MapCollisionTripIntersectChecker>();
    checker->setPassData(1.0f, 16.0f, static_cast<float>(LinearMap::kUnits), &context, &map);
    checker->buildRouteCorridor(left, right);
    // The checker was handed the address of the local context, so it is told to let go while that
    // context still exists. Only the two sides and the view rectangle are kept.
    checker->clearContext();
    screen = view;
  }
  LinearMap map;
  std::vector<MapCollisionPointD> left, right;
  TripRect screen;
};

void BM_CorridorBands(benchmark::State& state) {
  Corridor corridor;
  CollisionPolygonChecker checker;
  // The checker gets a pointer to the corridor's map, so the corridor is declared first and thus
  // destroyed last.
  checker.setMapState(&corridor.map);
  checker.setScreenRect(corridor.screen);
  int64_t version = 0;
  size_t intervals = 0;
  for (auto _ : state) {
    // The version rises with each iteration, so no call repeats an earlier one and could pass for
    // the same polygon.
    checker.resetRoutePolygon(corridor.left, corridor.right, ++version);
    // Reset per iteration, so the counter shows the intervals of one build, not a sum that grows
    // with the iteration count.
    intervals = 0;
    for (int32_t b = 0; b < checker.bandCount(); ++b) intervals += checker.bandIntervals(b).size();
    benchmark::DoNotOptimize(intervals);
  }
  state.counters["intervals"] = static_cast<double>(intervals);
}
BENCHMARK(BM_CorridorBands)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// The reference: project the same outline, then per 10-pixel row gather the
// x of every edge crossing the row's middle, sort and pair them.
void BM_EvenOddScanline(benchmark::State& state) {
  Corridor corridor;
  std::vector<MapCollisionPointD> outline(corridor.left);
  // The right side is appended backwards to close the strip into one loop: left A B C and right a
  // b c become A B C c b a. In forward order the joining edges would cut across the strip.
  outline.insert(outline.end(), corridor.right.rbegin(), corridor.right.rend());
  std::vector<float> xs(outline.size()), ys(outline.size());
  std::vector<double> crossings;
  size_t spans = 0;
  const int rows = static_cast<int>(kViewHeight) / kTripBandHeight;
  for (auto _ : state) {
    for (size_t i = 0; i < outline.size(); ++i) {
      // Projection stays inside the timed loop because the corridor's time includes it too.
      corridor.map.lonLatToScreen(outline[i].x, outline[i].y, outline[i].z, &xs[i], &ys[i]);
    }
    spans = 0;
    for (int row = 0; row < rows; ++row) {
      const double y = row * kTripBandHeight + kTripBandHeight * 0.5;
      crossings.clear();
      // j trails i by one and starts at the last point, so the edge that closes the outline is
      // tested as well.
      for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        // A point exactly on the row's middle counts as not above it, so a line passing through
        // that point is crossed once, not twice. Horizontal edges are skipped here too, which
        // keeps the divisor below from being zero.
        if ((ys[i] > y) == (ys[j] > y)) continue;
        crossings.push_back(xs[i] + (y - ys[i]) * (xs[j] - xs[i]) / (ys[j] - ys[i]));
      }
      std::sort(crossings.begin(), crossings.end());
      // A closed outline crosses a row an even number of times, so 4 crossings make 2 spans.
      spans += crossings.size() / 2;
    }
    benchmark::DoNotOptimize(spans);
  }
  state.counters["spans"] = static_cast<double>(spans);
}
BENCHMARK(BM_EvenOddScanline)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

class TripReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    if (const benchsummary::RunFigures* pass = Find("BM_TripOffsetPass")) {
      const double* visits = pass->counter("visits");
      const double* searches = pass->counter("searches");
      // The time is printed as it comes and is in milliseconds only because the benchmark is
      // registered with kMillisecond. A missing counter prints as 0.
      snprintf(line, sizeof(line), "trip offset pass %d bubbles on %d points: %.3f ms, %.0f visits, %.0f searches\n",
               kBubbles, kRoutePoints, pass->real_time, visits != nullptr ? *visits : 0.0,
               searches != nullptr ? *searches : 0.0);
      out << line;
    }
    const benchsummary::RunFigures* bands = Find("BM_CorridorBands");
    const benchsummary::RunFigures* fill = Find("BM_EvenOddScanline");
    // Both runs are needed, so a filter that leaves one out drops the line. Their units cancel
    // only while both are registered in microseconds.
    if (bands != nullptr && fill != nullptr && fill->real_time > 0) {
      snprintf(line, sizeof(line), "corridor bands vs even-odd scanline fill: ratio %.2f\n",
               bands->real_time / fill->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TripReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
