// The bridge's own costs in a Java VM: getJniEnv on an attached thread (a
// per-call fetch of the thread's environment) against the VM's GetEnv, and
// one CJK glyph raster at 24 px through the glyph bridge from a native pool
// thread against the java.awt host drawing the same request alone (called
// directly, one JNI call, no request building or answer reading). After the
// table: the getJniEnv time and the glyph ratio beside their goals.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "glyph/engine/glyph_font.h"
#include "glyph/engine/glyph_records.h"
#include "jni/engine/library_load.h"
#include "jni/glyph/glyph_bridge.h"

namespace {

constexpr double kGetEnvGoalNs = 50.0;
constexpr double kGlyphRatioGoal = 2.0;
constexpr int kWarmUpGlyphs = 20000;

void BM_GetJniEnv(benchmark::State& state) {
  if (orvo_jni::getJniEnv() == nullptr) {
    state.SkipWithError("no VM");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(orvo_jni::getJniEnv());
}

void BM_VmGetEnv(benchmark::State& state) {
  JavaVM* vm = orvo_jni::getJavaVm();
  if (vm == nullptr) {
    state.SkipWithError("no VM");
    return;
  }
  for (auto _ : state) {
    JNIEnv* env = nullptr;
    benchmark::DoNotOptimize(vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4));
    benchmark::DoNotOptimize(env);
  }
}

const std::u16string kGlyph = u"\u4E2D";

glyph::GlyphDataRequest GlyphRequest(const glyph::Font& font) {
  glyph::GlyphDataRequest request;
  request.units = reinterpret_cast<const uint16_t*>(kGlyph.data());
  request.count = static_cast<uint32_t>(kGlyph.size());
  request.font = font;
  return request;
}

// Runs the benchmark's loop on a native thread of its own (attached by the
// bridge on first use), as the glyph engine's pool threads call the loader.
template <class Body>
void OnPoolThread(benchmark::State& state, Body body) {
  std::thread pool([&] { body(state); });
  pool.join();
}

void BM_BridgeGlyphRaster(benchmark::State& state) {
  OnPoolThread(state, [](benchmark::State& s) {
    orvo_jni::JavaFontLoader loader;
    const glyph::Font font(nullptr, 24.0f);
    const glyph::GlyphDataRequest request = GlyphRequest(font);
    glyph::GlyphRasterData raster;
    if (!loader.loadGlyphRaster(request, raster) || raster.bitmap == nullptr) {
      s.SkipWithError("no glyph from the Java host");
      return;
    }
    for (auto _ : s) {
      glyph::GlyphRasterData out;
      benchmark::DoNotOptimize(loader.loadGlyphRaster(request, out));
    }
  });
}

void BM_AwtGlyphRaster(benchmark::State& state) {
  OnPoolThread(state, [](benchmark::State& s) {
    JNIEnv* env = orvo_jni::getJniEnv();
    jclass hostClass = env != nullptr ? env->FindClass("com/tessarin/base/qx/tarn/glyph/AwtGlyphHost") : nullptr;
    if (hostClass == nullptr) {
      if (env != nullptr) env->ExceptionClear();
      s.SkipWithError("no java.awt host");
      return;
    }
    jobject host = env->NewObject(hostClass, env->GetMethodID(hostClass, "<init>", "()V"));
    jmethodID draw = env->GetMethodID(hostClass, "getGlyphRaster", "([B)Lcom/tessarin/base/qx/tarn/glyph/GlyphRaster;");
    const glyph::Font font(nullptr, 24.0f);
    const std::vector<uint8_t> bytes = orvo_jni::glyphRequestBytes(GlyphRequest(font));
    jbyteArray request = env->NewByteArray(static_cast<jsize>(bytes.size()));
    env->SetByteArrayRegion(request, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
    for (auto _ : s) {
      jobject answer = env->CallObjectMethod(host, draw, request);
      if (env->ExceptionCheck()) {
        env->ExceptionClear();
        s.SkipWithError("the java.awt host threw");
        break;
      }
      env->DeleteLocalRef(answer);
    }
    env->DeleteLocalRef(request);
    env->DeleteLocalRef(host);
    env->DeleteLocalRef(hostClass);
  });
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_GetJniEnv)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_VmGetEnv)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true);
BENCHMARK(BM_BridgeGlyphRaster)
    ->Repetitions(benchsmoke::Repeats(kRepetitions))
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(BM_AwtGlyphRaster)->Repetitions(benchsmoke::Repeats(kRepetitions))->ReportAggregatesOnly(true)->UseRealTime();

class JniBridgeReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    char line[200];
    if (const benchsummary::RunFigures* env = Find("BM_GetJniEnv")) {
      snprintf(line, sizeof(line), "getJniEnv on an attached thread: %.1f ns (goal <= %.0f ns) %s\n", env->cpu_time,
               kGetEnvGoalNs, env->cpu_time <= kGetEnvGoalNs ? "met" : "MISSED");
      out << line;
    }
    const benchsummary::RunFigures* bridge = Find("BM_BridgeGlyphRaster");
    const benchsummary::RunFigures* awt = Find("BM_AwtGlyphRaster");
    if (bridge != nullptr && awt != nullptr && awt->real_time > 0) {
      const double ratio = bridge->real_time / awt->real_time;
      snprintf(line, sizeof(line), "CJK glyph at 24 px through the bridge: %.2fx java.awt alone (goal <= %.1fx) %s\n",
               ratio, kGlyphRatioGoal, ratio <= kGlyphRatioGoal ? "met" : "MISSED");
      out << line;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  JniBridgeReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JavaVM* vm = devkit::StartTestJvm(false);
    if (vm == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion) {
      fprintf(stderr, "jni_bridge_bench: no Java VM with the Java host\n");
      return;
    }
    // Both glyph runs measure compiled Java: the host's drawing is warmed up
    // first (the bridge's run would otherwise pay for the JIT).
    std::thread warm([] {
      orvo_jni::JavaFontLoader loader;
      const glyph::Font font(nullptr, 24.0f);
      const glyph::GlyphDataRequest request = GlyphRequest(font);
      for (int i = 0; i < kWarmUpGlyphs; ++i) {
        glyph::GlyphRasterData out;
        loader.loadGlyphRaster(request, out);
      }
    });
    warm.join();
  });
}
