// A glyph's signed distance field: the engine's field of FreeType's 48-pixel
// "A" of DejaVu Sans against FreeType's own SDF renderer (FT_RENDER_MODE_SDF)
// on the same glyph. The engine gets a coverage bitmap from the host font
// loader and makes the field from it, so its path is: load, render coverage,
// pad by the field's margin, distanceFieldFromCoverage. FreeType's path is: load,
// render SDF (its default spread). Both load the glyph in every iteration;
// the field alone (from a held bitmap) and the load alone are measured too.
// After the table, one line gives the engine's time as a multiple of
// FreeType's beside the goal.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "glyph/text/distance_field.h"

namespace {

constexpr char kBenchFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr FT_UInt kBenchPixels = 48;
constexpr int kBenchRepetitions = 5;
// The engine's field may take at most this multiple of FreeType's time.
constexpr double kFieldTimeGoal = 2.0;

// One FreeType face of the bench font at 48 pixels, for the whole program.
struct BenchFace {
  BenchFace() {
    if (access(kBenchFont, R_OK) != 0 || FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Face(library, kBenchFont, 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kBenchPixels) != 0) {
      face = nullptr;
      return;
    }
    glyph = FT_Get_Char_Index(face, 'A');
  }
  ~BenchFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_UInt glyph = 0;
};

BenchFace& Face() {
  static BenchFace face;
  return face;
}

// The coverage bitmap of the face's glyph slot with the field's margin, as
// the raster cache builds it.
void PadCoverage(const FT_Bitmap& bitmap, std::vector<uint8_t>* image, int32_t* w, int32_t* h) {
  const int32_t border = glyph::kDistanceFieldMargin;
  *w = static_cast<int32_t>(bitmap.width) + 2 * border;
  *h = static_cast<int32_t>(bitmap.rows) + 2 * border;
  image->assign(static_cast<size_t>(*w) * static_cast<size_t>(*h), 0);
  for (uint32_t y = 0; y < bitmap.rows; ++y) {
    const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::copy(row, row + bitmap.width, image->data() + (y + border) * static_cast<size_t>(*w) + border);
  }
}

bool LoadAndRender(FT_Render_Mode mode) {
  BenchFace& f = Face();
  return FT_Load_Glyph(f.face, f.glyph, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(f.face->glyph, mode) == 0;
}

void BM_EngineField(benchmark::State& state) {
  if (Face().face == nullptr) return state.SkipWithError("no DejaVu Sans (fonts-dejavu-core)");
  std::vector<uint8_t> image;
  int32_t w = 0, h = 0;
  for (auto _ : state) {
    if (!LoadAndRender(FT_RENDER_MODE_NORMAL)) return state.SkipWithError("FreeType could not render");
    PadCoverage(Face().face->glyph->bitmap, &image, &w, &h);
    std::unique_ptr<uint8_t[]> field = glyph::distanceFieldFromCoverage(image.data(), w, h);
    benchmark::DoNotOptimize(field.get());
  }
  state.counters["pixels"] = static_cast<double>(w) * h;
}

void BM_EngineFieldOnly(benchmark::State& state) {
  if (Face().face == nullptr) return state.SkipWithError("no DejaVu Sans (fonts-dejavu-core)");
  if (!LoadAndRender(FT_RENDER_MODE_NORMAL)) return state.SkipWithError("FreeType could not render");
  std::vector<uint8_t> image;
  int32_t w = 0, h = 0;
  PadCoverage(Face().face->glyph->bitmap, &image, &w, &h);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> field = glyph::distanceFieldFromCoverage(image.data(), w, h);
    benchmark::DoNotOptimize(field.get());
  }
  state.counters["pixels"] = static_cast<double>(w) * h;
}

void BM_FreeTypeSdf(benchmark::State& state) {
  if (Face().face == nullptr) return state.SkipWithError("no DejaVu Sans (fonts-dejavu-core)");
  for (auto _ : state) {
    if (!LoadAndRender(FT_RENDER_MODE_SDF)) return state.SkipWithError("FreeType could not render SDF");
    benchmark::DoNotOptimize(Face().face->glyph->bitmap.buffer);
  }
  const FT_Bitmap& bitmap = Face().face->glyph->bitmap;
  state.counters["pixels"] = static_cast<double>(bitmap.width) * bitmap.rows;
}

void BM_FreeTypeLoad(benchmark::State& state) {
  if (Face().face == nullptr) return state.SkipWithError("no DejaVu Sans (fonts-dejavu-core)");
  for (auto _ : state) {
    benchmark::DoNotOptimize(FT_Load_Glyph(Face().face, Face().glyph, FT_LOAD_DEFAULT));
  }
}

BENCHMARK(BM_EngineField)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFieldOnly)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeSdf)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeLoad)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The engine's field time as a multiple of FreeType's SDF time (median CPU
// times), with the goal.
class FieldRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_EngineField");
    const benchsummary::RunFigures* theirs = Find("BM_FreeTypeSdf");
    if (ours == nullptr || theirs == nullptr || theirs->cpu_time <= 0) return;
    const double ratio = ours->cpu_time / theirs->cpu_time;
    char line[200];
    snprintf(line, sizeof(line),
             "distance field 48 px: engine %.1f us, FreeType SDF %.1f us, time ratio %.2fx (goal <= %.1fx) %s\n",
             ours->cpu_time, theirs->cpu_time, ratio, kFieldTimeGoal, ratio <= kFieldTimeGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  FieldRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
