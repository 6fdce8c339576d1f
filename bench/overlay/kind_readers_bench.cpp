// The two bulk copies of the overlay kind readers against the plain JNI copy
// of the same Java array in the same run (the VM without -Xcheck:jni):
//   - a heat map of 100,000 points read into its hand-over record
//     (ReadHeatMapLayerOptions) against GetDoubleArrayRegion of its
//     pointList; the whole reader (points projected to the world and handed
//     to the options) is shown beside it, without a goal;
//   - a glTF update with a 1 MB model (GLTFOverlayOptionsReader::Read)
//     against GetByteArrayRegion of the model bytes.
// After the table: each ratio beside its goal.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_model_overlays.h"
#include "bench/bench_smoke.h"
#include "bench/jvm_bench_support.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/overlay/readers/gltf_options_reader.h"
#include "jni/overlay/readers/heat_map_options_readers.h"
#include "jni/values/jni_runtime.h"

namespace {

// Times the overlay option readers against bare JNI array copies of the same data. The setup
// callback in main starts the VM and builds one set of Java objects, which a function-local static
// holds as global references. The benchmarks check that this set is ready before they loop, then
// either run a reader on the Java object or copy its array with a Get...ArrayRegion call. The
// reporter looks the runs up by name and divides reader time by copy time.
constexpr int kHeatPoints = 100000;
// A point takes three consecutive doubles, so 100,000 points make 300,000 jdoubles, or 2.4 MB per
// copy.
constexpr int kHeatDoubles = 3 * kHeatPoints;
constexpr int kModelBytes = 1 << 20;
constexpr double kHeatGoal = 2.0;
constexpr double kGltfGoal = 1.5;
constexpr int kRepetitions = 5;

// Global references stay valid on whichever thread uses them. heatPoints is the very array stored
// in heatOptions.pointList, and modelBytes the one in gltfOptions.mModelData, so a reader and its
// baseline copy the same memory. Nothing here deletes the references, so the objects stay alive
// for the whole run.
struct Fixture {
  jobject heatOptions = nullptr;  // global references
  jdoubleArray heatPoints = nullptr;
  jobject gltfOptions = nullptr;
  jbyteArray modelBytes = nullptr;
  bool ready = false;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// Builds both option objects and their arrays, and returns false with ready still unset when a
// class is missing or a Java exception is pending at the end.
bool MakeFixture(JNIEnv* env) {
  Fixture& f = TheFixture();
  jclass heatClass = env->FindClass("com/orvo/api/maps/model/HeatMapLayerOptions");
  jclass gltfClass = env->FindClass("com/orvo/api/maps/model/GLTFOverlayOptions");
  if (heatClass == nullptr || gltfClass == nullptr) {
    env->ExceptionClear();
    return false;
  }
  std::vector<jdouble> values(kHeatDoubles);
  for (int i = 0; i < kHeatPoints; ++i) {
    // Point i fills slots 3i to 3i + 2. For i = 8 these are slots 24 to 26 with 30.00008,
    // 120.00008 and 8 % 7 = 1, so the third value stays within 0 to 6.
    values[3 * i] = 30.0 + i * 1e-5;
    values[3 * i + 1] = 120.0 + i * 1e-5;
    values[3 * i + 2] = i % 7;
  }
  jdoubleArray points = env->NewDoubleArray(kHeatDoubles);
  env->SetDoubleArrayRegion(points, 0, kHeatDoubles, values.data());
  jobject heat = env->NewObject(heatClass, env->GetMethodID(heatClass, "<init>", "()V"));
  env->SetObjectField(heat, env->GetFieldID(heatClass, "pointList", "[D"), points);
  env->SetBooleanField(heat, env->GetFieldID(heatClass, "isPointsUpdated", "Z"), JNI_TRUE);

  std::vector<jbyte> bytes(kModelBytes);
  // The cast keeps the low byte: i = 9 gives 279, stored as 23. As 31 is odd, the pattern runs
  // through all 256 byte values before it repeats.
  for (int i = 0; i < kModelBytes; ++i) bytes[i] = static_cast<jbyte>(i * 31);
  jbyteArray model = env->NewByteArray(kModelBytes);
  env->SetByteArrayRegion(model, 0, kModelBytes, bytes.data());
  jobject gltf = env->NewObject(gltfClass, env->GetMethodID(gltfClass, "<init>", "()V"));
  env->SetObjectField(gltf, env->GetFieldID(gltfClass, "mModelData", "[B"), model);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  f.heatOptions = env->NewGlobalRef(heat);
  f.heatPoints = static_cast<jdoubleArray>(env->NewGlobalRef(points));
  f.gltfOptions = env->NewGlobalRef(gltf);
  f.modelBytes = static_cast<jbyteArray>(env->NewGlobalRef(model));
  // Set last, after the four references are stored, so Ready never accepts a half-filled fixture.
  f.ready = true;
  return true;
}

// On failure the run is marked as skipped, and the caller must return at once without entering its
// loop.
bool Ready(benchmark::State& run) {
  if (orvo_jni::getJniEnv() != nullptr && TheFixture().ready) return true;
  run.SkipWithError("no Java VM with the options");
  return false;
}

void BM_HeatMapRecord(benchmark::State& run) {
  if (!Ready(run)) return;
  for (auto _ : run) {
    // The record is created and destroyed inside the timed loop, while BM_HeatMapRegion reuses one
    // buffer sized beforehand. The ratio therefore includes the cost of the record's own storage.
    orvo_jni::HeatMapRecord record;
    orvo_jni::ReadHeatMapLayerOptions(TheFixture().heatOptions, record);
    // A read that came back short would look fast, so anything but 300,000 doubles ends the run
    // with an error instead of a figure.
    if (record.points.size() != static_cast<size_t>(kHeatDoubles)) {
      run.SkipWithError("points lost");
      return;
    }
    benchmark::DoNotOptimize(record.points.data());
  }
}

void BM_HeatMapWholeReader(benchmark::State& run) {
  if (!Ready(run)) return;
  orvo_jni::HeatMapLayerOptionsReader reader;
  GLHeatMapOptions options;
  GLHeatMapOverlay overlay;
  for (auto _ : run) {
    jobject java = TheFixture().heatOptions;
    reader.Read(&java, &options, &overlay);
    // Both objects live across passes and are cleared inside the loop, so the clearing counts
    // towards the whole reader's time.
    options.ClearCalls();
    overlay.ClearCalls();
  }
}

void BM_HeatMapRegion(benchmark::State& run) {
  if (!Ready(run)) return;
  JNIEnv* env = orvo_jni::getJniEnv();
  // Allocated before the loop, so that only the copy out of the Java heap is timed.
  std::vector<jdouble> values(kHeatDoubles);
  for (auto _ : run) {
    env->GetDoubleArrayRegion(TheFixture().heatPoints, 0, kHeatDoubles, values.data());
    benchmark::DoNotOptimize(values.data());
  }
}

void BM_GltfUpdate(benchmark::State& run) {
  if (!Ready(run)) return;
  orvo_jni::GLTFOverlayOptionsReader reader;
  GLTFOverlayOptions options;
  GLOverlay overlay;
  for (auto _ : run) {
    jobject java = TheFixture().gltfOptions;
    reader.Read(&java, &options, &overlay);
    options.ClearCalls();
    // Checked after ClearCalls, so the model has to outlast the clearing. A missing model or a
    // size other than 1,048,576 bytes fails the run.
    if (options.ModelData() == nullptr || options.ModelData()->size() != static_cast<size_t>(kModelBytes)) {
      run.SkipWithError("model lost");
      return;
    }
  }
}

void BM_GltfRegion(benchmark::State& run) {
  if (!Ready(run)) return;
  JNIEnv* env = orvo_jni::getJniEnv();
  std::vector<jbyte> bytes(kModelBytes);
  for (auto _ : run) {
    env->GetByteArrayRegion(TheFixture().modelBytes, 0, kModelBytes, bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The summary prints real_time as "us" without converting it, so the unit of these five runs and
// the texts in PrintSummary must change together.
BENCHMARK(BM_HeatMapRecord)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_HeatMapWholeReader)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_HeatMapRegion)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_GltfUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_GltfRegion)->Unit(benchmark::kMicrosecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class KindReadersReporter : public benchsummary::SummaryReporter {
 protected:
  // The two lines are independent: the heat map line needs three runs and the glTF line two, and a
  // missing run or a zero baseline prints "no figures" instead. A record time of 400 us over a
  // copy of 250 us gives 1.60x, which meets the goal of 2.0; a ratio exactly on the goal also
  // counts as met.
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* record = Find("BM_HeatMapRecord");
    const benchsummary::RunFigures* whole = Find("BM_HeatMapWholeReader");
    const benchsummary::RunFigures* doubles = Find("BM_HeatMapRegion");
    const benchsummary::RunFigures* gltf = Find("BM_GltfUpdate");
    const benchsummary::RunFigures* bytes = Find("BM_GltfRegion");
    char line[320];
    if (record != nullptr && whole != nullptr && doubles != nullptr && doubles->real_time > 0) {
      const double ratio = record->real_time / doubles->real_time;
      snprintf(line, sizeof line,
               "heat map read: %.0f us for %d points, %.2fx the time of GetDoubleArrayRegion (%.0f us; goal <= %.1f) "
               "%s; whole reader %.0f us\n",
               record->real_time, kHeatPoints, ratio, doubles->real_time, kHeatGoal,
               ratio <= kHeatGoal ? "met" : "MISSED", whole->real_time);
      out << line;
    } else {
      out << "heat map read: no figures\n";
    }
    if (gltf != nullptr && bytes != nullptr && bytes->real_time > 0) {
      const double ratio = gltf->real_time / bytes->real_time;
      snprintf(line, sizeof line,
               "glTF update: %.0f us for %d bytes, %.2fx the time of GetByteArrayRegion (%.0f us; goal <= %.1f) %s\n",
               gltf->real_time, kModelBytes, ratio, bytes->real_time, kGltfGoal, ratio <= kGltfGoal ? "met" : "MISSED");
      out << line;
    } else {
      out << "glTF update: no figures\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  KindReadersReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JNIEnv* env = benchjvm::StartRuntimeJvm();
    // The null test comes first, so MakeFixture never gets a null environment. A failure here only
    // prints a message; the fixture then stays unready and the benchmarks skip themselves.
    if (env == nullptr || !MakeFixture(env)) {
      fprintf(stderr, "kind_readers_bench: no Java VM with the Java host\n");
    }
  });
}
