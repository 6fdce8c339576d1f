// The overlay markers of a frame: the layout of 1,000 point items of one
// overlay with three icon layers each (recalculate and Layout, queued into
// a layout pass and not rendered), with the heap allocations a frame
// makes; and the overlay placement grid placing 10,000 screen rectangles,
// against a Boost.Geometry rtree that answers the same question (query for
// an overlap, insert when free). After the table, one line per figure.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <iterator>
#include <new>
#include <ostream>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/core/overlay_placement_grid.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"

namespace {

using veld::Coord3D;
using veld::MapPointOverlayItemProxy;

// kScreen serves both as the side of the square view and as the spread of the marker positions, so
// the markers stay within the view around its centre.
constexpr int kMarkers = 1000;
constexpr int kRectangles = 10000;
constexpr int kScreen = 1024;

// Times recalculate and Layout over all items. The objects made in the inner block die before the
// render system is detached and destroyed at the end, so nothing that may hold GL resources
// outlives it.
void BM_PointLayout1000(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 64, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  vitrel::Framework framework;
  framework.SetRenderSystem(rs.Get());
  {
    veld::point_test::PointTestView view;
    view.posture.width = view.posture.height = kScreen;
    const int32_t sides[3] = {32, 40, 12};
    for (int32_t id = 1; id <= 3; ++id) {
      auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(rs.Get());
      const int32_t side = sides[id - 1];
      // Four bytes per pixel: a side of 32 gives 4096 bytes. The param below holds a raw pointer
      // into this vector, which lives until the iteration ends, after the upload has been
      // processed.
      std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 200);
      veld::OverlayTextureParam param;
      param.resID = id;
      param.iconType = veld::kOverlayIconRGBA;
      param.dataBuffer = rgba.data();
      param.dataSize = static_cast<int32_t>(rgba.size());
      param.width = param.height = side;
      param.anchorType = veld::kMapOverlayIconAnchorBottomCenter;
      texture->setResID(id, false);
      // The upload is queued, then flushed and processed at once, so the texture is ready before
      // it goes into the view and before any layout looks it up.
      vitrel::ResourceQueue queue(&framework, false);
      if (!texture->setTextureParam(param, true) || !texture->uploadTexture(&queue)) {
        state.SkipWithError("an icon texture was not made");
        return;
      }
      queue.Flush();
      queue.Process(1000);
      view.textures->textures[id] = texture;
    }
    veld::MapOverlayWrap overlay = veld::CreateOverlayByType(veld::kMapOverlayTypeDefault, true);
    overlay->getImpl()->setMapView(&view);
    std::vector<vitrel::SmartPtr<MapPointOverlayItemProxy>> items;
    veld::PointIconParam icons;
    // Layers 0, 1 and 2 name textures 1, 2 and 3, the ids under which the loop above filed them in
    // the view.
    for (int i = 0; i < 3; ++i) icons.layers[i].textureId = i + 1;
    uint32_t seed = 0x2545F491u;
    for (int i = 0; i < kMarkers; ++i) {
      auto item = vitrel::MakeSmart<MapPointOverlayItemProxy>(i, true);
      item->impl()->setOwner(overlay->getImpl());
      // A fixed seed and a linear congruential step give the same markers on each run. The shift
      // drops the low bits, which repeat with short periods in such a generator.
      seed = seed * 1664525u + 1013904223u;
      // The offset runs from -512 to 511 around the view centre.
      const double x = view.posture.cx - kScreen / 2 + (seed >> 8) % kScreen;
      seed = seed * 1664525u + 1013904223u;
      const double y = view.posture.cy - kScreen / 2 + (seed >> 8) % kScreen;
      item->setPosition({x, y, 0.0}, veld::kOverlayCoordWorld20, false);
      item->setIconParam(icons);
      items.push_back(item);
    }
    vitrel::RefQueue<vitrel::Renderer> queue;
    uint64_t allocations = 0;
    size_t queued = 0;
    // The layout context lives with its layout tree across frames, and with
    // it the renderer table; one frame before the timed ones fills the
    // table, so the timed frames are the steady ones.
    vitrel::LayoutParameter layout(&framework);
    // Both slots take the same queue, so one Size() call counts all the renderers a frame
    // produces.
    layout.SetQueues(&queue, &queue);
    for (auto& item : items) {
      item->impl()->recalculate(&view, false);
      item->impl()->Layout(&layout);
    }
    // The warm-up renderers are dropped so that the first timed frame starts from an empty queue.
    queue.Clear();
    for (auto _ : state) {
      layout.BeginFrame();
      // Read after BeginFrame, so the time includes BeginFrame but the allocation figure covers
      // just the item loop.
      const uint64_t before = benchalloc::AllocationCount();
      for (auto& item : items) {
        item->impl()->recalculate(&view, false);
        item->impl()->Layout(&layout);
      }
      allocations += benchalloc::AllocationCount() - before;
      // Emptying the queue is kept out of the time. It must still happen each frame, or the second
      // frame would count 6000 renderers instead of 3000.
      state.PauseTiming();
      queued = queue.Size();
      queue.Clear();
      state.ResumeTiming();
    }
    // queued holds the size from the last frame, so this checks that frame: 1000 markers with
    // three layers must give 3000 renderers. A smaller number would mean that the time covers less
    // work than the label says.
    if (queued != static_cast<size_t>(kMarkers) * 3) state.SkipWithError("not every layer was queued");
    state.counters["allocs_per_frame"] =
        state.iterations() > 0 ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0.0;
    // Items point at the overlay and the overlay at the view through raw pointers. They are
    // cleared while all three are alive, and the textures are let go while the render system still
    // exists.
    for (auto& item : items) item->impl()->setOwner(nullptr);
    overlay->getImpl()->setMapView(nullptr);
    view.textures->textures.clear();
  }
  framework.SetRenderSystem(nullptr);
  rs->Destroy();
}

struct Rect {
  double l, t, r, b;
};

// Built on the first call and shared by both placement benchmarks, so they get identical
// rectangles in the same order and their placed counters can be compared.
const std::vector<Rect>& Rectangles() {
  static const std::vector<Rect> rects = [] {
    std::vector<Rect> out;
    uint32_t seed = 0x9E3779B9u;
    auto next = [&seed](uint32_t n) {
      // A xorshift step maps zero to zero, so the seed must not be zero; from any other value it
      // never reaches zero.
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      return seed % n;
    };
    for (int i = 0; i < kRectangles; ++i) {
      // Declarators are evaluated left to right, so the draws always go to x, y, w and h in that
      // order. Sides are 8 to 47, so a rectangle starting at 2047 can reach 2094, past the grid's
      // edge at 2048.
      const double x = next(2048), y = next(2048);
      const double w = 8 + next(40), h = 8 + next(40);
      out.push_back({x, y, x + w, y + h});
    }
    return out;
  }();
  return rects;
}

void BM_GridPlace10000(benchmark::State& state) {
  const std::vector<Rect>& rects = Rectangles();
  veld::OverlayPlacementGrid grid;
  int64_t placed = 0;
  for (auto _ : state) {
    // The reset is timed, as building a new tree is in the reference.
    grid.reset({0, 0, 2048, 2048});
    placed = 0;
    // A return of 0 counts as placed.
    for (const Rect& r : rects) placed += grid.place(r.l, r.t, r.r, r.b, true) == 0 ? 1 : 0;
    benchmark::DoNotOptimize(placed);
  }
  state.counters["placed"] = static_cast<double>(placed);
}

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;

void BM_RtreePlace10000(benchmark::State& state) {
  const std::vector<Rect>& rects = Rectangles();
  int64_t placed = 0;
  for (auto _ : state) {
    // A new tree for each pass, with at most 16 entries a node; its construction and destruction
    // are part of the time.
    bgi::rtree<Box, bgi::quadratic<16>> tree;
    placed = 0;
    std::vector<Box> hits;
    for (const Rect& r : rects) {
      const Box box(Point(r.l, r.t), Point(r.r, r.b));
      hits.clear();
      tree.query(bgi::intersects(box), std::back_inserter(hits));
      bool overlaps = false;
      // Boxes that only touch count as free, as in the grid.
      for (const Box& h : hits) {
        // The query also returns boxes that share just an edge, hence the strict comparisons. With
        // one box ending at x = 20 and the next starting there, 20 < 20 is false and the second
        // stays free.
        overlaps = overlaps || (h.min_corner().get<0>() < r.r && r.l < h.max_corner().get<0>() &&
                                h.min_corner().get<1>() < r.b && r.t < h.max_corner().get<1>());
      }
      if (!overlaps) {
        // A rejected box is not inserted, so it cannot block later ones.
        tree.insert(box);
        ++placed;
      }
    }
    benchmark::DoNotOptimize(placed);
  }
  state.counters["placed"] = static_cast<double>(placed);
}

constexpr int kRepetitions = 5;
// The summary compares cpu_time directly with a goal in milliseconds, so the unit here and that
// goal must change together.
BENCHMARK(BM_PointLayout1000)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridPlace10000)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtreePlace10000)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

constexpr double kLayoutGoalMs = 2.0;
constexpr double kPlaceGoal = 1.0;

class OverlayMarkerReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto layout = RunsOf("BM_PointLayout1000");
    if (!layout.empty()) {
      const double ms = layout.front()->cpu_time;
      // A missing counter comes back as null and is printed as -1.
      const double* allocs = layout.front()->counter("allocs_per_frame");
      snprintf(line, sizeof line,
               "point layout 1000 markers x 3 layers: %.3f ms a frame, %.0f allocations (goal <= %.1f ms) %s\n", ms,
               allocs != nullptr ? *allocs : -1.0, kLayoutGoalMs, ms <= kLayoutGoalMs ? "met" : "MISSED");
      out << line;
    }
    const auto grid = RunsOf("BM_GridPlace10000");
    const auto tree = RunsOf("BM_RtreePlace10000");
    // A filtered run may hold one of the two benchmarks; the ratio is then left out. With 3 ms for
    // the grid and 4 ms for the tree it is 0.75x, which meets the goal.
    if (!grid.empty() && !tree.empty() && tree.front()->cpu_time > 0) {
      const double ratio = grid.front()->cpu_time / tree.front()->cpu_time;
      snprintf(line, sizeof line,
               "placement grid 10000 rectangles: at %.2fx the time of a boost rtree query+insert (goal <= %.1fx) %s\n",
               ratio, kPlaceGoal, ratio <= kPlaceGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  OverlayMarkerReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
