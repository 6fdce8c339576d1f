// Per-frame cost of covering a map view with grid keys: the world covering
// of a view at zoom 10-18, pitch 0 and 60, when the frame's cull result
// container already holds it (hit: a second source of the frame) and when
// it does not (miss: the first source after the view changed), against a
// brute-force covering of the same view (every tile of the level in the
// view's bounding range tested against the view quadrilateral). The ratio
// to report is miss / brute force at the same arguments.
//
// Two screens: 512 x 512 with limits large enough for a complete covering
// (the brute force finds the same keys), and 1920 x 1080 with the default
// map profile's limits (169 keys, 441 spiral entries for type 0).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/covering_bench_support.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/tests/cull_test_support.h"

namespace {

constexpr uint32_t kType = maco::kMapDataGeneric;  // data level = zoom

using coverbench::kSquare;
using coverbench::kWide;

struct CoveringBench {
  explicit CoveringBench(const benchmark::State& state) {
    const int screen = static_cast<int>(state.range(2));
    pose = coverbench::BenchPose(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), screen);
    param = world.param.get();
    param->SetSlotA(&group);
    maco::SetCullInputs(param, kType, &settings);
    if (screen == kWide) culltest::SetLimits(world.states(), coverbench::kWideMaxGrid, coverbench::kWideSortCount);
    view = world.Show(pose, kType);
  }

  culltest::CullWorld world;
  culltest::ViewPose pose;
  culltest::TestView view;
  maco::CullSettings settings;
  maco::KeyGroup group;
  vitrel::VisitorParameter* param = nullptr;
  maco::CZvMapBaseCullVisitor visitor;
};

void BM_CoveringMiss(benchmark::State& state) {
  CoveringBench b(state);
  size_t keys = 0;
  for (auto _ : state) {
    b.world.NextFrame(1);  // a changed view: the first look-up empties the cache
    const maco::KeyGroup* k = b.visitor.CullWorldView(b.param);
    keys = k != nullptr ? k->size() : 0;
    benchmark::DoNotOptimize(k);
  }
  state.counters["keys"] = static_cast<double>(keys);
}

void BM_CoveringHit(benchmark::State& state) {
  CoveringBench b(state);
  b.world.NextFrame(2);
  b.visitor.CullWorldView(b.param);
  size_t keys = 0;
  for (auto _ : state) {
    const maco::KeyGroup* k = b.visitor.CullWorldView(b.param);
    keys = k != nullptr ? k->size() : 0;
    benchmark::DoNotOptimize(k);
  }
  state.counters["keys"] = static_cast<double>(keys);
}

// The same view's tiles by brute force, into a reused key list.
void BM_BruteForce(benchmark::State& state) {
  CoveringBench b(state);
  const int level = static_cast<int>(b.pose.zoom);
  std::vector<maco::GridKey> keys;
  for (auto _ : state) {
    coverbench::BruteForceCovering(b.view.quad.p, level, &keys);
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["keys"] = static_cast<double>(keys.size());
}

void CoveringArgs(benchmark::internal::Benchmark* b) {
  for (int screen : {kSquare, kWide}) {
    for (int zoom : {10, 12, 14, 16, 18}) {
      for (int pitch : {0, 60}) b->Args({zoom, pitch, screen});
    }
  }
  b->ArgNames({"zoom", "pitch", "wide"});
}

BENCHMARK(BM_CoveringMiss)->Apply(CoveringArgs);
BENCHMARK(BM_CoveringHit)->Apply(CoveringArgs);
BENCHMARK(BM_BruteForce)->Apply(CoveringArgs);

}  // namespace

BENCHMARK_MAIN();
