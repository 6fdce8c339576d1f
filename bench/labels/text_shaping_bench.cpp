// Text layout of 2,000 mixed-script labels (Latin, CJK, Hebrew, Arabic,
// mixed Hebrew with numbers) with the bidirectional algorithm, joining
// forms and HarfBuzz shaping, through the layout entry point with the
// desktop font loader (the glyph caches warm), against hb_shape alone over
// the same runs: each label's bidi runs (ICU's ubidi) shaped with HarfBuzz
// on the FreeType face of DejaVu Sans with their script and direction.
// After the table, the layout's labels per second and its time against the
// reference's, next to the goal.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <hb-ft.h>
#include <hb.h>
#include <stdio.h>
#include <unicode/ubidi.h>
#include <unicode/ustring.h>
#include FT_FREETYPE_H

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/font_loader/freetype_font_loader.h"
#include "devkit/font_loader/icu_break_iterators.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"

namespace {

constexpr size_t kShapingBenchLabels = 2000;
constexpr float kShapingBenchFontSize = 24.0f;
constexpr int kShapingBenchRepetitions = 5;
// Goal: the layout takes at most this many times hb_shape's time.
constexpr double kShapingBenchGoalRatio = 2.0;

// Label texts of each script; the labels cycle through them with a number.
const char* const kNames[] = {
    "Main Street",
    // Two literals: "e" would continue the escape before it.
    ("Avenue des Champs-\xC3\x89lys\xC3\xA9"
     "es"),
    "\xE4\xB8\xAD\xE5\xB1\xB1\xE8\xB7\xAF",                               // Zhongshan Road
    "\xE5\x8C\x97\xE4\xBA\xAC\xE7\xAB\x99",                               // Beijing Station
    "\xD7\xA8\xD7\x97\xD7\x95\xD7\x91 \xD7\x94\xD7\xA8\xD7\xA6\xD7\x9C",  // Herzl Street
    "\xD8\xB4\xD8\xA7\xD8\xB1\xD8\xB9 \xD8\xA7\xD9\x84\xD9\x85\xD9\x84\xD9\x83 \xD9\x81\xD9\x8A\xD8\xB5\xD9\x84",
    "\xD7\xAA\xD7\x97\xD7\xA0\xD7\x94 Central",           // Hebrew and Latin
    "\xD9\x85\xD8\xAD\xD8\xB7\xD8\xA9 \xD9\xA1\xD9\xA2",  // Arabic with Arabic-Indic digits
};

std::vector<std::string> Labels() {
  std::vector<std::string> labels;
  labels.reserve(kShapingBenchLabels);
  for (size_t i = 0; i < kShapingBenchLabels; ++i) {
    labels.push_back(std::string(kNames[i % (sizeof(kNames) / sizeof(kNames[0]))]) + " " + std::to_string(i % 97));
  }
  return labels;
}

void BM_LayoutWithBidiAndShaping(benchmark::State& state) {
  platform::RegisterHostFontLoader();
  auto engine = std::make_unique<glyph::Engine>(0);
  glyph::GlyphEngineParam param;
  param.harfBuzz = true;
  engine->init(param);
  engine->setFontLoaderCreator(&platform::FreeTypeFontLoader::Create, &platform::FreeTypeFontLoader::Destroy);
  engine->registerBreakIteratorFactory(platform::IcuBreakIteractorFactory::Global(), true);
  glyph::Context context;
  context.engine = engine.get();
  const glyph::Font font(&context, kShapingBenchFontSize);
  const std::vector<std::string> labels = Labels();
  const glyph::TextLayoutParam layoutParam;
  // Warm the glyph caches.
  for (const std::string& label : labels) {
    glyph::TextLayoutSpan span;
    glyph::TextLayout::layoutText(context, label.data(), label.size(), font, layoutParam, span);
  }
  for (auto _ : state) {
    for (const std::string& label : labels) {
      glyph::TextLayoutSpan span;
      glyph::TextLayout::layoutText(context, label.data(), label.size(), font, layoutParam, span);
      benchmark::DoNotOptimize(span.glyphs.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * labels.size()));
}

// The same labels: ubidi's runs, each shaped by hb_shape on the real face.
void BM_HbShapeAlone(benchmark::State& state) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  const std::string path = platform::FontFiles::FromEnvironment().regular;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    state.SkipWithError("DejaVu Sans missing");
    return;
  }
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kShapingBenchFontSize * 64), 72, 72);
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buffer = hb_buffer_create();
  UBiDi* bidi = ubidi_open();
  std::vector<std::u16string> texts;
  for (const std::string& label : Labels()) {
    std::u16string units;
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> out(label.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, label.data(),
                  static_cast<int32_t>(label.size()), &status);
    units.assign(reinterpret_cast<const char16_t*>(out.data()), static_cast<size_t>(length));
    texts.push_back(units);
  }
  for (auto _ : state) {
    for (const std::u16string& text : texts) {
      UErrorCode status = U_ZERO_ERROR;
      const UChar* units = reinterpret_cast<const UChar*>(text.data());
      ubidi_setPara(bidi, units, static_cast<int32_t>(text.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
      const int32_t runs = ubidi_countRuns(bidi, &status);
      for (int32_t r = 0; r < runs; ++r) {
        int32_t start = 0;
        int32_t length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(units), static_cast<int>(text.size()), start,
                            length);
        hb_buffer_guess_segment_properties(buffer);
        hb_buffer_set_direction(buffer, direction == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_shape(font, buffer, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
  ubidi_close(bidi);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(BM_LayoutWithBidiAndShaping)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kShapingBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HbShapeAlone)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(benchsmoke::Repeats(kShapingBenchRepetitions))
    ->ReportAggregatesOnly(true);

class TextShapingReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* layout = Find("BM_LayoutWithBidiAndShaping", "");
    const benchsummary::RunFigures* shape = Find("BM_HbShapeAlone", "");
    if (layout == nullptr || shape == nullptr || shape->real_time <= 0 || layout->real_time <= 0) return;
    char line[240];
    const double ratio = layout->real_time / shape->real_time;
    snprintf(line, sizeof(line),
             "text shaping: %zu mixed-script labels, layout %.0f labels/s, at %.2fx hb_shape's time over the same "
             "runs (goal <= %.1fx) %s\n",
             kShapingBenchLabels, static_cast<double>(kShapingBenchLabels) / (layout->real_time / 1000.0), ratio,
             kShapingBenchGoalRatio, ratio <= kShapingBenchGoalRatio ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  TextShapingReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
