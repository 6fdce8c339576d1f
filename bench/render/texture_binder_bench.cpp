// The view texture binder's hot paths: a RequireCommonTexture hit, as the
// map core's layout asks every frame (the per-type key cache, the texture
// manager's look-up with its recency refresh, the load-state test), and
// 512 x 512 PNG and JPEG decodes through the binder against libpng's
// png_image read and libjpeg-turbo's tjDecompress2 alone, in the same run
// on the same bytes. After the table: ns per hit, and the binder's decode
// time as a multiple of the library's.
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
#include "glyph/resource/texture_resource_manager.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

// Both encoders and the JPEG baseline rely on this side length. BM_JpegTurbo sizes its output from
// it instead of reading the JPEG header, so the encoded image and that buffer must keep the same
// dimensions.
constexpr int kSide = 512;
constexpr int32_t kCommonLineRound = 3;  // texture type 5, "lineround.data"

// Builds tightly packed pixels from a gradient plus 0 to 7 of noise. The column counts in each
// channel and the row is multiplied by the channel index, so channel 0 ignores the row. With 4
// channels, byte 2054 is pixel 513, channel 2, at column 1, row 1: 1 + 1 * 2 gives 3 before noise.
// Sums above 255 wrap in the cast.
std::vector<uint8_t> BenchPixels(int channels) {
  std::vector<uint8_t> out(size_t{kSide} * kSide * channels);
  // The fixed seed gives the same bytes on every run. It must not be zero, since the xorshift
  // steps below would then produce only zeros.
  uint32_t x32 = 0x2545F491u;
  for (size_t i = 0; i < out.size(); ++i) {
    x32 ^= x32 << 13;
    x32 ^= x32 >> 17;
    x32 ^= x32 << 5;
    const size_t pixel = i / channels;
    out[i] = static_cast<uint8_t>((pixel % kSide) + (pixel / kSide) * (i % channels) + (x32 & 7));
  }
  return out;
}

// Encoded once, on the first call, and shared afterwards. The decode benchmarks fetch it before
// their loops, so encoding is not timed.
const std::vector<uint8_t>& BenchPng() {
  static const std::vector<uint8_t> png = [] {
    const std::vector<uint8_t> rgba = BenchPixels(4);
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kSide;
    image.height = kSide;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng writes nothing but the byte count it needs into size, which the
    // vector below is then allocated from.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) out.clear();
    // The second write stores the actual length in size, so the vector ends where the PNG does.
    out.resize(size);
    return out;
  }();
  return png;
}

const std::vector<uint8_t>& BenchJpeg() {
  static const std::vector<uint8_t> jpeg = [] {
    const std::vector<uint8_t> rgb = BenchPixels(3);
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<uint8_t> out;
    // With a null buffer and size 0, libjpeg-turbo allocates the output itself. The bytes are
    // therefore copied into the vector before tjFree releases them. If compression fails, the
    // vector stays empty.
    if (tjCompress2(handle, rgb.data(), kSide, 0, kSide, TJPF_RGB, &buffer, &size, TJSAMP_420, 85, 0) == 0) {
      out.assign(buffer, buffer + size);
    }
    tjFree(buffer);
    tjDestroy(handle);
    return out;
  }();
  return jpeg;
}

// Serves one small PNG for every request.
class BenchHost : public OrvoTextureBinderHost {
 public:
  bool RequestResource(veld::TextureResourceRequest*, std::vector<uint8_t>* bytes) override {
    *bytes = BenchPng();
    return true;
  }
  int32_t GetResourceSetHash() override { return 0; }
  std::string GetTrafficTextureName() override { return maco::kDefaultTrafficTextureName; }
  veld::MapModeState GetMapModeState() override { return veld::MapModeState(); }
  bool IsAltTmcPaletteOn() override { return false; }
  bool GetTmcLineStyle(int32_t, veld::TmcLineStyle*) override { return false; }
};

void BM_RequireCommonTextureHit(benchmark::State& state) {
  vitrel::Framework framework;
  if (!framework.Init()) {
    state.SkipWithError("framework");
    return;
  }
  framework.GetStateMachine()->SetupEntries();
  zrc::MapTextureResourceManager textures(nullptr);
  auto binder = vitrel::MakeSmart<OrvoTextureBinder>(&framework, &textures);
  BenchHost host;
  binder->SetHost(&host);
  // Other textures in the manager, as in a running view.
  for (int32_t i = 1; i <= 5; ++i) binder->RequireColorTypeTexture(i);
  // The first request has to end in a loaded texture before timing starts, otherwise the loop
  // would not be measuring hits.
  if (binder->RequireCommonTexture(kCommonLineRound)->GetState() != maco::kTextureStateLoaded) {
    state.SkipWithError("not loaded");
    return;
  }
  for (auto _ : state) {
    // The reference goes out of scope on each pass, so dropping it is part of the time per hit.
    maco::TextureResourceRef texture = binder->RequireCommonTexture(kCommonLineRound);
    benchmark::DoNotOptimize(texture.Get());
  }
  binder->ReleaseRegistration();
  textures.Clear();
}

void BM_PngThroughBinder(benchmark::State& state) {
  const std::vector<uint8_t>& png = BenchPng();
  for (auto _ : state) {
    // A new image for each pass means no pixel storage carries over from the previous decode,
    // which matches the malloc and free inside the library loops.
    vitrel::ImageData image;
    if (!OrvoTextureBinder::DecodeImageBytes(&image, png.data(), png.size(), false)) {
      state.SkipWithError("the binder refused the PNG");
      return;
    }
    benchmark::DoNotOptimize(image.data.data());
  }
}

void BM_PngLibpng(benchmark::State& state) {
  const std::vector<uint8_t>& png = BenchPng();
  for (auto _ : state) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
      state.SkipWithError("png_image_begin_read_from_memory failed");
      return;
    }
    // The format is set after the header read, because that read fills in the file's own format,
    // and before PNG_IMAGE_SIZE, which depends on it. RGBA at 512 x 512 takes 1,048,576 bytes.
    image.format = PNG_FORMAT_RGBA;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(PNG_IMAGE_SIZE(image)));
    const bool ok = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
    benchmark::DoNotOptimize(pixels);
    // Freed before ok is tested, so the failure path does not leak the buffer.
    free(pixels);
    if (!ok) {
      state.SkipWithError("png_image_finish_read failed");
      return;
    }
  }
}

void BM_JpegThroughBinder(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = BenchJpeg();
  for (auto _ : state) {
    vitrel::ImageData image;
    if (!OrvoTextureBinder::DecodeImageBytes(&image, jpeg.data(), jpeg.size(), false)) {
      state.SkipWithError("the binder refused the JPEG");
      return;
    }
    benchmark::DoNotOptimize(image.data.data());
  }
}

void BM_JpegTurbo(benchmark::State& state) {
  const std::vector<uint8_t>& jpeg = BenchJpeg();
  // One decompressor serves all passes, so its creation stays outside the timing.
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t{kSide} * kSide * 3));
    // Pitch 0 means packed rows, here 512 * 3 = 1536 bytes. TJFLAG_FASTDCT picks the faster, less
    // accurate inverse DCT, so the binder is compared with that quicker path.
    const int rc = tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), pixels, kSide, 0, kSide,
                                 TJPF_RGB, TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(pixels);
    free(pixels);
    if (rc != 0) {
      state.SkipWithError("tjDecompress2 failed");
      // Leaves the loop instead of returning, so that tjDestroy below still runs.
      break;
    }
  }
  tjDestroy(handle);
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_RequireCommonTextureHit)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PngThroughBinder)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_PngLibpng)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegThroughBinder)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_JpegTurbo)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);

// Goals (scripts/bench.sh reads them from bench/goals.tsv).
constexpr double kHitGoalNs = 200.0;
// Upper limit for binder time divided by library time: 5.5 ms against 5 ms is 1.10 and met, 6.5 ms
// against 5 ms is 1.30 and MISSED.
constexpr double kDecodeGoal = 1.2;

class TextureBinderReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    const auto hits = RunsOf("BM_RequireCommonTextureHit");
    if (!hits.empty()) {
      // Printed as nanoseconds, the library's default unit. The registration of this benchmark
      // sets no other.
      const double ns = hits.front()->cpu_time;
      snprintf(line, sizeof line, "texture binder common texture hit: %.1f ns (goal <= %.0f ns) %s\n", ns, kHitGoalNs,
               ns <= kHitGoalNs ? "met" : "MISSED");
      out << line;
    }
    struct Pair {
      const char* label;
      const char* ours;
      const char* theirs;
      const char* library;
    };
    // These strings look up finished runs by name, so they must change together with the benchmark
    // functions.
    const Pair pairs[] = {{"png", "BM_PngThroughBinder", "BM_PngLibpng", "libpng's png_image read"},
                          {"jpeg", "BM_JpegThroughBinder", "BM_JpegTurbo", "tjDecompress2"}};
    for (const Pair& p : pairs) {
      const auto ours = RunsOf(p.ours);
      const auto theirs = RunsOf(p.theirs);
      // A pair is left out when either side has no runs, for example under a benchmark filter, or
      // when the library's time could not serve as a divisor.
      if (ours.empty() || theirs.empty() || theirs.front()->cpu_time <= 0) continue;
      const double ratio = ours.front()->cpu_time / theirs.front()->cpu_time;
      snprintf(line, sizeof line, "texture binder decode %s 512x512: %.2fx the time of %s (goal <= %.1fx) %s\n",
               p.label, ratio, p.library, kDecodeGoal, ratio <= kDecodeGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  TextureBinderReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
