// Text layout of the fixture city's names: 1,000 names (roads, areas,
// points, the subway line and its stations in English, Chinese and Hebrew,
// repeated to 1,000) laid out one after another at size 24 by the plain and
// the HarfBuzz engine with warm glyph caches, against hb_shape alone on the
// same strings (one buffer per string over an empty face, as the HarfBuzz
// engine shapes). Warm, every name after the first pass is a copy of the
// thread's kept layout, as in steady map frames; a pass after dropping the
// kept layouts is timed too (its repeated names are kept by their first). After the table, each
// engine's time as a multiple of shaping alone, the HarfBuzz engine next to
// its goal.
#include <benchmark/benchmark.h>
#include <hb.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/labels/fixture_names_bench_support.h"
#include "bench/summary_reporter.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/layout/text_layout_cache.h"
#include "glyph/text/break_iterators.h"

namespace {

constexpr size_t kLayoutBenchNames = 1000;
constexpr uint64_t kLayoutBenchSeed = 1;
constexpr float kLayoutBenchSize = 24.0f;
constexpr int kLayoutBenchRepetitions = 5;
// The HarfBuzz engine is to take at most this multiple of shaping alone.
constexpr double kLayoutBenchGoal = 2.0;

const std::vector<std::string>& BenchNames() {
  static const std::vector<std::string> names = bench::FixtureNames(kLayoutBenchSeed, kLayoutBenchNames);
  return names;
}

struct BenchEngine {
  explicit BenchEngine(bool harfBuzz) : engine(std::make_unique<glyph::Engine>(0)) {
    glyph::GlyphEngineParam param;
    param.harfBuzz = harfBuzz;
    engine->init(param);
    engine->setFontLoaderCreator(&bench::CreateFixedMetricsFontLoader, nullptr);
    engine->registerBreakIteratorFactory(std::make_unique<glyph::DefaultBreakIteractorFactory>().release(), false);
    context.engine = engine.get();
  }
  std::unique_ptr<glyph::Engine> engine;
  glyph::Context context;
};

void LayoutAll(const glyph::Context& context, const glyph::Font& font, benchmark::State& state) {
  const glyph::TextLayoutParam param;
  size_t glyphs = 0;
  for (const std::string& name : BenchNames()) {
    glyph::TextLayoutSpan span;
    glyph::TextLayout::layoutText(context, name.data(), name.size(), font, param, span);
    glyphs += span.glyphs.size();
  }
  if (glyphs == 0) state.SkipWithError("no glyphs laid out");
  benchmark::DoNotOptimize(glyphs);
}

void BM_LayoutText(benchmark::State& state) {
  BenchEngine bench(state.range(0) != 0);
  const glyph::Font font(&bench.context, kLayoutBenchSize);
  LayoutAll(bench.context, font, state);  // warm the caches
  for (auto _ : state) LayoutAll(bench.context, font, state);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLayoutBenchNames));
}

// Every pass starts without kept layouts: the thread's are dropped before
// it (outside the timing), so each distinct name is laid out afresh once.
void BM_LayoutTextFirst(benchmark::State& state) {
  BenchEngine bench(state.range(0) != 0);
  const glyph::Font font(&bench.context, kLayoutBenchSize);
  LayoutAll(bench.context, font, state);  // warm the glyph caches
  for (auto _ : state) {
    state.PauseTiming();
    glyph::TextLayoutCache* cache = glyph::TextLayoutCache::Acquire();
    if (cache != nullptr) {
      cache->clear();
      cache->release();
    }
    state.ResumeTiming();
    LayoutAll(bench.context, font, state);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLayoutBenchNames));
}

hb_bool_t BenchNominal(hb_font_t*, void*, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
  *glyph = unicode;
  return unicode != 0;
}
hb_position_t BenchAdvance(hb_font_t*, void*, hb_codepoint_t, void*) { return 12 * 4096; }

// hb_shape alone: a buffer per string over one font of an empty face.
void BM_HbShapeAlone(benchmark::State& state) {
  hb_font_funcs_t* funcs = hb_font_funcs_create();
  hb_font_funcs_set_nominal_glyph_func(funcs, BenchNominal, nullptr, nullptr);
  hb_font_funcs_set_glyph_h_advance_func(funcs, BenchAdvance, nullptr, nullptr);
  hb_face_t* face = hb_face_create(hb_blob_get_empty(), 0);
  hb_font_t* font = hb_font_create(face);
  hb_font_set_funcs(font, funcs, nullptr, nullptr);
  for (auto _ : state) {
    hb_position_t sum = 0;
    for (const std::string& name : BenchNames()) {
      hb_buffer_t* buffer = hb_buffer_create();
      hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
      hb_buffer_set_content_type(buffer, HB_BUFFER_CONTENT_TYPE_UNICODE);
      hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
      hb_buffer_add_utf8(buffer, name.data(), static_cast<int>(name.size()), 0, -1);
      hb_shape(font, buffer, nullptr, 0);
      unsigned int count = 0;
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
      for (unsigned int i = 0; i < count; ++i) sum += positions[i].x_advance;
      hb_buffer_destroy(buffer);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kLayoutBenchNames));
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_font_funcs_destroy(funcs);
}

BENCHMARK(BM_LayoutText)
    ->Arg(0)
    ->Arg(1)
    ->Repetitions(benchsmoke::Repeats(kLayoutBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_LayoutTextFirst)
    ->Arg(1)
    ->Repetitions(benchsmoke::Repeats(kLayoutBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HbShapeAlone)->Repetitions(benchsmoke::Repeats(kLayoutBenchRepetitions))->ReportAggregatesOnly(true);

class LayoutRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* hb = Find("BM_HbShapeAlone");
    const benchsummary::RunFigures* plain = Find("BM_LayoutText", "0");
    const benchsummary::RunFigures* engine = Find("BM_LayoutText", "1");
    if (hb == nullptr || hb->cpu_time <= 0) return;
    char line[200];
    if (engine != nullptr) {
      const double ratio = engine->cpu_time / hb->cpu_time;
      snprintf(line, sizeof(line),
               "layoutText: HarfBuzz engine at %.2fx the time of hb_shape alone (goal <= %.1fx) %s\n", ratio,
               kLayoutBenchGoal, ratio <= kLayoutBenchGoal ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* first = Find("BM_LayoutTextFirst", "1");
    if (first != nullptr) {
      snprintf(line, sizeof(line), "layoutText: HarfBuzz engine, a pass after dropping the kept layouts, at %.2fx\n",
               first->cpu_time / hb->cpu_time);
      out << line;
    }
    if (plain != nullptr) {
      snprintf(line, sizeof(line), "layoutText: plain engine at %.2fx the time of hb_shape alone\n",
               plain->cpu_time / hb->cpu_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  LayoutRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
