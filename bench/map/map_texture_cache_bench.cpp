// The map texture cache with 1,000 icons of 16 x 16 pixels: a FindTexture
// that hits, and one reclaim pass that erases all of them (their texture
// resources unregistered). After the table, the hit's time next to its goal
// and the pass's time per icon.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "glyph/resource/map_texture_cache.h"

namespace {

// The hit benchmark steps through the same ids that FillIcons hands out, and the summary divides
// the pass time by this count.
constexpr int kIconCount = 1000;
constexpr int kIconSide = 16;

// Makes `kIconCount` ready textures (ids 1..1000) as loader answers do.
void FillIcons(zrc::MapTextureCache* cache) {
  for (int i = 1; i <= kIconCount; ++i) {
    // Four bytes per pixel: 16 x 16 x 4 = 1024 bytes for one icon, about 1 MB for the full set.
    const size_t bytes = kIconSide * kIconSide * 4;
    auto* pixels = static_cast<uint8_t*>(calloc(bytes, 1));
    zrc::CZvMapImage image;
    // The block goes in with kDataBlockTakeOver, and this function does not free it.
    image.initWithRawData(pixels, bytes, kIconSide, kIconSide, true, vitrel::kDataBlockTakeOver);
    image.SetName("poi_icon", static_cast<uint64_t>(i));
    zrc::CZvTexParamsEx params;
    // The id in the parameters equals the one in the image name; it is the number that FindTexture
    // is later called with.
    params.textureId = static_cast<uint64_t>(i);
    cache->onLoaderCallBack(image, &params);
  }
}

void BM_FindTextureHit(benchmark::State& state) {
  zrc::MapTextureCache cache;
  cache.Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  FillIcons(&cache);
  uint64_t id = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.FindTexture(id));
    // Runs 1, 2, ... 1000 and then 1 again, so the id asked for is one that FillIcons has passed
    // in, never 0 or 1001.
    id = id == kIconCount ? 1 : id + 1;
  }
}

void BM_ReclaimPass(benchmark::State& state) {
  int64_t now = 1000000;
  zrc::MapTextureCache cache;
  // The cache reads the local variable through a reference, so the benchmark moves time by hand.
  // The variable is declared before the cache and therefore outlives it.
  cache.SetClock([&now]() { return now; });
  cache.Init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    FillIcons(&cache);
    // Time jumps by 20,000 ms after the icons went in: the first set is filled at 1,000,000 and
    // reclaimed at 1,020,000. Without the jump the icons would have no age at the pass.
    now += 20000;
    zrc::ReclaimParameter parameter;
    parameter.nowMs = now;
    state.ResumeTiming();
    cache.Reclaim(&parameter, 0);
    state.PauseTiming();
    // The time per icon assumes that the pass erased all 1000, so a pass that leaves some behind
    // is reported as an error. The check itself is off the clock.
    if (cache.GetTextureCount() != 0) state.SkipWithError("icons left after the pass");
    // The clock must run again at the end of the body, because the next iteration, or the end of
    // the loop, stops it.
    state.ResumeTiming();
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_FindTextureHit)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_ReclaimPass)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// Goals (scripts/bench.sh reads them from bench/goals.tsv).
constexpr double kFindHitGoalNs = 200.0;

class TextureCacheReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    if (const benchsummary::RunFigures* hit = Find("BM_FindTextureHit", "")) {
      snprintf(line, sizeof(line), "texture cache hit: %.1f ns per FindTexture of 1000 icons (goal <= %.0f ns) %s\n",
               hit->real_time, kFindHitGoalNs, hit->real_time <= kFindHitGoalNs ? "met" : "MISSED");
      out << line;
    }
    if (const benchsummary::RunFigures* pass = Find("BM_ReclaimPass", "")) {
      snprintf(line, sizeof(line), "texture cache reclaim: %.1f us for one pass over 1000 icons (%.0f ns per icon)\n",
               pass->real_time, pass->real_time * 1000.0 / kIconCount);
      // Microseconds times 1000 over 1000 icons: a pass of 50 us is 50 ns per icon.
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TextureCacheReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
