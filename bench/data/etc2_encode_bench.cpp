// ETC2 encoding of a raster tile: a 256 x 256 RGBA picture with its full
// mipmap chain (and, beside it, the base level alone and RGB input), wall
// time per tile, the filter threads included. After the table one line gives
// the tile-with-mipmaps time next to its goal; run it pinned to one core.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "qtk/codec/etc_helper.h"

namespace {

constexpr int32_t kTileSide = 256;

// A map-like tile: smooth areas, hard edges (roads, blocks) and some noise.
std::vector<uint8_t> TilePixels(uint32_t bpp) {
  std::vector<uint8_t> px(size_t{kTileSide} * kTileSide * bpp);
  uint32_t noise = 0x9E3779B9u;
  for (int32_t y = 0; y < kTileSide; ++y) {
    for (int32_t x = 0; x < kTileSide; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const bool road = (x % 64) < 6 || (y % 48) < 4;
      const bool block = ((x / 32) + (y / 32)) % 3 == 0;
      uint8_t* p = &px[(size_t{static_cast<uint32_t>(y)} * kTileSide + x) * bpp];
      p[0] = static_cast<uint8_t>(road ? 250 : (block ? 200 : 120 + x / 4));
      p[1] = static_cast<uint8_t>(road ? 240 : (block ? 190 : 160 + (noise & 15)));
      p[2] = static_cast<uint8_t>(road ? 230 : (block ? 170 : 100 + y / 4));
      if (bpp == 4) p[3] = static_cast<uint8_t>(road ? 255 : 200 + (noise >> 28));
    }
  }
  return px;
}

void Encode(benchmark::State& state, bool rgba, bool mipmaps) {
  const std::vector<uint8_t> px = TilePixels(rgba ? 4 : 3);
  vitrel::Vector2i size;
  size.x = kTileSide;
  size.y = kTileSide;
  for (auto _ : state) {
    vitrel::PixelFormat format = rgba ? vitrel::kPixelFormatRGBA8 : vitrel::kPixelFormatRGB8;
    uint32_t length = 0;
    uint8_t* out =
        vitrel::EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, mipmaps, size, length);
    if (out == nullptr) {
      state.SkipWithError("Encode2ETC2 failed");
      return;
    }
    benchmark::DoNotOptimize(out[length - 1]);
    free(out);
  }
}

void BM_Etc2EncodeRgbaMipmaps(benchmark::State& state) { Encode(state, true, true); }
void BM_Etc2EncodeRgba(benchmark::State& state) { Encode(state, true, false); }
void BM_Etc2EncodeRgb(benchmark::State& state) { Encode(state, false, false); }

// Repeated, and compared by median, to ride out a loaded machine.
constexpr int kEtc2Repetitions = 5;

BENCHMARK(BM_Etc2EncodeRgbaMipmaps)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kEtc2Repetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Etc2EncodeRgba)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kEtc2Repetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Etc2EncodeRgb)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kEtc2Repetitions))
    ->ReportAggregatesOnly(true);

// A tile with its chain is to encode in at most this many milliseconds on
// one core (scripts/bench.sh reads its goals from bench/goals.tsv).
constexpr double kEtc2GoalMs = 10.0;

class Etc2Reporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* run = Find("BM_Etc2EncodeRgbaMipmaps");
    if (run == nullptr) return;
    char line[160];
    snprintf(line, sizeof(line), "etc2 encode 256x256 rgba with mips: %.2f ms (goal <= %.0f ms) %s\n", run->real_time,
             kEtc2GoalMs, run->real_time <= kEtc2GoalMs ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Etc2Reporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
