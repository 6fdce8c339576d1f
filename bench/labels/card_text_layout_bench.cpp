// Card labels in the balanced ("orvo") layout measuring the fixture city's
// names: 1,000 names (roads, areas, points, the subway line and its
// stations in English, Chinese and Hebrew, repeated to 1,000) set one after
// another on a label of size 24 and measured (line rules, the glyph
// engine's layout with the balanced wrap width, the content size), against
// the glyph engine's layout of the same names alone, both with warm glyph
// caches. After the table: the label's time as a multiple of the layout
// alone, against its goal.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/labels/fixture_names_bench_support.h"
#include "bench/summary_reporter.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout_builder.h"
#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"

namespace {

constexpr size_t kOrvoBenchNames = 1000;
constexpr uint64_t kOrvoBenchSeed = 1;
constexpr float kOrvoBenchSize = 24.0f;
constexpr int32_t kOrvoBenchEngineId = 4711;
constexpr int kOrvoBenchRepetitions = 5;
// Goal (bench/goals.tsv): at most 1.5 times the glyph engine's layout alone.
constexpr double kOrvoBenchGoal = 1.5;
constexpr char kOrvoOursName[] = "BM_OrvoLabelLayout";
constexpr char kOrvoAloneName[] = "BM_GlyphLayoutAlone";

const std::vector<std::string>& BenchNames() {
  static const std::vector<std::string> names = bench::FixtureNames(kOrvoBenchSeed, kOrvoBenchNames);
  return names;
}

glyph::GlyphEngine& BenchEngine() {
  static glyph::GlyphEngine* engine = [] {
    glyph::GlyphEngine::registerGlobalFontCreator(&bench::CreateFixedMetricsFontLoader, nullptr);
    return std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kOrvoBenchEngineId).release();
  }();
  return *engine;
}

size_t LayOutAlone(const glyph::Font& font) {
  const glyph::TextLayoutParam param;
  glyph::TextLayoutBuilder builder(kOrvoBenchEngineId);
  size_t glyphs = 0;
  glyph::TextLayoutSpan span;
  for (const std::string& name : BenchNames()) {
    span.clear();
    builder.layoutText(name.c_str(), param, font, span);
    glyphs += span.glyphs.size();
  }
  return glyphs;
}

void BM_GlyphLayoutAlone(benchmark::State& state) {
  BenchEngine();
  const glyph::Font font(glyph::GlyphEngine::getContext(kOrvoBenchEngineId), kOrvoBenchSize);
  LayOutAlone(font);  // warm the caches
  for (auto _ : state) {
    const size_t glyphs = LayOutAlone(font);
    if (glyphs == 0) state.SkipWithError("no glyphs laid out");
    benchmark::DoNotOptimize(glyphs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOrvoBenchNames));
}

size_t MeasureAll(veld::card::Label* label) {
  size_t glyphs = 0;
  for (const std::string& name : BenchNames()) {
    label->setText(name);
    label->layoutContent();
    glyphs += label->getSpan().glyphs.size();
  }
  return glyphs;
}

void BM_OrvoLabelLayout(benchmark::State& state) {
  BenchEngine();
  veld::card::Card card;
  card.setGlyphEngineId(kOrvoBenchEngineId);
  if (!card.setLayout("<div><label id='name' style='font-size:24px;text-layout-orvo:yes'>a</label></div>")) {
    state.SkipWithError("card did not inflate");
    return;
  }
  auto* label = static_cast<veld::card::Label*>(card.getRoot()->findViewById("name"));
  MeasureAll(label);  // warm the caches
  for (auto _ : state) {
    const size_t glyphs = MeasureAll(label);
    if (glyphs == 0) state.SkipWithError("no glyphs laid out");
    benchmark::DoNotOptimize(glyphs);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kOrvoBenchNames));
}

BENCHMARK(BM_OrvoLabelLayout)->Repetitions(benchsmoke::Repeats(kOrvoBenchRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_GlyphLayoutAlone)->Repetitions(benchsmoke::Repeats(kOrvoBenchRepetitions))->ReportAggregatesOnly(true);

class OrvoRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find(kOrvoOursName);
    const benchsummary::RunFigures* alone = Find(kOrvoAloneName);
    if (ours == nullptr || alone == nullptr || alone->cpu_time <= 0) {
      out << "orvo label layout, 1000 names: not measured\n";
      return;
    }
    const double ratio = ours->cpu_time / alone->cpu_time;
    char line[200];
    snprintf(line, sizeof(line),
             "orvo label layout, 1000 names: %.2fx the glyph engine's layout alone (goal <= %.1fx) %s\n", ratio,
             kOrvoBenchGoal, ratio <= kOrvoBenchGoal ? "met" : "NOT MET");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  OrvoRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
