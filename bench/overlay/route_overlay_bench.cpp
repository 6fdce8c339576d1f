// The route overlay's per-frame and hand-over costs:
//  - the logic-thread layout of a 5,000-point traffic route at 1080 x 1920
//    while the car moves (the mesh stays; no rebuild), and a zoom-step
//    rebuild of the same route, against a view whose render side makes
//    stand-in GPU buffers (the draws are queued, not issued);
//  - addRouteItem of a 10,000-point binary route: parse, cut, join
//    gradients, smoothing and names (time and heap allocations per run);
//  - status smoothing of a 100,000-point route (both zoom grades).
// After the table three lines give the figures the goals read.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/resource.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/route/items/map_polyline3d.h"
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/items/tests/route_items_test_support.h"
#include "overlay/route/overlay/map_route_overlay.h"
#include "overlay/route/route_data_constants.h"
#include "qtk/checksum.h"
#include "qtk/geo_converter.h"
#include "render/framework/layout/layout_parameter.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int32_t kLayoutPoints = 5000;
constexpr int32_t kAddPoints = 10000;
constexpr int32_t kSmoothPoints = 100000;
constexpr double kScreenWidth = 1080.0;
constexpr double kScreenHeight = 1920.0;
// Points every this many world units; a status stretch every this many
// points (statuses 1 to 3 in turn).
constexpr double kStep = 6.0;
constexpr int32_t kStretch = 250;
// Serves both as the number of looks handed over and as the cycle of statuses in BinaryRoute, so
// each status written there has a look whose routeTexture carries the same number.
constexpr int32_t kLooks = 3;
// The binary header: its size and where each section offset is written.
constexpr uint32_t kHeaderBytes = 36;

// A route zigzagging over the view around the view's centre, in world units.
void RoutePoints(int32_t n, std::vector<double>& xs, std::vector<double>& ys) {
  xs.clear();
  ys.clear();
  const double across = kScreenWidth * 0.8;
  for (int32_t i = 0; i < n; ++i) {
    const double along = i * kStep;
    // One lap is 864 units, or 144 points at 6 units each. 5,000 points end on lap 34, 1,360 units
    // below the top row and still on the 1,920-unit view; 10,000 points reach lap 69 and run past
    // its bottom edge.
    const int64_t lap = static_cast<int64_t>(along / across);
    const double at = along - lap * across;
    // Even laps run left to right and odd laps back, so a row starts on the side where the last
    // one ended. Point 143 lies 426 units right of the centre; point 144 opens lap 1 at 432 units
    // right, 40 units lower, instead of jumping back across the view.
    xs.push_back(veld::route_item_test::kCentre - across / 2 + (lap % 2 == 0 ? at : across - at));
    ys.push_back(veld::route_item_test::kCentre - kScreenHeight / 2 + 40.0 * lap);
  }
}

// Appends the value as four bytes, lowest first, whatever the byte order of the host.
void Put(std::string& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Overwrites four bytes already in the string, in the same order as Put. It does not grow the
// string, so at + 4 must not exceed its size.
void Set(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The binary form of an n-point traffic route (car flag on every point).
std::string BinaryRoute(int32_t n) {
  std::vector<double> xs;
  std::vector<double> ys;
  RoutePoints(n, xs, ys);
  // The header is reserved as zeros first because the section offsets and the checksum are known
  // only once the body is written; the Set calls at the end fill them in.
  std::string b(kHeaderBytes, '\0');
  Put(b, static_cast<uint32_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    double lon = 0.0;
    double lat = 0.0;
    veld::Pixel20ToLonLat(xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], false, lon, lat);
    // Rounds to the nearest unit instead of cutting toward zero. The step through int32_t keeps a
    // negative coordinate as its two's complement bit pattern.
    Put(b, static_cast<uint32_t>(static_cast<int32_t>(llround(lon * veld::route_data::kGeoUnitsPerDegree))));
    Put(b, static_cast<uint32_t>(static_cast<int32_t>(llround(lat * veld::route_data::kGeoUnitsPerDegree))));
  }
  // Offsets count from the start of the whole buffer, header included. For 5,000 points this is 36
  // + 4 + 5,000 * 8 = 40,040.
  const uint32_t statusAt = static_cast<uint32_t>(b.size());
  // Rounds up so a last, shorter stretch still gets an entry: 5,000 points make 20 stretches,
  // 5,001 would make 21.
  const int32_t stretches = (n + kStretch - 1) / kStretch;
  Put(b, static_cast<uint32_t>(stretches));
  for (int32_t s = 0; s < stretches; ++s) {
    Put(b, static_cast<uint32_t>(1 + s % kLooks));
    // A stretch is stored as its status and the index of its first point; no length is written, so
    // the entries must stay in ascending order of start.
    Put(b, static_cast<uint32_t>(s * kStretch));
  }
  const uint32_t flagAt = static_cast<uint32_t>(b.size());
  Put(b, static_cast<uint32_t>(n));
  // Flags take one byte per point, unlike the four-byte words elsewhere, so the road section after
  // them starts on a multiple of four only when n is one.
  b.append(static_cast<size_t>(n), static_cast<char>(4));
  const uint32_t roadAt = static_cast<uint32_t>(b.size());
  Put(b, 0);
  Set(b, veld::route_data::kHeaderPointOffsetAt, kHeaderBytes);
  Set(b, veld::route_data::kHeaderStatusOffsetAt, statusAt);
  Set(b, veld::route_data::kHeaderRoadOffsetAt, roadAt);
  Set(b, veld::route_data::kHeaderFlagOffsetAt, flagAt);
  // The checksum covers the bytes after the header only, so it must be taken once the body is
  // complete. The offsets lie outside its range and may be set before or after it.
  Set(b, kHeaderBytes - veld::route_data::kChecksumBytes,
      qtk::Crc32(b.data() + kHeaderBytes, static_cast<uint32_t>(b.size() - kHeaderBytes)));
  return b;
}

std::vector<veld::RouteOverlayParam> Looks() {
  std::vector<veld::RouteOverlayParam> looks(kLooks);
  for (int32_t i = 0; i < kLooks; ++i) {
    looks[static_cast<size_t>(i)].routeTexture = 1 + i;
    looks[static_cast<size_t>(i)].lineWidth = 14;
    looks[static_cast<size_t>(i)].borderLineWidth = 20;
    // Steps the green byte by one per look, A8, A9 and AA, so no two looks share a fill colour.
    looks[static_cast<size_t>(i)].selectFillColor = 0xFF2BA84Au + 0x100u * static_cast<uint32_t>(i);
    looks[static_cast<size_t>(i)].needColorGradient = 1;
  }
  return looks;
}

// A route overlay on a 1080 x 1920 view with the route handed over.
struct RouteScene {
  // The view gets its size and is attached before the route is added, so the overlay already has a
  // sized view when the item is made.
  RouteScene(int32_t points) {
    view.route.width = kScreenWidth;
    view.route.height = kScreenHeight;
    wrap = veld::CreateOverlayByType(veld::kMapOverlayTypeRoute, false);
    overlay = static_cast<veld::MapRouteOverlay*>(wrap->getImpl());
    overlay->setMapView(&view);
    const std::string bytes = BinaryRoute(points);
    const std::vector<veld::RouteOverlayParam> looks = Looks();
    // The bytes and the looks are locals that end with this constructor, so the scene relies on
    // addRouteItem keeping no pointer into them.
    overlay->addRouteItem(0, looks.data(), kLooks, 1, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()), nullptr, veld::route_data::kBufTypeBinary, nullptr);
  }
  // Empties the overlay and detaches it from the view while both still exist; the members are
  // destroyed only after this body.
  ~RouteScene() {
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
  veld::route_item_test::RouteTestView view;
  veld::MapOverlayWrap wrap;
  // Borrowed from wrap, which must therefore live as long as this pointer is used.
  veld::MapRouteOverlay* overlay = nullptr;
};

void BM_RouteLayoutMovingCar(benchmark::State& state) {
  RouteScene scene(kLayoutPoints);
  vitrel::LayoutParameter layout;
  scene.overlay->Layout(&layout);  // the first build
  scene.view.CreateCommitted();
  uint32_t index = 0;
  for (auto _ : state) {
    scene.overlay->setCar2DPosition(index, 0.5f);
    // Wraps at 4,999, the number of segments between 5,000 points, so the index stays within 0 to
    // 4,998 and the half step always has a following point.
    index = (index + 1) % (kLayoutPoints - 1);
    scene.overlay->Layout(&layout);
  }
  state.counters["items"] = static_cast<double>(scene.overlay->getItemCount());
}

void BM_RouteZoomStepRebuild(benchmark::State& state) {
  RouteScene scene(kLayoutPoints);
  vitrel::LayoutParameter layout;
  scene.overlay->Layout(&layout);
  for (auto _ : state) {
    // Marking the meshes invalid is what makes the next Layout build them again; without it the
    // loop would time the same unchanged-mesh path as the moving car.
    for (veld::MapRouteOverlayItem* item : scene.overlay->routeItems()) item->setMeshValid(false);
    scene.overlay->Layout(&layout);
    state.PauseTiming();
    // Runs the view's render-side work between iterations with the clock stopped, so the figure
    // holds the layout and rebuild alone.
    scene.view.CreateCommitted();
    state.ResumeTiming();
  }
}

void BM_AddRouteItem10k(benchmark::State& state) {
  const std::string bytes = BinaryRoute(kAddPoints);
  const std::vector<veld::RouteOverlayParam> looks = Looks();
  veld::route_item_test::RouteTestView view;
  view.route.width = kScreenWidth;
  view.route.height = kScreenHeight;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new overlay for each iteration, so every add meets an empty one. Making it and tearing it
    // down are both outside the timed part.
    veld::MapOverlayWrap wrap = veld::CreateOverlayByType(veld::kMapOverlayTypeRoute, false);
    auto* overlay = static_cast<veld::MapRouteOverlay*>(wrap->getImpl());
    overlay->setMapView(&view);
    const uint64_t before = benchalloc::AllocationCount();
    state.ResumeTiming();
    overlay->addRouteItem(0, looks.data(), kLooks, 1, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<uint32_t>(bytes.size()), nullptr, veld::route_data::kBufTypeBinary, nullptr);
    state.PauseTiming();
    // Read before clearAll so that the teardown cannot add to it. The value is assigned, not
    // summed: the counter reports the last iteration's add.
    allocations = benchalloc::AllocationCount() - before;
    overlay->clearAll();
    overlay->setMapView(nullptr);
    wrap.Reset();
    state.ResumeTiming();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_Smoothing100k(benchmark::State& state) {
  veld::route_item_test::RouteTestView view;
  veld::MapOverlayWrap owner = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, false);
  owner->getImpl()->setMapView(&view);
  std::vector<veld::Coord3D<double>> points;
  std::vector<float> dists;
  std::vector<int32_t> statuses;
  for (int32_t i = 0; i < kSmoothPoints; ++i) {
    points.push_back({veld::route_item_test::kCentre + i * 10.0, veld::route_item_test::kCentre, 0.0});
    dists.push_back(static_cast<float>(i * 10.0));
    // Runs of 3 and 16 of uneven lengths, now and then another status.
    const int32_t run = (i / 37) % 5;
    // Blocks of 37 points take the statuses 3, 16, 3, 16, 7 and the pattern repeats after 185
    // points; points 148 to 184, for example, are 7.
    statuses.push_back(run == 4 ? 7 : (run % 2 == 0 ? 3 : 16));
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Smoothing works on the item's own statuses, so each iteration fills a new item; a reused one
    // would hand the second run colours that had already been processed.
    auto item = vitrel::MakeSmart<veld::MapPolyline3DGradientOverlayItem>(0, false, false);
    item->setOwner(owner->getImpl());
    item->Points().setPointsTotalNum(kSmoothPoints);
    item->setPoints(points.data(), kSmoothPoints, veld::kOverlayCoordWorld20);
    item->set2DPointDistance(dists.data(), kSmoothPoints);
    item->colors().setStatus(statuses.data(), kSmoothPoints);
    state.ResumeTiming();
    item->smoothingColor(&view);
    state.PauseTiming();
    // Reads one result back so that the smoothing has an observable use.
    benchmark::DoNotOptimize(item->colors().statusProperty()->gradeStatus(0));
    item->setOwner(nullptr);
    item.Reset();
    state.ResumeTiming();
  }
  owner->getImpl()->setMapView(nullptr);
}

// The units chosen here are tied to PrintSummary: this run reports microseconds, which it divides
// by 1,000, while the other three report milliseconds and are printed as they come.
BENCHMARK(BM_RouteLayoutMovingCar)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RouteZoomStepRebuild)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_AddRouteItem10k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Smoothing100k)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Prints a line for each benchmark that has figures and skips one that was filtered out. The
// lookups go by function name and the point counts are typed into the texts, so a renamed
// benchmark or a changed size constant must be followed here.
class RouteOverlayBenchReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[300];
    if (const benchsummary::RunFigures* f = Find("BM_RouteLayoutMovingCar", "")) {
      snprintf(line, sizeof line, "route layout 5000 points, moving car: %.3f ms per frame\n", f->cpu_time / 1000.0);
      out << line;
    }
    if (const benchsummary::RunFigures* f = Find("BM_RouteZoomStepRebuild", "")) {
      snprintf(line, sizeof line, "route zoom-step rebuild 5000 points: %.3f ms\n", f->cpu_time);
      out << line;
    }
    if (const benchsummary::RunFigures* f = Find("BM_AddRouteItem10k", "")) {
      const double* a = f->counter("allocations");
      struct rusage usage {};
      // The peak belongs to the whole process up to this call, so it includes the other benchmarks
      // that ran, not just the 10,000-point add. Linux gives ru_maxrss in KiB.
      getrusage(RUSAGE_SELF, &usage);
      // A missing allocation counter prints as -1, which keeps it apart from a measured zero.
      snprintf(line, sizeof line, "addRouteItem 10000 points: %.3f ms (%.0f allocations; process peak RSS %ld KiB)\n",
               f->cpu_time, a != nullptr ? *a : -1.0, usage.ru_maxrss);
      out << line;
    }
    if (const benchsummary::RunFigures* f = Find("BM_Smoothing100k", "")) {
      snprintf(line, sizeof line, "status smoothing 100000 points: %.3f ms\n", f->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RouteOverlayBenchReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
