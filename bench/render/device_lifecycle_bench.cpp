// A render device's start through the map controller's devices facet on
// Mesa: create, attach a 256 x 256 window and present the first frame (wall
// time, the device's teardown left out), and the round trip of one device
// message to the GL thread and back compared with a bare posted closure on
// the same thread.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <future>
#include <iomanip>
#include <ostream>

#include "bench/summary_reporter.h"
#include "map_modules/framework/controller/devices_operator_impl.h"
#include "map_modules/framework/controller/map_controller.h"
#include "platform/native_window.h"
#include "platform/properties.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

constexpr int32_t kBenchWindowSize = 256;

// One initialised controller and one window for the whole program.
struct BenchHost {
  BenchHost() {
    egl_test::DisplayKeeper::Hold();
    platform::SetSystemProperty("ro.build.version.sdk", "29");
    controller.initialize(veld::MapEnv());
    window = platform::CreateNativeWindow(kBenchWindowSize, kBenchWindowSize, platform::kWindowFormatRgba8888);
  }
  veld::SurfaceAttr Surface() const {
    veld::SurfaceAttr surface;
    surface.nativeWindow = reinterpret_cast<int64_t>(window);
    surface.width = kBenchWindowSize;
    surface.height = kBenchWindowSize;
    return surface;
  }
  veld::CZvOrvoController controller;
  platform::NativeWindow* window = nullptr;
};

BenchHost& Host() {
  static BenchHost* host = new BenchHost;  // lives with the process
  return *host;
}

// Runs `fn` on the device's GL thread and waits for it.
template <class F>
void RunOnGL(veld::CGLRenderDevice* device, F fn) {
  std::promise<void> done;
  device->post(
      veld::kExecutorGL,
      [&]() {
        fn();
        done.set_value();
      },
      veld::FailedFunc());
  done.get_future().wait();
}

void BM_CreateAttachFirstFrame(benchmark::State& state) {
  veld::CDevicesOperatorImpl* facet = Host().controller.getDevicesOperator();
  for (auto _ : state) {
    const veld::EGLDeviceID id = facet->createDevice(0, veld::DeviceAttr());
    if (id < 0 || !facet->attachRenderTargetToDevice(id, Host().Surface())) {
      state.SkipWithError("no device");
      break;
    }
    veld::RenderDeviceWrap device = Host().controller.getDevicesManager().GetDevice(id);
    RunOnGL(device.Get(), [&]() {
      glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      benchmark::DoNotOptimize(facet->presentDevice(id));
    });
    state.PauseTiming();
    device = nullptr;
    facet->destroyDevice(id);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateAttachFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// kind 0: a surface-destroyed message through pushDeviceMessage (its
// handler on a detached device: no surface to drop, the event to the
// delegate); kind 1: a bare posted closure.
void BM_GLRoundTrip(benchmark::State& state) {
  veld::CDevicesOperatorImpl* facet = Host().controller.getDevicesOperator();
  const veld::EGLDeviceID id = facet->createDevice(0, veld::DeviceAttr());
  veld::RenderDeviceWrap device = Host().controller.getDevicesManager().GetDevice(id);
  if (device == nullptr) {
    state.SkipWithError("no device");
    return;
  }
  const bool message = state.range(0) == 0;
  for (auto _ : state) {
    if (message) {
      facet->pushDeviceMessage(veld::kGlESMsgSurfaceDestroyed, device, nullptr)->wait(veld::kDeviceMessageWaitMillis);
    } else {
      RunOnGL(device.Get(), []() {});
    }
  }
  device = nullptr;
  facet->destroyDevice(id);
}
BENCHMARK(BM_GLRoundTrip)->ArgNames({"closure"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

class DeviceLifecycleSummary : public benchsummary::SummaryReporter {
 protected:
  void PrintSummary(std::ostream& out) const override {
    out << std::fixed << std::setprecision(3);
    if (const benchsummary::RunFigures* start = Find("BM_CreateAttachFirstFrame", "iterations:20/real_time")) {
      out << "device create, attach, first frame: " << start->real_time << " ms wall\n";
    } else if (!RunsOf("BM_CreateAttachFirstFrame").empty()) {
      out << "device create, attach, first frame: " << RunsOf("BM_CreateAttachFirstFrame")[0]->real_time
          << " ms wall\n";
    }
    const std::vector<const benchsummary::RunFigures*> trips = RunsOf("BM_GLRoundTrip");
    if (trips.size() == 2) {
      const double messageUs = trips[0]->real_time;
      const double closureUs = trips[1]->real_time;
      out << "device message round trip: " << messageUs << " us, bare closure " << closureUs << " us, ratio "
          << messageUs / closureUs << "\n";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  DeviceLifecycleSummary reporter;
  return benchsummary::RunBenchmarks(argc, argv, reporter);
}
