// Packing new glyphs into an atlas page: 500 glyph bitmaps of a frame placed
// and copied into a 1024 x 520 coverage page by the page's own shelf packer
// (TextureBuffer::fitBitmap: placement, pixel copy, dirty region), against
// stb_rect_pack (the skyline packer of Debian's libstb) placing the same
// sizes with the same one-pixel margin followed by the same row copy. The
// page is cleared between frames outside the timed part on both sides.
// After the table, one line gives the time per glyph of both and the ratio
// beside the goal.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "glyph/atlas/texture_buffer.h"
#include "glyph/engine/glyph_pixel_buffer.h"
#include "glyph/engine/glyph_records.h"
#include "glyph/text/glyph_bitmap.h"

namespace {

constexpr int kGlyphsPerFrame = 500;
constexpr uint16_t kPageW = 1024;
constexpr uint16_t kPageH = 520;
constexpr int kBenchRepetitions = 5;
// Our packing and copy may take at most this multiple of stb_rect_pack's.
constexpr double kPackTimeGoal = 2.0;

// Pages without a GPU: uploads are accepted and dropped.
class NullPixelBuffer : public glyph::PixelBuffer {
 public:
  std::unique_ptr<glyph::PixelBuffer> createPixelBuffer(uint16_t, uint16_t, int32_t) override {
    return std::make_unique<NullPixelBuffer>();
  }
  bool upload(const uint8_t*, const glyph::PixelRect&) override { return true; }
};

class NullPixelBufferCreator : public glyph::PixelBufferCreator {
 public:
  std::unique_ptr<glyph::PixelBuffer> createPixelBuffer(uint16_t, uint16_t, int32_t) override {
    return std::make_unique<NullPixelBuffer>();
  }
};

// The frame's glyphs: coverage bitmaps of text sizes (6-29 x 8-33 pixels),
// the same for every run.
struct Frame {
  Frame() {
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (int i = 0; i < kGlyphsPerFrame; ++i) {
      const uint16_t w = static_cast<uint16_t>(6 + next() % 24);
      const uint16_t h = static_cast<uint16_t>(8 + next() % 26);
      std::vector<uint8_t> pixels(size_t{w} * h);
      for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<uint8_t>(next());
      auto raster = vitrel::MakeSmart<glyph::GlyphRasterPriv>();
      raster->raster.bitmap = vitrel::MakeSmart<glyph::GlyphBitmap>();
      raster->raster.bitmap->setData(pixels.data(), static_cast<uint32_t>(pixels.size()), w, h,
                                     glyph::kPixelModeCoverage);
      glyphs.emplace_back(raster);
    }
  }
  std::vector<glyph::RasterInfo> glyphs;
};

Frame& TheFrame() {
  static Frame frame;
  return frame;
}

void BM_FitBitmap(benchmark::State& state) {
  Frame& frame = TheFrame();
  NullPixelBufferCreator creator;
  glyph::TextureBuffer page(nullptr, kPageW, kPageH, glyph::kPixelModeCoverage, 1, nullptr);
  page.init(&creator);
  int64_t placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.reset();
    state.ResumeTiming();
    for (glyph::RasterInfo& info : frame.glyphs) placed += page.fitBitmap(info) ? 1 : 0;
    benchmark::DoNotOptimize(page.bytes());
  }
  if (placed != static_cast<int64_t>(state.iterations()) * kGlyphsPerFrame) {
    state.SkipWithError("the page did not take every glyph");
  }
  state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}

void BM_StbRectPack(benchmark::State& state) {
  Frame& frame = TheFrame();
  std::vector<uint8_t> page(size_t{kPageW} * kPageH);
  std::vector<stbrp_node> nodes(kPageW);
  std::vector<stbrp_rect> rects(kGlyphsPerFrame);
  stbrp_context context;
  int64_t placed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    memset(page.data(), 0, page.size());
    state.ResumeTiming();
    // The same margin as the page's: a clear column and row after each
    // bitmap, column 0 and row 0 never used.
    stbrp_init_target(&context, kPageW - 1, kPageH - 1, nodes.data(), static_cast<int>(nodes.size()));
    for (int i = 0; i < kGlyphsPerFrame; ++i) {
      const glyph::GlyphBitmap* bitmap = frame.glyphs[i].bitmap();
      rects[i].id = i;
      rects[i].w = bitmap->width() + 1;
      rects[i].h = bitmap->height() + 1;
    }
    stbrp_pack_rects(&context, rects.data(), kGlyphsPerFrame);
    for (const stbrp_rect& r : rects) {
      if (!r.was_packed) continue;
      ++placed;
      const glyph::GlyphBitmap* bitmap = frame.glyphs[r.id].bitmap();
      const int w = bitmap->width();
      for (int y = 0; y < bitmap->height(); ++y) {
        memcpy(page.data() + size_t(r.y + 1 + y) * kPageW + (r.x + 1), bitmap->data() + size_t(y) * w, size_t(w));
      }
    }
    benchmark::DoNotOptimize(page.data());
  }
  if (placed != static_cast<int64_t>(state.iterations()) * kGlyphsPerFrame) {
    state.SkipWithError("stb_rect_pack did not place every glyph");
  }
  state.SetItemsProcessed(state.iterations() * kGlyphsPerFrame);
}

BENCHMARK(BM_FitBitmap)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbRectPack)
    ->Repetitions(benchsmoke::Repeats(kBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// Time per glyph of both (median CPU times of a frame over its glyphs) and
// their ratio, with the goal.
class PackRatioReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* ours = Find("BM_FitBitmap");
    const benchsummary::RunFigures* theirs = Find("BM_StbRectPack");
    if (ours == nullptr || theirs == nullptr || theirs->cpu_time <= 0) return;
    const double oursNs = ours->cpu_time * 1000.0 / kGlyphsPerFrame;
    const double theirsNs = theirs->cpu_time * 1000.0 / kGlyphsPerFrame;
    const double ratio = ours->cpu_time / theirs->cpu_time;
    char line[220];
    snprintf(line, sizeof(line),
             "glyph packing: %d new glyphs a frame, fitBitmap %.1f ns a glyph, stb_rect_pack %.1f ns a glyph, "
             "time ratio %.2fx (goal <= %.1fx) %s\n",
             kGlyphsPerFrame, oursNs, theirsNs, ratio, kPackTimeGoal, ratio <= kPackTimeGoal ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  PackRatioReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
