// Reading a route through the bridge: a GLRouteOverlayData of 10,000 2D
// points (with their flags) into its native record with the value-object
// proxies (ReadRouteOverlayData), against plain JNI doing the same reads
// with field and method ids looked up beforehand (GetObjectField, List.size
// and List.get, two GetDoubleField per point, the flags by
// GetIntArrayRegion). The VM runs without -Xcheck:jni. After the table: the
// bridge's time per route beside its goal, and its ratio to plain JNI.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <stdio.h>

#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/gl_route_records.h"
#include "jni/engine/library_load.h"
#include "jni/overlay/route_bean_readers.h"

namespace {

constexpr int kRoutePoints = 10000;
// Equals 0.5 us for each of the 10,000 points. It only decides the word printed in the summary.
constexpr double kReadGoalMs = 5.0;
constexpr int kRepetitions = 5;

// The route, kept as global references for the runs.
struct RouteFixture {
  // The one reference in the struct. The field and method ids are not references and need no
  // release; they stay valid as long as their classes stay loaded.
  jobject data = nullptr;
  jfieldID listField = nullptr;
  jfieldID flagField = nullptr;
  jmethodID size = nullptr;
  jmethodID get = nullptr;
  jfieldID latitude = nullptr;
  jfieldID longitude = nullptr;
  bool ready = false;
};

RouteFixture& Fixture() {
  static RouteFixture fixture;
  return fixture;
}

bool MakeRoute(JNIEnv* env) {
  RouteFixture& f = Fixture();
  jclass dataClass = env->FindClass("com/orvo/api/maps/model/routeoverlay/GLRouteOverlayData");
  jclass latLngClass = env->FindClass("com/orvo/api/maps/model/LatLng");
  jclass listClass = env->FindClass("java/util/ArrayList");
  // FindClass returns null with an exception pending, which is cleared so that the caller can go
  // on to report the failure.
  if (dataClass == nullptr || latLngClass == nullptr || listClass == nullptr) {
    env->ExceptionClear();
    return false;
  }
  jmethodID latLngCtor = env->GetMethodID(latLngClass, "<init>", "(DD)V");
  jmethodID listCtor = env->GetMethodID(listClass, "<init>", "(I)V");
  jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  jobject list = env->NewObject(listClass, listCtor, kRoutePoints);
  std::vector<jint> flags(kRoutePoints);
  for (int i = 0; i < kRoutePoints; ++i) {
    // Point 100 lies at latitude 39.901 and longitude 116.301.
    jobject point = env->NewObject(latLngClass, latLngCtor, 39.9 + i * 1e-5, 116.3 + i * 1e-5);
    env->CallBooleanMethod(list, add, point);
    // Keeps the number of local references constant; without it 10,000 of them would stay alive
    // until the setup returns.
    env->DeleteLocalRef(point);
    // The flags repeat 0, 1, 2, 3, so point 5 gets 1. Each fits in a byte, which the narrowing in
    // BM_PlainJniReadRoute relies on.
    flags[i] = i & 3;
  }
  jintArray flagArray = env->NewIntArray(kRoutePoints);
  env->SetIntArrayRegion(flagArray, 0, kRoutePoints, flags.data());
  jobject data = env->NewObject(dataClass, env->GetMethodID(dataClass, "<init>", "()V"));
  f.listField = env->GetFieldID(dataClass, "point2DVector", "Ljava/util/List;");
  f.flagField = env->GetFieldID(dataClass, "point2DFlagVector", "[I");
  env->SetObjectField(data, f.listField, list);
  env->SetObjectField(data, f.flagField, flagArray);
  // The ids come from the List interface and not from ArrayList, because the field is declared as
  // a List; they work for whatever list it holds.
  jclass listInterface = env->FindClass("java/util/List");
  f.size = env->GetMethodID(listInterface, "size", "()I");
  f.get = env->GetMethodID(listInterface, "get", "(I)Ljava/lang/Object;");
  f.latitude = env->GetFieldID(latLngClass, "latitude", "D");
  f.longitude = env->GetFieldID(latLngClass, "longitude", "D");
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  // One global reference is enough: the list and the flag array stay reachable through the fields
  // of data. NewGlobalRef can return null when memory runs out, so ready depends on its result.
  f.data = env->NewGlobalRef(data);
  f.ready = f.data != nullptr;
  return f.ready;
}

void BM_BridgeReadRoute(benchmark::State& run) {
  JNIEnv* env = orvo_jni::getJniEnv();
  if (env == nullptr || !Fixture().ready) {
    run.SkipWithError("no Java VM with the route");
    return;
  }
  for (auto _ : run) {
    // The record is built and destroyed within each run, so its allocations count towards the
    // time.
    orvo_app::GLRouteOverlayDataRecord record = orvo_jni::ReadRouteOverlayData(env, Fixture().data);
    if (record.points2D.size() != kRoutePoints) {
      run.SkipWithError("points lost");
      return;
    }
    benchmark::DoNotOptimize(record.points2D.data());
  }
}

// The baseline for the bridge. It also fills fresh vectors in each run and converts the degrees
// with RouteDegreesToInt, so that the ratio compares the same work and not just the bare JNI
// calls.
void BM_PlainJniReadRoute(benchmark::State& run) {
  JNIEnv* env = orvo_jni::getJniEnv();
  const RouteFixture& f = Fixture();
  if (env == nullptr || !f.ready) {
    run.SkipWithError("no Java VM with the route");
    return;
  }
  for (auto _ : run) {
    std::vector<orvo_app::GLRoutePoint2D> points;
    jobject list = env->GetObjectField(f.data, f.listField);
    const jint n = env->CallIntMethod(list, f.size);
    points.reserve(static_cast<size_t>(n));
    for (jint i = 0; i < n; ++i) {
      jobject point = env->CallObjectMethod(list, f.get, i);
      // Longitude comes first in the native point, the reverse of the order in which the Java
      // LatLng is constructed.
      points.push_back({orvo_app::RouteDegreesToInt(env->GetDoubleField(point, f.longitude)),
                        orvo_app::RouteDegreesToInt(env->GetDoubleField(point, f.latitude))});
      // Part of the measured work, and needed: the benchmark does not return to Java between runs,
      // so undeleted references would grow by 10,000 with each run.
      env->DeleteLocalRef(point);
    }
    env->DeleteLocalRef(list);
    auto flags = static_cast<jintArray>(env->GetObjectField(f.data, f.flagField));
    const jsize count = env->GetArrayLength(flags);
    std::vector<jint> ints(static_cast<size_t>(count));
    env->GetIntArrayRegion(flags, 0, count, ints.data());
    // Narrows each jint to its low 8 bits, which leaves the values 0 to 3 of this route unchanged.
    std::vector<uint8_t> bytes(ints.begin(), ints.end());
    env->DeleteLocalRef(flags);
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(bytes.data());
  }
}

// The summary compares real_time with a goal in milliseconds, so the unit has to stay the same
// here and there.
BENCHMARK(BM_BridgeReadRoute)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_PlainJniReadRoute)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class RouteBridgeReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* bridge = Find("BM_BridgeReadRoute");
    const benchsummary::RunFigures* plain = Find("BM_PlainJniReadRoute");
    if (bridge == nullptr || plain == nullptr) {
      out << "route read through the bridge: no figures\n";
      return;
    }
    char line[240];
    // With 2.00 ms for the bridge and 1.60 ms for plain JNI the line shows 1.25x. A plain time of
    // zero prints 0.00x instead of dividing by it.
    snprintf(line, sizeof line,
             "route read through the bridge: %.2f ms for %d points (goal <= %.0f ms) %s; %.2fx the time of plain JNI "
             "(%.2f ms)\n",
             bridge->real_time, kRoutePoints, kReadGoalMs, bridge->real_time <= kReadGoalMs ? "met" : "MISSED",
             plain->real_time > 0 ? bridge->real_time / plain->real_time : 0.0, plain->real_time);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  RouteBridgeReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JavaVM* vm = devkit::StartTestJvm(false);
    JNIEnv* env = vm != nullptr ? devkit::TestJvmEnv() : nullptr;
    // The tests run from left to right and stop at the first failure, so loadRuntime is not called
    // without a VM, and the route is made only after the runtime has loaded. After a failure ready
    // stays false and both benchmarks skip with an error.
    if (env == nullptr || orvo_jni::loadRuntime(vm) != orvo_jni::kJniVersion || !MakeRoute(env)) {
      fprintf(stderr, "route_bridge_bench: no Java VM with the Java host\n");
    }
  });
}
