// One collision pass over a phone-sized view (1080 x 2340): 500, 2,000 or
// 5,000 point labels plus 200 line labels (three candidate placements of
// eight glyphs each), the map still or panning by a few pixels a pass (back and forth), on
// the calling thread. The reference places the same boxes in the same order
// greedily against a Boost.Geometry R-tree (quadratic, 16 per node), built
// anew each pass. After the table: the pass time at 2,000 + 200 against its
// goal and each case's time as a multiple of the reference's.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <boost/iterator/function_output_iterator.hpp>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "collision/core/collision_item.h"
#include "collision/core/collision_mediator.h"
#include "collision/core/collision_system.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using namespace veld::collision;

constexpr float kViewWidth = 1080.0f;
constexpr float kViewHeight = 2340.0f;
constexpr int kLineLabels = 200;
constexpr int kGlyphs = 8;
constexpr float kGlyphWidth = 14.0f;
constexpr float kGlyphHeight = 16.0f;
// Pixels the map moves per pass while panning, back and forth over 120
// pixels (so that the labels stay on the view however long the run).
constexpr float kPanStep = 3.0f;
constexpr int kPanSteps = 40;

float panAt(int step) {
  const int phase = step % (2 * kPanSteps);
  return kPanStep * static_cast<float>(phase < kPanSteps ? phase : 2 * kPanSteps - phase);
}

// Screen = world - pan.
class PanProxy : public MapCollisionSystemProxy {
 public:
  explicit PanProxy(const float* pan) : m_pan(pan) {}
  std::unique_ptr<MapCollisionSystemProxy> clone() const override { return std::make_unique<PanProxy>(m_pan); }
  bool lonLatToScreen(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreenChecked(double x, double y, double z, float* sx, float* sy) const override {
    return worldToScreen(x, y, z, sx, sy);
  }
  bool worldToScreen(double x, double y, double, float* sx, float* sy) const override {
    *sx = static_cast<float>(x) - *m_pan;
    *sy = static_cast<float>(y) - *m_pan;
    return true;
  }
  bool screenToWorld(int32_t x, int32_t y, double* wx, double* wy) const override {
    *wx = x + *m_pan;
    *wy = y + *m_pan;
    return true;
  }

 private:
  const float* m_pan;
};

class CountingMediator : public MapCollisionMediator {
 public:
  ~CountingMediator() override { leaveCollisionSystem(); }
  void onCollisionResult(const std::vector<MapCollisionResult>& results) override {
    shown = 0;
    for (const MapCollisionResult& r : results) shown += r.shown ? 1 : 0;
  }
  size_t shown = 0;
};

MapCollisionLayerDefinition benchLayer(uint32_t layerId, float priority) {
  MapCollisionLayerDefinition d;
  d.groupId = 1;
  d.layerId = layerId;
  d.priority = priority;
  d.collisionSets = 1;
  // Layers of a group with a result type collide with each other.
  d.resultType = 1;
  return d;
}

// What the reference places: per item, its candidate placements, each a
// list of rectangles that must all be free (a point label: one placement of
// one box).
using RefBox = bg::model::box<bg::model::point<float, 2, bg::cs::cartesian>>;
using RefPlacements = std::vector<std::vector<CollisionRect>>;

struct Scene {
  explicit Scene(int points) {
    system.setSystemProxy(&proxy);
    system.addMediator(&mediator);
    mediator.addLayerDefinition(benchLayer(2, 2.0f));
    mediator.addLayerDefinition(benchLayer(3, 1.0f));
    std::mt19937 random(20240611u + static_cast<uint32_t>(points));
    std::uniform_real_distribution<float> x(0.0f, kViewWidth), y(0.0f, kViewHeight), w(40.0f, 120.0f);
    std::uniform_int_distribution<int32_t> priority(0, 100);
    ICollisionItemPtrVector items;
    uint64_t id = 1;
    for (int i = 0; i < points; ++i, ++id) {
      ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplatePoint, 1));
      item->setIdentity(1, 2, id, -1, 0);
      item->setProjectionMode(3);
      item->setWorldPosition(x(random), y(random), 0.0);
      item->setPriority(priority(random), -1);
      MapCollisionPointData* d = item->getPointData();
      d->width = w(random);
      d->height = 24.0f;
      items.push_back(item);
    }
    for (int i = 0; i < kLineLabels; ++i, ++id) {
      ICollisionItemPtr item = ICollisionItemPtr::Adopt(new MapCollisionItem(kTemplateLine, 1));
      item->setIdentity(1, 3, id, -1, 0);
      item->setProjectionMode(3);
      item->setWorldPosition(x(random), y(random), 0.0);
      item->setPriority(priority(random), -1);
      item->setSlotCount(4);
      MapCollisionPointData* d = item->getPointData();
      d->width = kGlyphs * kGlyphWidth;
      d->height = kGlyphHeight;
      MapCollisionCandidatePart part;
      for (int32_t slot = 0; slot < 3; ++slot) {
        MapCollisionCandidate c;
        c.slot = slot;
        c.offsetY = static_cast<float>(slot - 1);
        for (int g = 0; g < kGlyphs; ++g) {
          MapCollisionGlyphSource glyph;
          glyph.anchorX = 0.0f;
          glyph.anchorY = 0.5f;
          glyph.width = kGlyphWidth;
          glyph.height = kGlyphHeight;
          glyph.offsetX = static_cast<int32_t>(g * kGlyphWidth);
          c.glyphs.push_back(glyph);
        }
        part.candidates.push_back(c);
      }
      item->getCandidateList(true)->push_back(part);
      items.push_back(item);
    }
    mediator.addCollisionItems(items);
    // The first pass builds the worlds and lays out the line labels; the
    // reference takes its boxes from it, in collision order.
    pass(false);
    for (CollisionLayerRuntime* rt : system.scene()->priorityList()) {
      for (const ICollisionItemPtr& item : rt->items) {
        MapCollisionTemplateData* d = item->getTemplateData();
        RefPlacements placements;
        if (d->templateType() == kTemplateLine) {
          const auto* s = static_cast<const CollisionLineShape*>(d->activeShape);
          for (const auto& rects : s->primaryGlyphRects) placements.push_back(rects);
        } else {
          placements.push_back({static_cast<const CollisionBoxShape*>(d->activeShape)->primaryBox});
        }
        reference.push_back(std::move(placements));
      }
    }
  }

  void pass(bool panning) {
    if (panning) pan = panAt(++step);
    MapCollisionExecuteParam p;
    MapCollisionGroupEntry entry;
    entry.groupId = 1;
    p.entries.push_back(entry);
    p.viewRight = kViewWidth;
    p.viewBottom = kViewHeight;
    p.level = 16.0f;
    p.pitch = 0.0f;
    p.centerX = p.centerY = pan;
    p.changed = panning;
    system.execute(p);
  }

  // Greedy placement of the reference boxes; the number placed.
  size_t placeReference(float offset) {
    tree.clear();
    size_t placed = 0;
    // Open bounds, as the grid's: touching boxes do not meet.
    constexpr float kInset = 1e-3f;
    auto box = [&](const CollisionRect& r, float inset) {
      return RefBox({r.left - offset + inset, r.top - offset + inset},
                    {r.right - offset - inset, r.bottom - offset - inset});
    };
    for (const RefPlacements& placements : reference) {
      for (const std::vector<CollisionRect>& rects : placements) {
        bool free = true;
        for (const CollisionRect& r : rects) {
          // The plain query: no type-erased iterator, no allocation.
          bool hit = false;
          tree.query(bgi::intersects(box(r, kInset)),
                     boost::make_function_output_iterator([&hit](const RefBox&) { hit = true; }));
          if (hit) {
            free = false;
            break;
          }
        }
        if (!free) continue;
        for (const CollisionRect& r : rects) tree.insert(box(r, 0.0f));
        ++placed;
        break;
      }
    }
    return placed;
  }

  float pan = 0.0f;
  int step = 0;
  PanProxy proxy{&pan};
  MapCollisionSystemImpl system;
  CountingMediator mediator;
  std::vector<RefPlacements> reference;
  bgi::rtree<RefBox, bgi::quadratic<16>> tree;
};

void BM_CollisionPass(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const bool panning = state.range(1) != 0;
  for (auto _ : state) scene.pass(panning);
  state.counters["shown"] = static_cast<double>(scene.mediator.shown);
  state.counters["items"] = static_cast<double>(state.range(0) + kLineLabels);
}

void BM_RtreeGreedy(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)));
  const bool panning = state.range(1) != 0;
  int step = 0;
  size_t placed = 0;
  for (auto _ : state) {
    placed = scene.placeReference(panning ? panAt(++step) : 0.0f);
    benchmark::DoNotOptimize(placed);
  }
  state.counters["shown"] = static_cast<double>(placed);
  size_t rects = 0;
  for (const RefPlacements& p : scene.reference) {
    for (const auto& r : p) rects += r.size();
  }
  state.counters["rects"] = static_cast<double>(rects);
  state.counters["items"] = static_cast<double>(state.range(0) + kLineLabels);
}

constexpr int kRepetitions = 5;

BENCHMARK(BM_CollisionPass)
    ->ArgsProduct({{500, 2000, 5000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RtreeGreedy)
    ->ArgsProduct({{500, 2000, 5000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Goals (scripts/bench.sh reads them from bench/goals.tsv): the pass at
// 2,000 + 200 within 1 ms, and within 1.5 times the reference.
constexpr double kPassGoalMs = 1.0;
constexpr double kRatioGoal = 1.5;

class CollisionPassReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    for (const benchsummary::RunFigures* ours : RunsOf("BM_CollisionPass")) {
      const benchsummary::RunFigures* ref = Find("BM_RtreeGreedy", ours->args);
      const int points = std::stoi(ours->args.substr(0, ours->args.find('/')));
      const bool panning = ours->args.back() == '1';
      const char* motion = panning ? "panning" : "still";
      const double ms = ours->cpu_time / 1000.0;
      char line[200];
      if (points == 2000) {
        snprintf(line, sizeof(line), "collision pass %d+%d %s: %.3f ms (goal <= %.1f ms) %s\n", points, kLineLabels,
                 motion, ms, kPassGoalMs, ms <= kPassGoalMs ? "met" : "MISSED");
        out << line;
      }
      if (ref == nullptr || ref->cpu_time <= 0) continue;
      const double ratio = ours->cpu_time / ref->cpu_time;
      snprintf(line, sizeof(line), "collision pass %d+%d %s vs rtree greedy: ratio %.2f (goal <= %.1f) %s\n", points,
               kLineLabels, motion, ratio, kRatioGoal, ratio <= kRatioGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  CollisionPassReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
