// Decoding of 256 x 256 raster tiles: PNG and JPEG through ImageDecoder
// against the libraries' own simplified calls alone (libpng's png_image_*
// read, libjpeg-turbo's tjDecompress2) in the same run, on the same bytes,
// each producing a fresh RGB buffer per decode. After the table, one line
// per format gives ImageDecoder's time as a multiple of the library's.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <turbojpeg.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "qtk/codec/image_decoder.h"

namespace {

constexpr int kTileSide = 256;

// A tile-like RGB image: smooth gradients with a little noise, so that
// neither format compresses it to nothing.
std::vector<uint8_t> ImageBenchPixels() {
  std::vector<uint8_t> rgb(size_t{kTileSide} * kTileSide * 3);
  uint32_t x32 = 0x2545F491u;
  for (int y = 0; y < kTileSide; ++y) {
    for (int x = 0; x < kTileSide; ++x) {
      x32 ^= x32 << 13;
      x32 ^= x32 >> 17;
      x32 ^= x32 << 5;
      uint8_t* p = &rgb[(size_t{static_cast<size_t>(y)} * kTileSide + x) * 3];
      p[0] = static_cast<uint8_t>(x + (x32 & 7));
      p[1] = static_cast<uint8_t>(y + ((x32 >> 3) & 7));
      p[2] = static_cast<uint8_t>((x + y) / 2 + ((x32 >> 6) & 15));
    }
  }
  return rgb;
}

const std::vector<uint8_t>& ImageBenchPng() {
  static const std::vector<uint8_t> png = [] {
    const std::vector<uint8_t> rgb = ImageBenchPixels();
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kTileSide;
    image.height = kTileSide;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb.data(), 0, nullptr)) out.clear();
    out.resize(size);
    return out;
  }();
  return png;
}

const std::vector<uint8_t>& ImageBenchJpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    const std::vector<uint8_t> rgb = ImageBenchPixels();
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    if (tjCompress2(handle, rgb.data(), kTileSide, 0, kTileSide, TJPF_RGB, &buffer, &size, TJSAMP_420, 85, 0) == 0) {
      out.assign(buffer, buffer + size);
    }
    tjFree(buffer);
    tjDestroy(handle);
    return out;
  }();
  return jpeg;
}

void BM_PngImageDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& png = ImageBenchPng();
  for (auto _ : state) {
    vitrel::ImageDecoder decoder;
    if (!decoder.CreateFromData(png.data(), static_cast<uint32_t>(png.size()))) {
      state.SkipWithError("ImageDecoder refused the PNG");
      return;
    }
    benchmark::DoNotOptimize(decoder.pixels.data());
  }
}

void BM_PngSimplified(benchmark::State& state) {
  const std::vector<uint8_t>& png = ImageBenchPng();
  for (auto _ : state) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      state.SkipWithError("png_image_begin_read_from_memory failed");
      return;
    }
    image.format = PNG_FORMAT_RGB;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(PNG_IMAGE_SIZE(image)));
    const bool ok = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
    benchmark::DoNotOptimize(pixels);
    free(pixels);
    if (!ok) {
      state.SkipWithError("png_image_finish_read failed");
      return;
    }
  }
}

void BM_JpegImageDecoder(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = ImageBenchJpeg();
  for (auto _ : state) {
    vitrel::ImageDecoder decoder;
    if (!decoder.CreateFromData(jpeg.data(), static_cast<uint32_t>(jpeg.size()))) {
      state.SkipWithError("ImageDecoder refused the JPEG");
      return;
    }
    benchmark::DoNotOptimize(decoder.pixels.data());
  }
}

// The decompressor handle is made once: the reference pays only for the
// decode and its output buffer. The same (fast integer) inverse DCT as the
// decoder's.
void BM_JpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = ImageBenchJpeg();
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t{kTileSide} * kTileSide * 3));
    const int rc = tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels, kTileSide, 0,
                                 kTileSide, TJPF_RGB, TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
    if (rc != 0) {
      state.SkipWithError("tjDecompress2 failed");
      break;
    }
  }
  tjDestroy(handle);
}

// Repeated, and compared by median, to ride out a loaded machine.
constexpr int kImageBenchRepetitions = 5;
BENCHMARK(BM_PngImageDecoder)->Repetitions(benchsmoke::Repeats(kImageBenchRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PngSimplified)->Repetitions(benchsmoke::Repeats(kImageBenchRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegImageDecoder)->Repetitions(benchsmoke::Repeats(kImageBenchRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegTurbo)->Repetitions(benchsmoke::Repeats(kImageBenchRepetitions))->ReportAggregatesOnly(true);

// ImageDecoder is to take at most this multiple of the library's time
// (scripts/bench.sh reads its goals from bench/goals.tsv).
constexpr double kImageDecodeGoal = 1.1;

class ImageDecodeReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    struct Pair {
      const char* label;
      const char* ours;
      const char* theirs;
      const char* library;
    };
    const Pair pairs[] = {{"png", "BM_PngImageDecoder", "BM_PngSimplified", "libpng's png_image read"},
                          {"jpeg", "BM_JpegImageDecoder", "BM_JpegTurbo", "tjDecompress2"}};
    for (const Pair& p : pairs) {
      const auto ours = RunsOf(p.ours);
      const auto theirs = RunsOf(p.theirs);
      if (ours.empty() || theirs.empty() || theirs.front()->cpu_time <= 0) continue;
      const double ratio = ours.front()->cpu_time / theirs.front()->cpu_time;
      char line[200];
      snprintf(line, sizeof line, "image decode %s 256x256: ImageDecoder at %.2fx the time of %s (goal <= %.1fx) %s\n",
               p.label, ratio, p.library, kImageDecodeGoal, ratio <= kImageDecodeGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  ImageDecodeReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
