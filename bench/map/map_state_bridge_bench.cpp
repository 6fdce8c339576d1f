// The bridge's own cost of a map-state native: nativeGetMapZoomer (the
// registry look-ups of the state and its map, then the state's zoom)
// against an empty native of the same signature, both called through a
// function pointer as the VM calls them, 10^6 calls a run. The VM's own
// transition into a native is the same for both and not part of either.
// After the table: the difference per call beside its goal.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <stdio.h>

#include <memory>
#include <ostream>
#include <vector>

#include "bench/bench_smoke.h"
#include "bench/summary_reporter.h"
#include "com_tessarin_base_qx_tarn_GLMapState.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_handle.h"
#include "jni/engine/engine_adaptor.h"
#include "jni/engine/native_engines.h"

namespace {

constexpr double kBridgeCostGoalNs = 100.0;
constexpr int64_t kCallsPerRun = 1000000;
constexpr int kRepetitions = 5;

using ZoomerNative = jfloat (*)(JNIEnv*, jclass, jlong);

extern "C" __attribute__((noinline)) jfloat EmptyZoomerNative(JNIEnv*, jclass, jlong state) {
  benchmark::DoNotOptimize(state);
  return 0.0f;
}

// One map without a view and one map state over no posture: the state's
// zoom costs next to nothing, so the figure is the bridge's.
struct BridgeFixture {
  BridgeFixture() {
    map = orvo_jni::addNativeEngine(CreateEngineHandle(0), nullptr);
    state = orvo_jni::addNativeMapState(orvo_jni::findNativeEngine(map), &accessor, false);
  }
  ~BridgeFixture() { orvo_jni::nativeEngines().remove(map); }
  orvo_app::MapStateAccessor accessor{static_cast<veld::IMapPosture*>(nullptr)};
  int64_t map = 0;
  int64_t state = 0;
};

BridgeFixture& Fixture() {
  static BridgeFixture* fixture = new BridgeFixture();  // the maps outlive the runs
  return *fixture;
}

void RunNative(benchmark::State& run, ZoomerNative native) {
  // Through a volatile pointer: an indirect call, as from the VM.
  volatile ZoomerNative call = native;
  const jlong state = Fixture().state;
  if (state == 0) {
    run.SkipWithError("no map state");
    return;
  }
  for (auto _ : run) benchmark::DoNotOptimize(call(nullptr, nullptr, state));
}

void BM_NativeGetMapZoomer(benchmark::State& run) {
  RunNative(run, &Java_com_tessarin_base_qx_tarn_GLMapState_nativeGetMapZoomer);
}

void BM_EmptyNative(benchmark::State& run) { RunNative(run, &EmptyZoomerNative); }

BENCHMARK(BM_NativeGetMapZoomer)->Iterations(kCallsPerRun)->Repetitions(benchsmoke::Repeats(kRepetitions));
BENCHMARK(BM_EmptyNative)->Iterations(kCallsPerRun)->Repetitions(benchsmoke::Repeats(kRepetitions));

class BridgeCostReporter : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    const std::vector<const benchsummary::RunFigures*> zoomers = RunsOf("BM_NativeGetMapZoomer");
    const std::vector<const benchsummary::RunFigures*> empties = RunsOf("BM_EmptyNative");
    const benchsummary::RunFigures* zoomer = zoomers.empty() ? nullptr : zoomers.front();
    const benchsummary::RunFigures* empty = empties.empty() ? nullptr : empties.front();
    if (zoomer == nullptr || empty == nullptr) {
      out << "nativeGetMapZoomer bridge cost: no figures\n";
      return;
    }
    const double cost = zoomer->real_time - empty->real_time;
    char line[200];
    snprintf(line, sizeof line,
             "nativeGetMapZoomer bridge cost: %.1f ns per call over an empty native (%.1f vs %.1f ns; goal <= %.0f ns) "
             "%s\n",
             cost, zoomer->real_time, empty->real_time, kBridgeCostGoalNs,
             cost <= kBridgeCostGoalNs ? "met" : "MISSED");
    out << line;
  }
};

}  // namespace

int main(int argc, char** argv) {
  BridgeCostReporter reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
