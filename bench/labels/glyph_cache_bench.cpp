// The glyph caches: a metrics look-up that hits the cache, and 20 glyphs
// missing from it loaded from a host whose every call costs 20 us (the cost
// of a call across the JNI bridge): one batch call against 20 single loads.
// After the table, the hit's time and the batch's speed-up next to their
// goals.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "glyph/engine/glyph_engine.h"

namespace {

// Times a real glyph engine against a synthetic font host that waits a fixed time per metrics call
// and answers with simple fractions of the font size. Each benchmark makes its own host, then an
// engine through MakeBenchEngine, which passes the host over in a global, so two engines must not
// be built at the same moment on different threads. One benchmark warms the cache before timing,
// one empties it between rounds, and one calls the loader's batch entry directly. The reporter
// then compares their real times.
constexpr int kGlyphBenchMisses = 20;
constexpr auto kGlyphHostCallCost = std::chrono::microseconds(20);

// Spins instead of sleeping, because a sleep this short can overrun by the scheduler's wake-up
// delay and blur the host's cost.
void SpinFor(std::chrono::microseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Every call costs 20 us; a batch is one call.
class SyntheticHost : public glyph::FontLoader {
 public:
  bool loadGlyphMetrics(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics& metrics) override {
    SpinFor(kGlyphHostCallCost);
    fill(request, &metrics);
    return true;
  }
  bool loadGlyphRaster(const glyph::GlyphDataRequest&, glyph::GlyphRasterData&) override { return false; }
  // Does not spin, so only glyph metrics calls carry the host cost. At size 24 it gives at 19.2,
  // dt 4.8 and ht 24.
  bool loadFontMetrics(const glyph::FontMetricsRequest& request, glyph::FontMetrics& metrics) override {
    metrics.at = request.size * 0.8f;
    metrics.dt = request.size * 0.2f;
    metrics.ht = request.size;
    return true;
  }
  bool loadGlyphMetricsBatch(const std::vector<glyph::GlyphDataRequest>& requests,
                             std::vector<glyph::GlyphMetrics>& metrics) override {
    // One wait whatever the batch size: 20 requests cost 20 us here, against 400 us through the
    // single call.
    SpinFor(kGlyphHostCallCost);
    metrics.resize(requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      fill(requests[i], &metrics[i]);
      // Answers stand in request order, and index repeats that position.
      metrics[i].index = static_cast<uint32_t>(i);
    }
    return true;
  }

 private:
  // Shared by the single and batch calls, so both give the same figures: at size 48, w 24, h 33.6,
  // t 4.8 and ad 28.8. Other fields stay as the caller had them.
  static void fill(const glyph::GlyphDataRequest& request, glyph::GlyphMetrics* metrics) {
    const float size = request.font.getSize();
    metrics->w = size * 0.5f;
    metrics->h = size * 0.7f;
    metrics->t = size * 0.1f;
    metrics->ad = size * 0.6f;
  }
};

// TakeHost takes no argument, so the host reaches it through this pointer, which is set only while
// an engine is being built.
SyntheticHost* g_host = nullptr;
glyph::FontLoader* TakeHost() { return g_host; }
// Deletes nothing, since the host is a local variable of the benchmark.
void KeepHost(glyph::FontLoader*) {}

std::unique_ptr<glyph::GlyphEngine> MakeBenchEngine(SyntheticHost* host) {
  glyph::GlyphEngine::Param param;
  param.GlyphCacheStrategy = glyph::GlyphCacheStrategy(4096, 8);
  auto engine = std::make_unique<glyph::GlyphEngine>(param, 0);
  g_host = host;
  // The loader has to be taken during this call: once g_host is cleared below, TakeHost returns
  // null.
  engine->getDataLoader()->setFontLoaderCreator(TakeHost, KeepHost);
  g_host = nullptr;
  return engine;
}

// Consecutive code points from 0x4E00, all distinct, so no glyph repeats within a set.
std::vector<glyph::GlyphCharacter> BenchCharacters(int count) {
  std::vector<glyph::GlyphCharacter> characters;
  for (int i = 0; i < count; ++i) characters.emplace_back(static_cast<uint16_t>(0x4E00 + i));
  return characters;
}

void BM_GlyphMetricsHit(benchmark::State& state) {
  // Declared before the engine so that it is destroyed after it.
  SyntheticHost host;
  std::unique_ptr<glyph::GlyphEngine> engine = MakeBenchEngine(&host);
  glyph::Engine* loader = engine->getDataLoader();
  const glyph::Font font(engine->getOwnContext(), 24.0f);
  const std::vector<glyph::GlyphCharacter> characters = BenchCharacters(64);
  // Warms the cache; a single miss in the timed loop would add 20 us to a figure measured in
  // nanoseconds.
  for (const glyph::GlyphCharacter& c : characters) loader->getGlyphCache()->getGlyphMetrics(font, c, loader, true);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(loader->getGlyphCache()->getGlyphMetrics(font, characters[i], loader, true));
    // The mask wraps 63 to 0 and works only while the set holds exactly 64 characters.
    i = (i + 1) & 63;
  }
}

// 20 glyphs that no cache holds, one host call each.
void BM_GlyphMissesSingle(benchmark::State& state) {
  SyntheticHost host;
  std::unique_ptr<glyph::GlyphEngine> engine = MakeBenchEngine(&host);
  glyph::Engine* loader = engine->getDataLoader();
  const glyph::Font font(engine->getOwnContext(), 48.0f);
  const std::vector<glyph::GlyphCharacter> characters = BenchCharacters(kGlyphBenchMisses);
  for (auto _ : state) {
    for (const glyph::GlyphCharacter& c : characters) {
      benchmark::DoNotOptimize(loader->getGlyphCache()->getGlyphMetrics(font, c, loader, true));
    }
    state.PauseTiming();
    // Without this, later rounds would find the glyphs cached and never reach the host; the pause
    // keeps the clearing out of the time.
    loader->clearGlyphCaches();
    state.ResumeTiming();
  }
}

// The same 20 glyphs in one batch call.
void BM_GlyphMissesBatch(benchmark::State& state) {
  SyntheticHost host;
  std::unique_ptr<glyph::GlyphEngine> engine = MakeBenchEngine(&host);
  glyph::Engine* loader = engine->getDataLoader();
  const glyph::Font font(engine->getOwnContext(), 48.0f);
  const std::vector<glyph::GlyphCharacter> characters = BenchCharacters(kGlyphBenchMisses);
  std::vector<glyph::GlyphDataRequest> requests(characters.size());
  std::vector<glyph::GlyphMetrics> answers;
  for (auto _ : state) {
    // Filling the requests is timed too, as part of what a batch costs.
    for (size_t i = 0; i < characters.size(); ++i) loader->fillRequest(font, characters[i], &requests[i]);
    loader->loadGlyphMetricsBatch(requests, answers);
    benchmark::DoNotOptimize(answers.data());
  }
}

constexpr int kGlyphBenchRepetitions = 5;
BENCHMARK(BM_GlyphMetricsHit)->Repetitions(benchsmoke::Repeats(kGlyphBenchRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_GlyphMissesSingle)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kGlyphBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GlyphMissesBatch)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(benchsmoke::Repeats(kGlyphBenchRepetitions))
    ->ReportAggregatesOnly(true);

// Goals (scripts/bench.sh reads them from bench/goals.tsv).
constexpr double kGlyphHitGoalNs = 200.0;
// Host waits alone would give 400 us / 20 us = 20x, so the goal leaves room for the engine's own
// work.
constexpr double kGlyphBatchGoal = 10.0;

class GlyphCacheReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    if (const benchsummary::RunFigures* hit = Find("BM_GlyphMetricsHit", "")) {
      // The hit benchmark sets no unit, so its time is in the library's default, nanoseconds.
      snprintf(line, sizeof(line), "glyph metrics hit: %.1f ns per look-up (goal <= %.0f ns) %s\n", hit->real_time,
               kGlyphHitGoalNs, hit->real_time <= kGlyphHitGoalNs ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* single = Find("BM_GlyphMissesSingle", "");
    const benchsummary::RunFigures* batch = Find("BM_GlyphMissesBatch", "");
    if (single != nullptr && batch != nullptr && batch->real_time > 0) {
      // Both times are in microseconds, so the units cancel.
      const double ratio = single->real_time / batch->real_time;
      snprintf(line, sizeof(line),
               "glyph batch: 20 misses from a 20 us host, one batch at %.1fx the speed of single loads "
               "(goal >= %.0fx) %s\n",
               ratio, kGlyphBatchGoal, ratio >= kGlyphBatchGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  GlyphCacheReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
