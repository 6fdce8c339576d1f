// Read-back of a 1080x1920 RGBA surface every frame on Mesa: the render
// thread's time per frame when the frame reads its picture back with
// OGLRenderSystem::ReadPixelsAsync (a fenced pack buffer, delivered in a
// later frame step) against a synchronous glReadPixels, in the same run:
//   BM_FrameWithoutRead       the frame alone: a picture of scissored clears
//                             over the whole surface, then the frame step
//   BM_FrameWithSyncRead      the frame, then glReadPixels of the surface into
//                             a buffer kept between frames
//   BM_FrameWithAsyncRead     the frame, then ReadPixelsAsync of the surface;
//                             the frame step (BeginFrame) delivers earlier
//                             reads whose fences passed and copies them out
// The frames-behind counter is how many reads were still pending, on
// average, when a frame ended; step_ms and request_ms split the frame's
// read-back time into the frame step (delivery and copy-out) and the
// request (the read into the pack buffer and its fence). After the table the program prints the ratio
// of the asynchronous to the synchronous frame.
#include <GLES3/gl32.h>
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "render/base/ref_counted.h"
#include "render/gles/gles_render_system.h"

namespace {

constexpr int kRbWidth = 1080;
constexpr int kRbHeight = 1920;
constexpr size_t kRbBytes = static_cast<size_t>(kRbWidth) * kRbHeight * 4;
constexpr char kSyncName[] = "BM_FrameWithSyncRead";
constexpr char kAsyncName[] = "BM_FrameWithAsyncRead";

struct ReadBackBench {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
};

// The one context and render system every benchmark draws with.
ReadBackBench* Bench() {
  static ReadBackBench* bench = [] {
    auto* b = new ReadBackBench();
    devkit::HeadlessEglOptions options;
    options.width = kRbWidth;
    options.height = kRbHeight;
    if (!b->egl.Init(options) || b->egl.es_major_version() < 3) return static_cast<ReadBackBench*>(nullptr);
    b->rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    b->rs->SetContextVersion(vitrel::kRenderSystemGLES3, b->egl.es_minor_version());
    if (!b->rs->Initialize(nullptr, 0)) return static_cast<ReadBackBench*>(nullptr);
    return b;
  }();
  return bench;
}

// The frame's picture: a background and sixteen blocks whose colours move
// with the frame number, so that every read has new pixels.
void DrawFrame(uint64_t frame) {
  const float t = static_cast<float>(frame % 64) / 64.0f;
  glClearColor(0.96f, 0.93f - 0.2f * t, 0.91f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < 16; ++i) {
    glScissor((i * 60 + static_cast<int>(frame % 7) * 10) % (kRbWidth - 300), i * 110, 300, 200);
    glClearColor(0.05f * i, 0.5f * t, 1.0f - 0.05f * i, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
}

void BM_FrameWithoutRead(benchmark::State& state) {
  ReadBackBench* b = Bench();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  uint64_t frame = 0;
  for (auto _ : state) {
    b->rs->BeginFrame();
    DrawFrame(frame++);
    b->rs->EndFrame();
  }
  glFinish();
}

void BM_FrameWithSyncRead(benchmark::State& state) {
  ReadBackBench* b = Bench();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  std::vector<uint8_t> out(kRbBytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  uint64_t frame = 0;
  uint64_t checksum = 0;
  for (auto _ : state) {
    b->rs->BeginFrame();
    DrawFrame(frame++);
    glReadPixels(0, 0, kRbWidth, kRbHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    for (size_t i = 0; i < kRbBytes; i += 4096) checksum += out[i];
    b->rs->EndFrame();
  }
  benchmark::DoNotOptimize(checksum);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRbBytes));
}

void BM_FrameWithAsyncRead(benchmark::State& state) {
  ReadBackBench* b = Bench();
  if (b == nullptr) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  // The receiver reads the delivered picture where it is, as the
  // synchronous frame's receiver reads its buffer (a copy of its own would
  // add a third 8 MB copy that the synchronous frame does not make).
  int64_t delivered = 0;
  uint64_t checksum = 0;
  const vitrel::ReadBackCallback receive = [&delivered, &checksum](vitrel::OGLReadBackProcessUnit& unit, void*) {
    const uint8_t* pixels = unit.GetCpuCopy();
    if (pixels != nullptr && unit.GetCpuCopySize() >= kRbBytes) {
      for (size_t i = 0; i < kRbBytes; i += 4096) checksum += pixels[i];
    }
    ++delivered;
  };
  const vitrel::ReadBackRect rect{0, 0, kRbWidth, kRbHeight};
  uint64_t frame = 0;
  int64_t requested = 0;
  int64_t behind = 0;
  bool ok = true;
  double step_ms = 0;
  double request_ms = 0;
  for (auto _ : state) {
    const auto frame_start = std::chrono::steady_clock::now();
    b->rs->BeginFrame();
    const auto stepped = std::chrono::steady_clock::now();
    DrawFrame(frame++);
    const auto drawn = std::chrono::steady_clock::now();
    ok = b->rs->ReadPixelsAsync(rect, vitrel::kPixelFormatRGBA8, receive, nullptr) && ok;
    request_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawn).count();
    step_ms += std::chrono::duration<double, std::milli>(stepped - frame_start).count();
    ++requested;
    b->rs->EndFrame();
    behind += static_cast<int64_t>(b->rs->ReadBacks().PendingCount());
  }
  // Deliver what is still pending before the next run (after the timed
  // loop).
  glFinish();
  b->rs->BeginFrame();
  b->rs->EndFrame();
  benchmark::DoNotOptimize(checksum);
  if (!ok || delivered != requested) state.SkipWithError("a read was refused or not delivered");
  const double frames = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1.0;
  // Milliseconds per frame of the frame step (delivery and copy-out) and of
  // the request (the read into the pack buffer and the fence).
  state.counters["step_ms"] = step_ms / frames;
  state.counters["request_ms"] = request_ms / frames;
  state.counters["frames_behind"] =
      state.iterations() > 0 ? static_cast<double>(behind) / static_cast<double>(state.iterations()) : 0.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kRbBytes));
}

BENCHMARK(BM_FrameWithoutRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithSyncRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameWithAsyncRead)->Unit(benchmark::kMillisecond)->UseRealTime();

class ReadBackReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* sync = Find(kSyncName);
    const benchsummary::RunFigures* async = Find(kAsyncName);
    if (sync == nullptr || async == nullptr || sync->real_time <= 0) return;
    char line[256];
    snprintf(line, sizeof line,
             "read-back per frame (%dx%d RGBA): ReadPixelsAsync %.2f ms, glReadPixels %.2f ms; "
             "ReadPixelsAsync / glReadPixels: %.2fx\n",
             kRbWidth, kRbHeight, async->real_time, sync->real_time, async->real_time / sync->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ReadBackReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
