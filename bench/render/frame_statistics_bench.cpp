// Frame statistics and screenshots: one measurement computed over 3,600
// frame records, the per-frame hooks of a device while idle and while
// recording, and a screenshot read-back at 1080 x 1920 into a host buffer
// compared with a bare glReadPixels of the same rectangle.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <iomanip>
#include <memory>
#include <ostream>
#include <vector>

#include "bench/summary_reporter.h"
#include "devkit/egl/egl_headless.h"
#include "map_modules/framework/device/pacing/frame_statistics.h"
#include "map_modules/framework/device/screen_shot_manager.h"
#include "render/gles/gles_render_system.h"

namespace {

// The simulated clock's step per frame. BenchFrame spends 1000 of it before OnRenderBegin and the
// remaining 15667 after it.
constexpr uint64_t kBenchPeriod = 16667;
constexpr int kBenchRecords = 3600;
constexpr int32_t kBenchShotWidth = 1080;
constexpr int32_t kBenchShotHeight = 1920;

// Stands in for real time, so the recorded intervals are identical from run to run. The statistics
// read it through a lambda that captures it by reference, so it is declared before them and
// outlives them.
struct BenchClockState {
  uint64_t now = 1000000000;
};

// Sets the clock from the saved start t, not from its current value. From 1000000000 the logic
// hook and the request see that value, the render hook sees 1000001000, and the frame leaves
// 1000016667 as the start of the next one.
void BenchFrame(veld::FrameStatistics* s, BenchClockState* clock) {
  const uint64_t t = clock->now;
  s->OnLogicFrameBegin();
  s->OnRenderRequest(60, 60, false);
  clock->now = t + 1000;
  s->OnRenderBegin();
  clock->now = t + kBenchPeriod;
}

void BM_MeasurementOver3600Records(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    BenchClockState clock;
    auto stats = std::make_shared<veld::FrameStatistics>([&clock]() { return clock.now; }, []() { return 60; });
    std::unique_ptr<veld::FrameMeasurement> m = stats->CreateMeasurement();
    m->Start();
    // Recording the frames is set-up and stays out of the timing; the clock advances 3600 x 16667
    // = 60001200 units here.
    for (int i = 0; i < kBenchRecords; ++i) BenchFrame(stats.get(), &clock);
    state.ResumeTiming();
    m->End();
    // Keeps the compiler from dropping the read of a result that nothing else uses.
    benchmark::DoNotOptimize(m->result().frameRate);
    state.PauseTiming();
    m->Destroy();
    // The timer has to be running again before the next iteration's PauseTiming and when the loop
    // ends.
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeasurementOver3600Records)->Unit(benchmark::kMicrosecond);

// The three hooks of one frame; a frame is three calls.
void BM_HooksIdle(benchmark::State& state) {
  // No measurement is created here, so the loop shows what the hooks cost with nobody recording.
  BenchClockState clock;
  veld::FrameStatistics stats([&clock]() { return clock.now; }, []() { return 60; });
  for (auto _ : state) BenchFrame(&stats, &clock);
  // The flag multiplies 3 by the iterations and divides by the time: frames of 1 us each would
  // show 3 million calls per second.
  state.counters["calls"] = benchmark::Counter(3.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HooksIdle);

void BM_HooksRecording(benchmark::State& state) {
  BenchClockState clock;
  auto stats = std::make_shared<veld::FrameStatistics>([&clock]() { return clock.now; }, []() { return 60; });
  std::unique_ptr<veld::FrameMeasurement> m = stats->CreateMeasurement();
  m->Start();
  for (auto _ : state) BenchFrame(stats.get(), &clock);
  state.counters["calls"] = benchmark::Counter(3.0, benchmark::Counter::kIsIterationInvariantRate);
  m->Destroy();
}
BENCHMARK(BM_HooksRecording);

// A host buffer of the screenshot size.
class BenchElement : public veld::IScreenShotCacheElement {
 public:
  // 1080 x 1920 x 4 = 8294400 bytes, allocated once so that no iteration pays for it.
  BenchElement() : bytes(static_cast<size_t>(kBenchShotWidth) * kBenchShotHeight * 4) {}
  bool lock(void** data, int32_t*, int32_t*, int32_t& stride) override {
    *data = bytes.data();
    // Bytes per row, 1080 x 4 = 4320: the rows follow each other without padding.
    stride = kBenchShotWidth * 4;
    return false;
  }
  void unlock() override {}
  // Frees nothing, because the element lives on the benchmark's stack and the vector owns the
  // pixels.
  void release() override {}
  int32_t width() override { return kBenchShotWidth; }
  int32_t height() override { return kBenchShotHeight; }
  int32_t format() override { return veld::kEGLColorBits8888; }
  std::vector<uint8_t> bytes;
};

struct BenchGl {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  bool ok = false;
  BenchGl() {
    devkit::HeadlessEglOptions options;
    options.width = kBenchShotWidth;
    options.height = kBenchShotHeight;
    // On this return ok stays false and rs stays null, so callers must test ok before they use rs.
    if (!egl.Init(options) || egl.es_major_version() < 3) return;
    rs = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(vitrel::kRenderSystemGLES3));
    rs->SetContextVersion(vitrel::kRenderSystemGLES3, egl.es_minor_version());
    ok = rs->Initialize(nullptr, 0);
    // Gives the surface defined pixels to read back.
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Built on the first call and shared by both read-back benchmarks, so a run filtered to the hooks
// never opens a context.
BenchGl& Gl() {
  static BenchGl gl;
  return gl;
}

void BM_ShotReadBack(benchmark::State& state) {
  if (!Gl().ok) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  veld::CGBLScreenShotManager manager;
  BenchElement element;
  manager.changeScreenCaptureSize(kBenchShotWidth, kBenchShotHeight);
  manager.buffers().addScreenShotCacheElement(&element);
  manager.setShotMode(veld::kScreenShotBack);
  int32_t params[veld::kScreenShotParams] = {0, 0, 0, 0};
  for (auto _ : state) {
    // Both outputs start afresh in each iteration, so nothing carries over from the previous
    // capture.
    int32_t stride = 0;
    veld::IScreenShotCacheElement* found = nullptr;
    benchmark::DoNotOptimize(
        manager.doScreenCapture(Gl().rs.Get(), 0, 0, kBenchShotWidth, kBenchShotHeight, stride, params, &found, false));
  }
}
BENCHMARK(BM_ShotReadBack)->Unit(benchmark::kMillisecond);

void BM_BareReadPixels(benchmark::State& state) {
  if (!Gl().ok) {
    state.SkipWithError("no OpenGL ES 3 context");
    return;
  }
  // The same byte count as BenchElement, so the two read-backs move equal amounts of data.
  std::vector<uint8_t> pixels(static_cast<size_t>(kBenchShotWidth) * kBenchShotHeight * 4);
  for (auto _ : state) {
    // With a client memory pointer the call returns only once the pixels have arrived, so the time
    // covers the whole transfer.
    glReadPixels(0, 0, kBenchShotWidth, kBenchShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BareReadPixels)->Unit(benchmark::kMillisecond);

class FrameStatisticsSummary : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    out << std::fixed << std::setprecision(3);
    if (const benchsummary::RunFigures* run = Find("BM_MeasurementOver3600Records")) {
      // This benchmark reports in microseconds, hence the division: 2500 prints as 2.500 ms.
      out << "frame statistics: one measurement over 3600 records: " << run->cpu_time / 1000.0 << " ms\n";
    }
    if (const benchsummary::RunFigures* run = Find("BM_HooksIdle")) {
      // The time is for one frame in nanoseconds, the default unit, and a frame is three hooks: 90
      // prints as 30.000.
      out << "frame statistics hooks idle: " << run->cpu_time / 3.0 << " ns per hook\n";
    }
    if (const benchsummary::RunFigures* run = Find("BM_HooksRecording")) {
      out << "frame statistics hooks recording: " << run->cpu_time / 3.0 << " ns per hook\n";
    }
    const benchsummary::RunFigures* shot = Find("BM_ShotReadBack");
    const benchsummary::RunFigures* bare = Find("BM_BareReadPixels");
    // The ratio needs both runs, and a filter may leave one out; the last test prevents a division
    // by zero. Both are in milliseconds, so 6 against 4 prints as 1.500x.
    if (shot != nullptr && bare != nullptr && bare->real_time > 0) {
      out << "screen shot read-back 1080x1920: " << shot->real_time / bare->real_time
          << "x a bare glReadPixels (with the copy into the host buffer)\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  FrameStatisticsSummary reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
