// Overlay icons: creating and uploading 500 PNG icons of 64 x 64 through
// the overlay texture (decode, padding copy, hand-over to the resource
// queue) against libpng's simplified read of the same bytes alone; and
// DrawIcon of 3,000 icons in one layout (renderers built and queued, no
// drawing), with the heap allocations a steady frame makes; the layout
// context is kept across frames as its layout tree keeps it. After the table, one
// line per figure.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "overlay/core/render/icon_quad.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "overlay/core/render/overlay_render_setup.h"
#include "qtk/codec/pixel_format.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace {

// Encodes a fixed set of PNG icons once, times two ways of decoding them, then times icon layout
// on a GLES render system. Both decoding runs take their bytes from the same static list, so the
// ratio of their CPU times compares like with like. The layout run reuses one warmed-up context
// and counts heap allocations around the draw calls alone. Results reach the reporter by name: the
// strings given to RunsOf and counter must match the benchmark functions and the counter key.
constexpr int kIconSide = 64;
constexpr int kIconCount = 500;
constexpr int kDrawnIcons = 3000;

// 500 distinct 64 x 64 RGBA icons as PNG: a disc with a soft edge and a
// per-icon tint and noise.
const std::vector<std::vector<uint8_t>>& IconPngs() {
  // The initializer runs on the first call only, and both decoding benchmarks call this ahead of
  // their timed loops, so encoding is not part of either figure.
  static const std::vector<std::vector<uint8_t>> pngs = [] {
    std::vector<std::vector<uint8_t>> out;
    uint32_t x32 = 0x9E3779B9u;
    for (int i = 0; i < kIconCount; ++i) {
      std::vector<uint8_t> rgba(size_t{kIconSide} * kIconSide * 4);
      for (int y = 0; y < kIconSide; ++y) {
        for (int x = 0; x < kIconSide; ++x) {
          // Xorshift step. The state carries over from pixel to pixel and icon to icon, and the
          // fixed nonzero seed gives the same images in each run; a zero state would stay zero.
          x32 ^= x32 << 13;
          x32 ^= x32 >> 17;
          x32 ^= x32 << 5;
          const int dx = x - 32, dy = y - 32;
          const int d2 = dx * dx + dy * dy;
          uint8_t* p = &rgba[(size_t{static_cast<size_t>(y)} * kIconSide + x) * 4];
          // The cast keeps the low eight bits: icon 40 gives 280 plus noise of 0 to 3, stored as
          // 24 to 27.
          p[0] = static_cast<uint8_t>(i * 7 + (x32 & 3));
          p[1] = static_cast<uint8_t>(x * 4);
          p[2] = static_cast<uint8_t>(y * 4);
          // Squared distances avoid a root: inside radius 30 the pixel is opaque, from there to
          // radius 32 alpha falls from 248 (d2 = 900) to 2 (d2 = 1023), and beyond that it is 0.
          p[3] = d2 < 900 ? 255 : (d2 < 1024 ? static_cast<uint8_t>((1024 - d2) * 2) : 0);
        }
      }
      png_image image;
      memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      image.width = kIconSide;
      image.height = kIconSide;
      image.format = PNG_FORMAT_RGBA;
      png_alloc_size_t size = 0;
      // With a null buffer libpng only reports the size needed. A row stride of 0 stands for
      // tightly packed rows, which is how rgba is laid out.
      png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
      std::vector<uint8_t> png(size);
      if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) png.clear();
      png.resize(size);
      out.push_back(std::move(png));
    }
    return out;
  }();
  return pngs;
}

void BM_OverlayIconsCreateAndUpload(benchmark::State& state) {
  const auto& pngs = IconPngs();
  for (auto _ : state) {
    // The queue lives for one iteration, so building and destroying it is timed too. Nothing here
    // flushes or processes it: the work measured ends at the hand-over.
    vitrel::ResourceQueue queue(nullptr, false);
    for (const std::vector<uint8_t>& png : pngs) {
      auto texture = vitrel::MakeSmart<veld::CMapOverlayTexture>(nullptr);
      texture->setResID(1, true);
      veld::OverlayTextureParam param;
      param.resID = 1;
      param.iconType = veld::kOverlayIconPNG;
      param.dataBuffer = png.data();
      param.dataSize = static_cast<int32_t>(png.size());
      if (!texture->setTextureParam(param, false) || !texture->uploadTexture(&queue)) {
        state.SkipWithError("an icon did not decode or upload");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kIconCount);
}

void BM_OverlayIconsLibpng(benchmark::State& state) {
  const auto& pngs = IconPngs();
  for (auto _ : state) {
    for (const std::vector<uint8_t>& png : pngs) {
      png_image image;
      memset(&image, 0, sizeof image);
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        state.SkipWithError("png_image_begin_read_from_memory failed");
        return;
      }
      // Has to be set between the two read calls: it selects the output conversion and enters
      // PNG_IMAGE_SIZE, here 64 x 64 x 4 = 16384 bytes.
      image.format = PNG_FORMAT_RGBA;
      uint8_t* pixels = static_cast<uint8_t*>(malloc(PNG_IMAGE_SIZE(image)));
      // The result is kept so that the buffer is freed before a failure returns.
      // png_image_finish_read releases libpng's own state whether or not it succeeds.
      const bool ok = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
      benchmark::DoNotOptimize(pixels);
      free(pixels);
      if (!ok) {
        state.SkipWithError("png_image_finish_read failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kIconCount);
}

// One world unit a pixel, seen straight down.
class BenchPosture : public veld::IIconPosture {
 public:
  float getMapAngle() const override { return 15.0f; }
  float getCameraPitch() const override { return 40.0f; }
  void getCameraPosition(double& x, double& y, double& z) const override { x = y = z = 0.0; }
  // Passes x and y through, ignores height and accepts every point, so no icon is turned away by
  // the projection.
  bool worldToScreen(double x, double y, double, float& sx, float& sy) const override {
    sx = static_cast<float>(x);
    sy = static_cast<float>(y);
    return true;
  }
  float pixelsToWorld(float pixels) const override { return pixels; }
  float pixelsToWorldAt(float pixels, float) const override { return pixels; }
  void getViewProjectionMatrix(float out[16]) const override {
    veld::MakeOrthoMatrix(out, 0, 1024, 1024, 0, -100, 100);
  }
  void getScreenSize(float& w, float& h) const override { w = h = 1024; }
};

void BM_DrawIcon3000(benchmark::State& state) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  if (!vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  vitrel::Framework framework;
  framework.SetRenderSystem(rs.Get());
  vitrel::Texture* texture = rs->CreateTexture();
  const uint8_t texels[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  texture->Create(vitrel::TextureDesc(2, 2, vitrel::kFormatCodeRGBA8), texels);
  BenchPosture posture;
  std::vector<veld::IconDrawParam> icons(kDrawnIcons);
  for (int i = 0; i < kDrawnIcons; ++i) {
    veld::IconDrawParam& p = icons[static_cast<size_t>(i)];
    p.kind = 0;
    // A grid of 60 columns and 50 rows: the last icon, 2999, lies at (1003, 931), within the 1024
    // x 1024 screen.
    p.position[0] = (i % 60) * 17.0;
    p.position[1] = (i / 60) * 19.0;
    p.size[0] = p.size[1] = 24.0f;
    // The two cycles give 30 distinct pairs, each repeated 100 times over the 3,000 icons, so one
    // frame mixes billboard and anchor cases.
    p.billboardType = i % 6;
    p.anchorType = i % 10;
    p.anchorRatio[0] = p.anchorRatio[1] = 0.3f;
    p.tiltAngle = -30.0f;
    p.rotateAngle = 20.0f;
    p.altTexture = texture;
  }
  vitrel::RefQueue<vitrel::Renderer> queue;
  uint64_t allocations = 0;
  {
    // The layout context lives with its layout tree across frames, and with
    // it the renderer table.
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &queue);
    // One frame before the timed ones fills the renderer table; the timed
    // frames are the steady ones.
    for (veld::IconDrawParam& p : icons) veld::DrawIcon(&posture, &layout, &p);
    queue.Clear();
    for (auto _ : state) {
      layout.BeginFrame();
      // Read after BeginFrame and again before the queue is cleared, so the counter covers the
      // DrawIcon calls only; BeginFrame still counts towards the time.
      const uint64_t before = benchalloc::AllocationCount();
      for (veld::IconDrawParam& p : icons) {
        if (!veld::DrawIcon(&posture, &layout, &p)) {
          state.SkipWithError("an icon was not drawn");
          break;
        }
      }
      allocations += benchalloc::AllocationCount() - before;
      // Dropping the queued renderers is kept out of the time, yet must happen each frame or the
      // queue would keep growing.
      state.PauseTiming();
      queue.Clear();
      state.ResumeTiming();
    }
    queue.Clear();
  }
  state.counters["allocs_per_frame"] =
      state.iterations() > 0 ? static_cast<double>(allocations) / static_cast<double>(state.iterations()) : 0.0;
  // Teardown runs from user to owner: the layout context is already gone with its block, then the
  // texture, the framework's link and the render system go while the EGL object still exists.
  texture->Release();
  framework.SetRenderSystem(nullptr);
  rs->Destroy();
}

constexpr int kOverlayBenchRepetitions = 5;
BENCHMARK(BM_OverlayIconsCreateAndUpload)
    ->Repetitions(benchsmoke::Repeats(kOverlayBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OverlayIconsLibpng)
    ->Repetitions(benchsmoke::Repeats(kOverlayBenchRepetitions))
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawIcon3000)
    ->Repetitions(benchsmoke::Repeats(kOverlayBenchRepetitions))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

constexpr double kCreateUploadGoal = 1.3;
constexpr double kDrawIconGoalMs = 1.5;

class OverlayTextureReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[240];
    const auto ours = RunsOf("BM_OverlayIconsCreateAndUpload");
    const auto theirs = RunsOf("BM_OverlayIconsLibpng");
    // A ratio needs both runs and a nonzero reference. Both benchmarks keep the library's default
    // time unit, so it cancels out: 12 over 10 prints 1.20x and counts as met.
    if (!ours.empty() && !theirs.empty() && theirs.front()->cpu_time > 0) {
      const double ratio = ours.front()->cpu_time / theirs.front()->cpu_time;
      snprintf(
          line, sizeof line,
          "overlay icons create+upload 500 png 64x64: at %.2fx the time of libpng's png_image read (goal <= %.1fx) "
          "%s\n",
          ratio, kCreateUploadGoal, ratio <= kCreateUploadGoal ? "met" : "MISSED");
      out << line;
    }
    const auto draw = RunsOf("BM_DrawIcon3000");
    if (!draw.empty()) {
      // The run's times are in its unit (milliseconds).
      const double ms = draw.front()->cpu_time;
      const double* allocs = draw.front()->counter("allocs_per_frame");
      snprintf(line, sizeof line, "DrawIcon 3000 icons: %.3f ms a frame, %.0f allocations (goal <= %.1f ms) %s\n", ms,
               allocs != nullptr ? *allocs : -1.0, kDrawIconGoalMs, ms <= kDrawIconGoalMs ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  OverlayTextureReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
