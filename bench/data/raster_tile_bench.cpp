// Raster tiles on their way to the GPU: libpng's decoding of a 256 x 256
// city tile against the ETC2 encoding of its pixels (RGB, no mipmaps, as
// the expand task re-saves it), and the whole expand task (header check,
// decode, encode, re-save blob). After the table one line gives the encode
// time, its ratio to the decode and the goal; run it pinned to one core.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/raster/raster_constants.h"
#include "map_base/raster/raster_resource.h"
#include "map_base/raster/raster_tasks.h"
#include "map_base/raster/raster_tile_format.h"
#include "qtk/codec/etc_helper.h"
#include "qtk/codec/image_decoder.h"
#include "render/framework/resource_state.h"

namespace {

// Compares the cost of decoding, encoding and fully expanding one synthetic tile. CityPixels makes
// the raw RGB image, which goes straight to the ETC2 encoder and, through EncodePng, becomes the
// PNG that the decode and expand benchmarks read. The inputs are built before the timed loops, and
// a failure inside a loop skips that benchmark with an error. Once the runs are over,
// RasterReporter looks their figures up by benchmark name, so renaming a benchmark function means
// changing its Find call too.
constexpr uint32_t kSide = 256;

// An aerial-looking block: streets with soft edges, roofs, a park, a river.
std::vector<uint8_t> CityPixels() {
  std::vector<uint8_t> px(size_t{kSide} * kSide * 3);
  // The fixed seed makes every call return the same pixels, so the benchmarks work on one image.
  // The xorshift steps below need a nonzero seed, as zero would stay zero.
  uint32_t noise = 0x9E3779B9u;
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const uint32_t gx = x % 64, gy = y % 64;
      // Streets are the first 8 pixels of each 64-pixel block in both directions. They win over
      // the river: rows 192 to 199 lie within its range but stay grey, since 192 % 64 is 0.
      const bool street = gx < 8 || gy < 8;
      uint8_t* p = &px[(size_t{y} * kSide + x) * 3];
      if (street) {
        p[0] = p[1] = p[2] = static_cast<uint8_t>(118 + (noise & 7));
      } else if (y > 180 && y < 212) {
        p[0] = 40, p[1] = static_cast<uint8_t>(80 + x / 8), p[2] = static_cast<uint8_t>(150 + x / 4);
      } else {
        // The sums stay within a byte: at gx = gy = 63 red is 213 and green 173, and blue reaches
        // at most 105.
        p[0] = static_cast<uint8_t>(150 + gx), p[1] = static_cast<uint8_t>(110 + gy),
        p[2] = static_cast<uint8_t>(90 + (noise & 15));
      }
    }
  }
  return px;
}

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The vector has nothing to flush, but the callback must exist: given a null one, libpng may fall
// back to its default, which treats the io pointer as a FILE*.
void PngFlush(png_structp) {}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& px) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers installed, libpng reports a failure by jumping back here, so this must
  // come before the writing calls. The caller then gets an empty vector.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, &PngWrite, &PngFlush);
  png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed without padding, 768 bytes each, so row 2 starts at byte 1536.
  for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, const_cast<png_bytep>(&px[size_t{y} * kSide * 3]));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_PngDecode(benchmark::State& state) {
  const std::vector<uint8_t> png = EncodePng(CityPixels());
  for (auto _ : state) {
    // A fresh decoder each time keeps its setup and teardown within the measured time.
    vitrel::ImageDecoder decoder;
    if (!decoder.CreateFromData(png.data(), static_cast<uint32_t>(png.size()))) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(decoder.pixels.data());
  }
}

void BM_Etc2Encode(benchmark::State& state) {
  const std::vector<uint8_t> px = CityPixels();
  for (auto _ : state) {
    vitrel::PixelFormat format = vitrel::kPixelFormatRGB8;
    uint32_t length = 0;
    // The size passed here is a literal and has to agree with kSide, which sets the length of px.
    uint8_t* out = vitrel::EtcHelper::Encode2ETC2(px.data(), static_cast<uint32_t>(px.size()), format, false,
                                                  vitrel::Vector2i{256, 256}, length);
    if (out == nullptr) {
      state.SkipWithError("Encode2ETC2 failed");
      return;
    }
    benchmark::DoNotOptimize(out[length - 1]);
    // The caller owns the returned buffer; releasing it is part of the timed loop.
    free(out);
  }
}

void BM_ExpandTask(benchmark::State& state) {
  // The stored tile is four zero bytes followed by the PNG.
  std::vector<uint8_t> stored(4, 0);
  const std::vector<uint8_t> png = EncodePng(CityPixels());
  stored.insert(stored.end(), png.begin(), png.end());
  auto grid = vitrel::MakeSmart<maco::TextureGrid>(nullptr);
  for (auto _ : state) {
    // Running the task changes the resource's state, so each iteration builds a new resource,
    // record and task with the clock stopped. Their destruction at the end of the loop body is
    // still timed.
    state.PauseTiming();
    vitrel::SmartPtr<vitrel::GraphicsResource> made = grid->CreateResource();
    auto* resource = dynamic_cast<maco::CZvTextureResource*>(made.Get());
    vitrel::SmartPtr<CZvCommonGridData> record = CZvCommonGridData::Create(maco::kRasterTileDataType);
    record->SetNoData(false);
    record->SetData(stored.data(), static_cast<int32_t>(stored.size()));
    record->OnDataSet();
    resource->SetState(vitrel::kTileExpansionEntrusted);
    auto task = vitrel::SmartPtr<maco::RasterTileExpandTask>::Adopt(
        new maco::RasterTileExpandTask(nullptr, maco::kRasterTileDataType, true));
    task->SetResource(resource, grid.Get());
    task->SetTileData(record.Get());
    state.ResumeTiming();
    task->Run();
    if (resource->GetState() != vitrel::kTileExpanded) {
      state.SkipWithError("expand failed");
      return;
    }
  }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_PngDecode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Etc2Encode)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ExpandTask)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true);

// A tile is to encode in at most this many milliseconds on one core.
constexpr double kEncodeGoalMs = 5.0;

class RasterReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* encode = Find("BM_Etc2Encode");
    const benchsummary::RunFigures* decode = Find("BM_PngDecode");
    const benchsummary::RunFigures* expand = Find("BM_ExpandTask");
    // Without both figures, or with a zero decode time to divide by, no summary is printed. The
    // expand figure is optional and merely drops its own line.
    if (encode == nullptr || decode == nullptr || decode->real_time <= 0.0) return;
    char line[200];
    // The verdict uses the unrounded time: 5.004 prints as 5.00 ms yet counts as MISSED. An encode
    // of 4.2 against a decode of 2.1 gives 2.00x.
    snprintf(line, sizeof(line),
             "raster etc2 encode 256x256 rgb: %.2f ms, ratio %.2fx of png decode (goal <= %.0f ms) %s\n",
             encode->real_time, encode->real_time / decode->real_time, kEncodeGoalMs,
             encode->real_time <= kEncodeGoalMs ? "met" : "MISSED");
    out << line;
    if (expand != nullptr) {
      snprintf(line, sizeof(line), "raster expand task (check, decode, encode, blob): %.2f ms\n", expand->real_time);
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  RasterReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
