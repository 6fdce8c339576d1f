// A steady frame with the fixture mall in view: the logic thread's indoor
// work of one frame (show step, the detailed indoor cull, the ready check,
// the post-cull step, the collision step and the five layout nodes), once
// with the camera settled (the cull keeps its result) and once with the
// camera moving (every frame culls again). The mall here has 10 floors of
// 300 shops, every floor built; the summary gives the settled frame's time
// against the 1 ms budget.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <ostream>
#include <string>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/indoor/tests/indoor_mall_scene_support.h"

namespace {

constexpr int32_t kIndoorFrameFloors = 10;
constexpr int32_t kIndoorFrameShopsPerFloor = 300;
constexpr int kIndoorFrameRepetitions = 5;

std::string IndoorFrameTile() {
  bmd::FixtureMallOptions options;
  options.lowest_floor = 1;
  options.highest_floor = kIndoorFrameFloors;
  options.default_floor = kIndoorFrameFloors;
  options.shops = kIndoorFrameFloors * kIndoorFrameShopsPerFloor;
  return bmd::MakeFixtureMallTile(options);
}

void RunIndoorFrames(benchmark::State& state, int32_t frames_since_change) {
  indoor_mall::MallScene mall(IndoorFrameTile());
  mall.Frame();
  if (!mall.Load()) {
    state.SkipWithError("the mall did not load");
    return;
  }
  for (int i = 0; i < 3; ++i) mall.Frame();
  mall.view.states.SetInt(maco::kIndoorParamFramesSinceChange, frames_since_change);
  mall.Frame();
  size_t draws = 0;
  for (auto _ : state) {
    mall.view.frame_requests.clear();
    mall.Frame();
    draws = 0;
    for (int32_t kind = maco::kIndoorContentAreas; kind <= maco::kIndoorContentRoofs; ++kind)
      draws += mall.nodes[kind]->Draws().size();
    benchmark::DoNotOptimize(draws);
  }
  state.counters["floor_grids"] = static_cast<double>(mall.Scene()->FloorGrids()->Count());
  state.counters["draws"] = static_cast<double>(draws);
}

void BM_IndoorSettledFrame(benchmark::State& state) { RunIndoorFrames(state, maco::kIndoorReuseMinFrames); }
void BM_IndoorMovingFrame(benchmark::State& state) { RunIndoorFrames(state, 0); }

BENCHMARK(BM_IndoorSettledFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kIndoorFrameRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_IndoorMovingFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kIndoorFrameRepetitions))
    ->ReportAggregatesOnly(true);

class IndoorFrameReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* settled = Find("BM_IndoorSettledFrame");
    const benchsummary::RunFigures* moving = Find("BM_IndoorMovingFrame");
    if (settled == nullptr || moving == nullptr) return;
    const double* draws = settled->counter("draws");
    char line[200];
    snprintf(line, sizeof line,
             "indoor steady frame: %.3f ms culling and layout settled, %.3f ms moving (%d floors x %d shops, "
             "%.0f sub-resources laid out)\n",
             settled->cpu_time, moving->cpu_time, kIndoorFrameFloors, kIndoorFrameShopsPerFloor,
             draws != nullptr ? *draws : 0.0);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  IndoorFrameReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
