// Reading polylines through the options reader: 1,000 PolylineOptions of
// 1,000 points each (their point lists marked changed) read into native
// polyline options and overlays, against GetFloatArrayRegion of the same
// points (as latitude, longitude float pairs) in a plain native, in the same
// run. The VM runs without -Xcheck:jni. After the table: the reader's time
// for the 1,000 polylines, its time per point beside the goal, the ratio to
// the plain copy, and the JNI calls per point of one read (counted through
// the environment's function table).
#include <benchmark/benchmark.h>
#include <jni.h>
#include <stdio.h>

#include <atomic>
#include <ostream>
#include <vector>

#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "bench/bench_smoke.h"
#include "bench/jvm_bench_support.h"
#include "bench/summary_reporter.h"
#include "devkit/jvm/test_jvm.h"
#include "jni/overlay/readers/polyline_options_reader.h"
#include "jni/values/jni_runtime.h"

namespace {

constexpr int kPolylines = 1000;
constexpr int kPointsPerLine = 1000;
// Over the 1,000,000 points of one run this comes to 500 ms. Only PrintSummary compares against
// it, to choose between "met" and "MISSED".
constexpr double kGoalMicrosPerPoint = 0.5;
constexpr int kRepetitions = 5;

// Filled once by MakeFixture and only read by the benchmarks after that. The objects are held by
// global references because local ones belong to the setup call and thread that made them. Both
// benchmarks test ready first and skip themselves while it is false, so a fixture that was filled
// halfway is not measured.
struct Fixture {
  std::vector<jobject> options;     // global references to PolylineOptions
  std::vector<jfloatArray> floats;  // global references, 2 floats per point
  double jniCallsPerPoint = 0.0;
  bool ready = false;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

bool MakeFixture(JNIEnv* env) {
  Fixture& f = TheFixture();
  jclass optionsClass = env->FindClass("com/orvo/api/maps/model/PolylineOptions");
  jclass flagsClass = env->FindClass("com/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags");
  jclass latLngClass = env->FindClass("com/orvo/api/maps/model/LatLng");
  jclass listClass = env->FindClass("java/util/ArrayList");
  // A failed FindClass leaves a Java exception pending, which has to be cleared before other JNI
  // calls are made on this thread.
  if (optionsClass == nullptr || flagsClass == nullptr || latLngClass == nullptr || listClass == nullptr) {
    env->ExceptionClear();
    return false;
  }
  jmethodID optionsCtor = env->GetMethodID(optionsClass, "<init>", "()V");
  jfieldID pointsField = env->GetFieldID(optionsClass, "points", "Ljava/util/List;");
  jfieldID flagsField =
      env->GetFieldID(optionsClass, "updateFlags", "Lcom/orvo/api/maps/model/PolylineOptions$PolylineUpdateFlags;");
  jfieldID pointsUpdated = env->GetFieldID(flagsClass, "isPointsUpdated", "Z");
  jmethodID latLngCtor = env->GetMethodID(latLngClass, "<init>", "(DD)V");
  jmethodID listCtor = env->GetMethodID(listClass, "<init>", "(I)V");
  jmethodID add = env->GetMethodID(listClass, "add", "(Ljava/lang/Object;)Z");
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return false;
  }
  // Latitude goes to index 2i and longitude to 2i + 1. One buffer serves every polyline because
  // SetFloatArrayRegion copies it into the Java array before the next round overwrites it.
  std::vector<jfloat> values(2 * kPointsPerLine);
  for (int line = 0; line < kPolylines; ++line) {
    jobject list = env->NewObject(listClass, listCtor, kPointsPerLine);
    for (int i = 0; i < kPointsPerLine; ++i) {
      const double latitude = 30.0 + line * 0.001 + i * 1e-5;
      const double longitude = 120.0 + i * 1e-5;
      jobject point = env->NewObject(latLngClass, latLngCtor, latitude, longitude);
      env->CallBooleanMethod(list, add, point);
      // Local references are otherwise freed only when native code returns to Java, which does not
      // happen during this loop. Without the delete, 1,000,000 of them would pile up.
      env->DeleteLocalRef(point);
      values[2 * i] = static_cast<jfloat>(latitude);
      values[2 * i + 1] = static_cast<jfloat>(longitude);
    }
    jobject options = env->NewObject(optionsClass, optionsCtor);
    env->SetObjectField(options, pointsField, list);
    // The flags object belongs to the options, so setting the boolean through this reference
    // changes what the reader sees; nothing has to be stored back.
    jobject flags = env->GetObjectField(options, flagsField);
    env->SetBooleanField(flags, pointsUpdated, JNI_TRUE);
    jfloatArray array = env->NewFloatArray(2 * kPointsPerLine);
    env->SetFloatArrayRegion(array, 0, 2 * kPointsPerLine, values.data());
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return false;
    }
    // The global reference to the options also keeps the list and the flags reachable, so all four
    // local references can be dropped below.
    f.options.push_back(env->NewGlobalRef(options));
    f.floats.push_back(static_cast<jfloatArray>(env->NewGlobalRef(array)));
    for (jobject local : {list, options, flags, static_cast<jobject>(array)}) env->DeleteLocalRef(local);
  }
  // Set last, after every polyline exists; the early returns above leave it false.
  f.ready = true;
  return true;
}

// The JNI functions a read uses, counted: the environment points at a copy
// of its table for the count.
std::atomic<long> g_calls{0};
// A full copy of the real table, so functions without a counting wrapper still reach the VM and
// are simply not counted.
JNINativeInterface_ g_counting;
const JNINativeInterface_* g_real = nullptr;

// Each wrapper adds one to g_calls and forwards through g_real rather than through env, whose
// table is the counting one at that time; going through env would call the wrapper again without
// end. The argument types are deduced when the wrapper's address is assigned to the matching table
// entry, and returning the call's result also works for functions that return void.
#define ORVO_COUNTED(name)                           \
  template <class... A>                              \
  static auto Count_##name(JNIEnv* env, A... args) { \
    g_calls.fetch_add(1, std::memory_order_relaxed); \
    return g_real->name(env, args...);               \
  }
// The C++ methods of JNIEnv with variable arguments, such as CallObjectMethod, pass through the V
// entries of the table, so wrapping those entries counts the ordinary calls too.
ORVO_COUNTED(CallObjectMethodV)
ORVO_COUNTED(CallIntMethodV)
ORVO_COUNTED(CallBooleanMethodV)
ORVO_COUNTED(ExceptionCheck)
ORVO_COUNTED(ExceptionOccurred)
ORVO_COUNTED(NewGlobalRef)
ORVO_COUNTED(DeleteGlobalRef)
ORVO_COUNTED(NewLocalRef)
ORVO_COUNTED(DeleteLocalRef)
ORVO_COUNTED(GetObjectField)
ORVO_COUNTED(GetBooleanField)
ORVO_COUNTED(GetIntField)
ORVO_COUNTED(GetFloatField)
ORVO_COUNTED(GetDoubleField)
ORVO_COUNTED(GetArrayLength)
ORVO_COUNTED(GetIntArrayElements)
ORVO_COUNTED(ReleaseIntArrayElements)
ORVO_COUNTED(IsInstanceOf)
ORVO_COUNTED(GetObjectClass)
#undef ORVO_COUNTED

double CountJniCallsPerPoint(JNIEnv* env) {
  // g_real must be set before the table is swapped, since the wrappers forward through it. The
  // caller must have built the fixture, because options[0] is read below.
  g_real = env->functions;
  g_counting = *g_real;
  g_counting.CallObjectMethodV = &Count_CallObjectMethodV;
  g_counting.CallIntMethodV = &Count_CallIntMethodV;
  g_counting.CallBooleanMethodV = &Count_CallBooleanMethodV;
  g_counting.ExceptionCheck = &Count_ExceptionCheck;
  g_counting.ExceptionOccurred = &Count_ExceptionOccurred;
  g_counting.NewGlobalRef = &Count_NewGlobalRef;
  g_counting.DeleteGlobalRef = &Count_DeleteGlobalRef;
  g_counting.NewLocalRef = &Count_NewLocalRef;
  g_counting.DeleteLocalRef = &Count_DeleteLocalRef;
  g_counting.GetObjectField = &Count_GetObjectField;
  g_counting.GetBooleanField = &Count_GetBooleanField;
  g_counting.GetIntField = &Count_GetIntField;
  g_counting.GetFloatField = &Count_GetFloatField;
  g_counting.GetDoubleField = &Count_GetDoubleField;
  g_counting.GetArrayLength = &Count_GetArrayLength;
  g_counting.GetIntArrayElements = &Count_GetIntArrayElements;
  g_counting.ReleaseIntArrayElements = &Count_ReleaseIntArrayElements;
  g_counting.IsInstanceOf = &Count_IsInstanceOf;
  g_counting.GetObjectClass = &Count_GetObjectClass;
  orvo_jni::PolylineOptionsReader reader;
  GLPolylineOptions options(orvo_common::kTypePolyline);
  GLPolylineOverlay overlay;
  jobject java = TheFixture().options[0];
  reader.Read(&java, &options, &overlay);  // ids looked up outside the count
  g_calls.store(0);
  // The swapped table is in place for exactly one read. It is put back before returning, so the
  // timed benchmarks do not pay for an atomic add on each JNI call.
  env->functions = &g_counting;
  reader.Read(&java, &options, &overlay);
  env->functions = g_real;
  // Calls made once per polyline are spread over its points: 4,020 counted calls would give 4.02
  // per point.
  return static_cast<double>(g_calls.load()) / kPointsPerLine;
}

void BM_ReaderPolylines(benchmark::State& run) {
  JNIEnv* env = orvo_jni::getJniEnv();
  Fixture& f = TheFixture();
  if (env == nullptr || !f.ready) {
    run.SkipWithError("no Java VM with the polylines");
    return;
  }
  orvo_jni::PolylineOptionsReader reader;
  // The native objects are made before the timed loop and reused by each run, so their
  // construction is not part of the figure. The ClearCalls calls sit inside the loop and are.
  std::vector<std::unique_ptr<GLPolylineOptions>> options;
  std::vector<std::unique_ptr<GLPolylineOverlay>> overlays;
  for (int i = 0; i < kPolylines; ++i) {
    options.push_back(std::make_unique<GLPolylineOptions>(orvo_common::kTypePolyline));
    overlays.push_back(std::make_unique<GLPolylineOverlay>());
  }
  for (auto _ : run) {
    for (int i = 0; i < kPolylines; ++i) {
      jobject java = f.options[i];
      reader.Read(&java, options[i].get(), overlays[i].get());
      options[i]->ClearCalls();
      overlays[i]->ClearCalls();
    }
    // Checks the last polyline as a sample for the run. SkipWithError does not leave the loop by
    // itself, hence the return.
    if (options.back()->PointCount() != kPointsPerLine) {
      run.SkipWithError("points lost");
      return;
    }
  }
}

void BM_PlainFloatArrays(benchmark::State& run) {
  JNIEnv* env = orvo_jni::getJniEnv();
  Fixture& f = TheFixture();
  if (env == nullptr || !f.ready) {
    run.SkipWithError("no Java VM with the polylines");
    return;
  }
  // One buffer takes every array in turn, so the loop measures copying alone: 1,000 copies of
  // 2,000 floats, 8,000,000 bytes a run.
  std::vector<jfloat> values(2 * kPointsPerLine);
  for (auto _ : run) {
    for (int i = 0; i < kPolylines; ++i) {
      env->GetFloatArrayRegion(f.floats[i], 0, 2 * kPointsPerLine, values.data());
      benchmark::DoNotOptimize(values.data());
    }
  }
}

// PrintSummary takes the times of both benchmarks as milliseconds, so a change of unit here needs
// a change there.
BENCHMARK(BM_ReaderPolylines)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_PlainFloatArrays)->Unit(benchmark::kMillisecond)->Repetitions(benchsmoke::Repeats(kRepetitions));

class PolylineReaderReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const benchsummary::RunFigures* reader = Find("BM_ReaderPolylines");
    const benchsummary::RunFigures* plain = Find("BM_PlainFloatArrays");
    // The summary needs both benchmarks; when one has no figures, for example because a filter
    // left it out, no ratio can be given.
    if (reader == nullptr || plain == nullptr) {
      out << "polylines through the reader: no figures\n";
      return;
    }
    const double points = static_cast<double>(kPolylines) * kPointsPerLine;
    // Milliseconds to microseconds, then per point: 300 ms gives 300,000 / 1,000,000 = 0.3 us. The
    // goal is tested on the unrounded value, so 0.5004 prints as 0.500 and still counts as missed.
    const double microsPerPoint = reader->real_time * 1000.0 / points;
    char line[320];
    snprintf(line, sizeof line,
             "polylines through the reader: %.1f ms for %d x %d points, %.3f us per point (goal <= %.1f us) %s; "
             "%.1fx the time of GetFloatArrayRegion (%.2f ms); %.2f JNI calls per point\n",
             reader->real_time, kPolylines, kPointsPerLine, microsPerPoint, kGoalMicrosPerPoint,
             microsPerPoint <= kGoalMicrosPerPoint ? "met" : "MISSED",
             plain->real_time > 0 ? reader->real_time / plain->real_time : 0.0, plain->real_time,
             TheFixture().jniCallsPerPoint);
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  PolylineReaderReporter reporter;
  // The order matters: the VM, then the fixture, then the count, which reads the first polyline.
  // On failure the callback returns with ready still false, and both benchmarks report an error
  // instead of touching missing objects.
  return benchsummary::RunBenchmarks(argc, argv, reporter, [] {
    JNIEnv* env = benchjvm::StartRuntimeJvm();
    if (env == nullptr || !MakeFixture(env)) {
      fprintf(stderr, "polyline_reader_bench: no Java VM with the Java host\n");
      return;
    }
    TheFixture().jniCallsPerPoint = CountJniCallsPerPoint(env);
  });
}
