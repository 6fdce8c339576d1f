// The screen-shot read-back of a 1080x1920 map surface on Mesa, against a
// plain glReadPixels of the same rectangle on the same headless context:
//   BM_PlainReadPixels       glReadPixels into a buffer kept between reads
//   BM_ScreenShotReadBack/0  what a screen shot does per call: a new output
//                            buffer (AllocatePixelBuffer; the receiver frees
//                            it), the engine's pixel reader (straight read),
//                            free
//   BM_ScreenShotReadBack/1  the same through the reader's kept pack buffer
//   BM_NativeGetScreenShot   the whole Java call: GLMapEngine's
//                            nativeGetScreenShot over a map whose engine
//                            reads this surface, the pixels copied into a
//                            new Java int array (in a Java VM)
// After the runs the program prints the ratio of each screen-shot read-back
// to the plain read next to the goal. Before them it times one read of each
// kind into memory the process never touched, which shows what the first
// touch of a fresh 8 MB output buffer costs on this machine.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/summary_reporter.h"
#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/orvo_engine_handle.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "render/gles/gl_pixel_reader.h"

namespace {

constexpr int kShotWidth = 1080;
constexpr int kShotHeight = 1920;
constexpr size_t kShotBytes = static_cast<size_t>(kShotWidth) * kShotHeight * 4;
constexpr double kShotGoalRatio = 1.5;
constexpr char kPlainName[] = "BM_PlainReadPixels";

// The one context every benchmark reads from, with a static picture.
devkit::HeadlessEgl* ShotContext() {
  static devkit::HeadlessEgl* egl = [] {
    auto* e = new devkit::HeadlessEgl();
    devkit::HeadlessEglOptions options;
    options.width = kShotWidth;
    options.height = kShotHeight;
    if (!e->Init(options)) return static_cast<devkit::HeadlessEgl*>(nullptr);
    glClearColor(0.96f, 0.93f, 0.91f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < 16; ++i) {
      glScissor(i * 60, i * 110, 300, 200);
      glClearColor(0.05f * i, 0.5f, 1.0f - 0.05f * i, 0.5f + 0.03f * i);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    return e;
  }();
  return egl;
}

void BM_PlainReadPixels(benchmark::State& state) {
  if (ShotContext() == nullptr) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  std::vector<uint8_t> out(kShotBytes);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (auto _ : state) {
    glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kShotBytes));
}

vitrel::GlPixelReadMode ShotBenchMode(int64_t arg) {
  return arg == 0 ? vitrel::GlPixelReadMode::kDirect : vitrel::GlPixelReadMode::kPackBuffer;
}

void BM_ScreenShotReadBack(benchmark::State& state) {
  if (ShotContext() == nullptr) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  vitrel::GlPixelReader reader(ShotBenchMode(state.range(0)));
  bool ok = true;
  for (auto _ : state) {
    uint8_t* out = vitrel::AllocatePixelBuffer(kShotBytes);
    ok = ok && out != nullptr && reader.Read(out, 0, 0, kShotWidth, kShotHeight);
    benchmark::DoNotOptimize(out);
    free(out);
  }
  if (!ok) state.SkipWithError("read failed");
  state.counters["pack_buffer"] = reader.last_path() == vitrel::GlPixelReadPath::kPackBuffer ? 1 : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kShotBytes));
  reader.Release();
}

// A map whose engine (no view) reads the current surface for its shots.
int64_t ShotMap() {
  static int64_t map = orvo_jni::addNativeEngine(
      CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::make_unique<VeldOrvoEngine>(false), 0)), nullptr);
  return map;
}

void BM_NativeGetScreenShot(benchmark::State& state) {
  JNIEnv* env = devkit::TestJvmEnv();
  if (ShotContext() == nullptr || env == nullptr) {
    state.SkipWithError(env == nullptr ? "no Java VM" : "no OpenGL ES context");
    return;
  }
  const int64_t map = ShotMap();
  bool ok = true;
  for (auto _ : state) {
    jintArray shot = Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetScreenShot(env, nullptr, 1, map, 0, 0,
                                                                                    kShotWidth, kShotHeight);
    ok = ok && shot != nullptr && env->GetArrayLength(shot) == kShotWidth * kShotHeight;
    if (shot != nullptr) env->DeleteLocalRef(shot);
  }
  if (!ok) state.SkipWithError("no shot");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kShotBytes));
}

BENCHMARK(BM_PlainReadPixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScreenShotReadBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NativeGetScreenShot)->Unit(benchmark::kMillisecond)->UseRealTime();

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// One read of each kind into a fresh buffer, before anything warmed memory.
void PrintFirstReads() {
  if (ShotContext() == nullptr) return;
  auto* plain = static_cast<uint8_t*>(malloc(kShotBytes));
  uint8_t* shot = vitrel::AllocatePixelBuffer(kShotBytes);
  if (plain == nullptr || shot == nullptr) {
    free(plain);
    free(shot);
    return;
  }
  auto start = std::chrono::steady_clock::now();
  glReadPixels(0, 0, kShotWidth, kShotHeight, GL_RGBA, GL_UNSIGNED_BYTE, plain);
  const double plainMillis = MillisSince(start);
  vitrel::GlPixelReader reader;
  start = std::chrono::steady_clock::now();
  const bool ok = reader.Read(shot, 0, 0, kShotWidth, kShotHeight);
  const double shotMillis = MillisSince(start);
  vitrel::GlPixelReader packReader(vitrel::GlPixelReadMode::kPackBuffer);
  start = std::chrono::steady_clock::now();
  const bool packOk = packReader.Read(plain, 0, 0, kShotWidth, kShotHeight);
  const double packMillis = MillisSince(start);
  packReader.Release();
  printf(
      "first reads into untouched memory: plain glReadPixels %.2f ms, screen-shot read-back %.2f ms%s; "
      "then through a new pack buffer %.2f ms%s\n",
      plainMillis, shotMillis, ok ? "" : " (failed)", packMillis, packOk ? "" : " (failed)");
  free(plain);
  free(shot);
}

// Keeps the time per iteration of each run next to the console output.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0 && !run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Time per iteration of the run named `name` (with or without the
  // real-time suffix); 0 when it did not run.
  double TimeOf(const std::string& name) const {
    for (const std::string& key : {name, name + "/real_time"}) {
      const auto it = times.find(key);
      if (it != times.end()) return it->second;
    }
    return 0;
  }

 private:
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  RatioReporter reporter;
  if (benchsummary::RunBenchmarks(argc, argv, reporter, [] {
        JavaVM* vm = devkit::StartTestJvm(false);
        if (vm == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion) {
          fprintf(stderr, "screen_shot_bench: no Java VM with the Java host; the native shot is skipped\n");
        }
        PrintFirstReads();
      }) != 0) {
    return 1;
  }
  const double plain = reporter.TimeOf(kPlainName);
  const struct {
    const char* run;
    const char* what;
  } shots[] = {{"BM_ScreenShotReadBack/0", "screen-shot read-back"},
               {"BM_ScreenShotReadBack/1", "read-back through the pack buffer"},
               {"BM_NativeGetScreenShot", "nativeGetScreenShot into a Java int array"}};
  for (const auto& shot : shots) {
    const double time = reporter.TimeOf(shot.run);
    if (plain <= 0 || time <= 0) continue;
    const double ratio = time / plain;
    printf("%s / plain glReadPixels (%dx%d): %.2fx (goal <= %.1fx): %s\n", shot.what, kShotWidth, kShotHeight, ratio,
           kShotGoalRatio, ratio <= kShotGoalRatio ? "met" : "NOT met");
  }
  return 0;
}
