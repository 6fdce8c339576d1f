// Host threads calling the natives as fast as they can while the host's GL
// thread renders a real map: content switches, parameters and the
// background colour, taps, and map states made, set and destroyed. The
// work they post reaches the GL thread through the engine's bounded task
// queues, so every frame stays short and the process does not grow while
// the flood lasts.
#include <gtest/gtest.h>
#include <jni.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "com_tessarin_base_qx_tarn_GLMapEngine.h"
#include "com_tessarin_base_qx_tarn_GLMapState.h"
#include "devkit/egl/egl_headless.h"
#include "devkit/jvm/test_jvm.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_handle.h"
#include "engine/orvo_task_queue.h"
#include "engine/veld_orvo_engine.h"
#include "jni/engine/library_load.h"
#include "jni/engine/native_engines.h"
#include "map_modules/framework/controller/map_controller.h"

namespace orvo_jni {
namespace {

constexpr int32_t kFloodEngineId = 43;
constexpr int32_t kFloodSize = 128;
// Host threads flooding the natives, each with one group of them.
constexpr int kFloodThreads = 8;
constexpr int kFloodGroups = 4;
// How long they flood.
constexpr auto kFloodTime = std::chrono::seconds(10);
// The host's frame period on the GL thread.
constexpr auto kFramePeriod = std::chrono::milliseconds(16);
// Frames before the flood: the view's set-up runs in the first ones.
constexpr int kWarmFrames = 10;
// Frame budgets in the GL thread's own processor time for one render call,
// so that the flood threads taking the cores from it on a loaded machine do
// not count. A frame drains at most a full queue, so the typical frame stays
// within the first budget; single frames may take longer where the
// sanitizer's allocator spins on its locks against eight allocating flood
// threads, but none comes near what draining a queue without bound costs
// (seconds: the flood posts hundreds of thousands of calls a second).
constexpr double kFrameBudgetMillis = 100.0;
constexpr double kLongestFrameMillis = 400.0;
// Growth of the resident set from the flood's start: over the whole flood,
// and over its second half (a queue without bound grows the whole time).
// AddressSanitizer keeps freed blocks in a quarantine of 256 MiB before it
// reuses them, and on a loaded machine the flood may not have filled it by
// half time, so under the sanitizer the quarantine counts in both bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t kQuarantineBytes = int64_t{256} << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int64_t kQuarantineBytes = int64_t{256} << 20;
#else
constexpr int64_t kQuarantineBytes = 0;
#endif
#else
constexpr int64_t kQuarantineBytes = 0;
#endif
constexpr int64_t kFloodGrowthBoundBytes = (int64_t{640} << 20) + kQuarantineBytes;
constexpr int64_t kLateGrowthBoundBytes = (int64_t{128} << 20) + kQuarantineBytes;
// A frame's centre tap and the zoom levels the map states cycle through.
constexpr float kTapPoint = kFloodSize / 2.0f;
constexpr int kZoomLevels = 10;
constexpr float kFirstZoom = 8.0f;
constexpr int32_t kShowContentParameter = 79;
constexpr int32_t kShowPoi = 1 << 5;
// Entries the queues may still hold once the flood has drained: the work
// that waits for a later time.
constexpr size_t kQueuedAfterDrainBound = 64;

int64_t ResidentBytes() {
  FILE* file = fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  long pages = 0;
  long resident = 0;
  const int read = fscanf(file, "%ld %ld", &pages, &resident);
  fclose(file);
  return read == 2 ? static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE) : 0;
}

double ThreadCpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The hub of the maps of this program; it lives with the process, as the
// engine application's hub does.
OrvoControllerHub* FloodHub() {
  static OrvoControllerHub* hub = [] {
    auto* made = new OrvoControllerHub();
    made->getController()->initialize(veld::MapEnv());
    return made;
  }();
  return hub;
}

// What the GL thread saw.
struct FrameRecord {
  bool ready = false;      // the map exists and the flood may start
  bool noContext = false;  // no headless EGL context: the test is skipped
  bool done = false;
  jlong map = 0;
  int frames = 0;
  double longestCpuMillis = 0.0;
  double longestWallMillis = 0.0;
  std::vector<double> cpuMillis;  // every flood frame's processor time
  int64_t startResident = 0;
  int64_t midResident = 0;
  int64_t peakResident = 0;
  size_t queuedAtEnd = 0;
};

class HostCallFloodJvmTest : public devkit::JvmTest {
 protected:
  void SetUp() override {
    JvmTest::SetUp();
    ASSERT_EQ(loadRuntime(vm_), kJniVersion);
  }

  // One group of natives, called until `stop`; how many calls it made.
  static long Flood(int group, jlong map, const std::atomic<bool>& stop) {
    JNIEnv* env = devkit::TestJvmEnv();
    long calls = 0;
    for (long round = 0; !stop.load(std::memory_order_relaxed); ++round) {
      const jboolean on = (round & 1) != 0 ? JNI_TRUE : JNI_FALSE;
      switch (group) {
        case 0:  // content switches
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetAllContentEnable(env, nullptr, kFloodEngineId, map, on);
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapContentShowRoad(env, nullptr, kFloodEngineId, map, on);
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetTrafficEnable(env, nullptr, kFloodEngineId, map, on);
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetLabelEnable(env, nullptr, kFloodEngineId, map, on);
          calls += 4;
          break;
        case 1: {  // parameters and the background colour
          const float shade = static_cast<float>(round % 256) / 255.0f;
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetParameter(
              env, nullptr, kFloodEngineId, map, kShowContentParameter, on != JNI_FALSE ? kShowPoi : 0, 0, 0, 0);
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeSetMapBackgroundColor(env, nullptr, kFloodEngineId, map,
                                                                                 shade, 1.0f - shade, 0.5f, 1.0f);
          calls += 2;
          break;
        }
        case 2:  // taps
          Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeAddGestureSingleTapMessage(env, nullptr, kFloodEngineId, map,
                                                                                      kTapPoint, kTapPoint);
          calls += 1;
          break;
        default: {  // map states: made, moved, set into the view, destroyed
          const jlong state =
              Java_com_tessarin_base_qx_tarn_GLMapState_nativeNewInstance(env, nullptr, kFloodEngineId, map);
          Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapZoomer(
              env, nullptr, state, kFirstZoom + static_cast<float>(round % kZoomLevels));
          Java_com_tessarin_base_qx_tarn_GLMapState_nativeSetMapState(env, nullptr, kFloodEngineId, map, state);
          Java_com_tessarin_base_qx_tarn_GLMapState_nativeStateDestroy(env, nullptr, state, map);
          calls += 4;
          break;
        }
      }
    }
    return calls;
  }

  // The host's GL thread: makes the map, renders the warm-up frames, then
  // renders a frame every period until `stop`, and destroys the map once
  // `release` is set.
  static void RenderFrames(FrameRecord* record, std::mutex* mutex, std::condition_variable* changed,
                           const std::atomic<bool>& stop, const std::atomic<bool>& release) {
    JNIEnv* env = devkit::TestJvmEnv();
    devkit::HeadlessEgl egl;
    devkit::HeadlessEglOptions options;
    options.width = kFloodSize;
    options.height = kFloodSize;
    auto tell = [&](auto&& change) {
      std::lock_guard<std::mutex> lock(*mutex);
      change();
      changed->notify_all();
    };
    if (!egl.Init(options)) {
      tell([&] { record->noContext = true; });
      return;
    }
    auto engine = std::make_unique<VeldOrvoEngine>(false);
    engine->viewBinding().setHubForTest(FloodHub());
    EngineInitRecord init;
    engine->init(&init);
    engine->createEngineWithFrame(kFloodEngineId, 0, 0, kFloodSize, kFloodSize, kFloodSize, kFloodSize, 2);
    VeldOrvoEngine* const raw = engine.get();
    const jlong map =
        addNativeEngine(CreateEngineHandle(std::make_unique<OrvoEngineHolder>(std::move(engine), 0)), nullptr);
    auto frame = [&] {
      Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeRenderOrvo(env, nullptr, map, kFloodEngineId);
      Java_com_tessarin_base_qx_tarn_GLMapEngine_nativePostRenderOrvo(env, nullptr, map, kFloodEngineId);
    };
    for (int i = 0; i < kWarmFrames; ++i) frame();
    const int64_t start = ResidentBytes();
    tell([&] {
      record->map = map;
      record->startResident = start;
      record->peakResident = start;
      record->ready = true;
    });

    const auto floodStart = std::chrono::steady_clock::now();
    auto next = floodStart;
    while (!stop.load()) {
      const auto wallStart = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMillis();
      frame();
      const double cpu = ThreadCpuMillis() - cpuStart;
      const double wall =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
      const int64_t resident = ResidentBytes();
      const bool late = std::chrono::steady_clock::now() - floodStart >= kFloodTime / 2;
      tell([&] {
        ++record->frames;
        record->longestCpuMillis = std::max(record->longestCpuMillis, cpu);
        record->longestWallMillis = std::max(record->longestWallMillis, wall);
        record->cpuMillis.push_back(cpu);
        record->peakResident = std::max(record->peakResident, resident);
        if (!late) record->midResident = resident;
      });
      next += kFramePeriod;
      std::this_thread::sleep_until(next);
    }
    // The flood has ended: what is left drains within a few frames.
    for (int i = 0; i < kWarmFrames; ++i) frame();
    const size_t queued = raw->taskQueues().function()->size() + raw->taskQueues().timed()->size();
    {
      std::unique_lock<std::mutex> lock(*mutex);
      record->queuedAtEnd = queued;
      record->done = true;
      changed->notify_all();
      changed->wait(lock, [&] { return release.load(); });
    }
    // The map goes on the thread of its context.
    Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeDestroy(env, nullptr, map);
  }
};

// Eight host threads, two per group of natives, flood one map for ten
// seconds while its GL thread renders: frames stay within their budget, the resident set stops growing, the work left
// drains once the flood ends, and the map stays usable to the end.
TEST_F(HostCallFloodJvmTest, FramesStayShortAndMemoryStaysBoundedWhileHostThreadsFloodTheNatives) {
  std::mutex mutex;
  std::condition_variable changed;
  FrameRecord record;
  std::atomic<bool> stop{false};
  std::atomic<bool> release{false};
  std::thread gl([&] { RenderFrames(&record, &mutex, &changed, stop, release); });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return record.ready || record.noContext; });
  }
  if (record.noContext) {
    gl.join();
    GTEST_SKIP() << "no headless EGL context";
  }
  ASSERT_NE(0, record.map);
  const jlong map = record.map;

  std::vector<long> calls(kFloodThreads, 0);
  std::vector<std::thread> flooders;
  for (int i = 0; i < kFloodThreads; ++i) {
    flooders.emplace_back([&, i] { calls[static_cast<size_t>(i)] = Flood(i % kFloodGroups, map, stop); });
  }
  std::this_thread::sleep_for(kFloodTime);
  stop.store(true);
  for (std::thread& t : flooders) t.join();
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return record.done; });
  }

  // The map answers after the flood: the view's own state is there.
  EXPECT_NE(0, Java_com_tessarin_base_qx_tarn_GLMapEngine_nativeGetCurrentMapState(env_, nullptr, kFloodEngineId, map));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release.store(true);
    changed.notify_all();
  }
  gl.join();

  for (int i = 0; i < kFloodThreads; ++i) EXPECT_GT(calls[static_cast<size_t>(i)], 0) << "thread " << i;
  EXPECT_GT(record.frames, 0);
  std::vector<double> sorted = record.cpuMillis;
  std::sort(sorted.begin(), sorted.end());
  const double typical = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
  EXPECT_LT(typical, kFrameBudgetMillis) << "the typical frame's processor time";
  EXPECT_LT(record.longestCpuMillis, kLongestFrameMillis) << "longest wall time " << record.longestWallMillis << " ms";
  EXPECT_LT(record.peakResident - record.startResident, kFloodGrowthBoundBytes)
      << "start " << (record.startResident >> 20) << " MiB, peak " << (record.peakResident >> 20) << " MiB";
  EXPECT_LT(record.peakResident - record.midResident, kLateGrowthBoundBytes)
      << "at half time " << (record.midResident >> 20) << " MiB, peak " << (record.peakResident >> 20) << " MiB";
  EXPECT_LT(record.queuedAtEnd, kQueuedAfterDrainBound) << "what the flood left did not drain";
  std::printf(
      "[flood] %d frames, longest %.1f ms processor / %.1f ms wall; resident %lld -> %lld MiB (half time "
      "%lld MiB); calls",
      record.frames, record.longestCpuMillis, record.longestWallMillis,
      static_cast<long long>(record.startResident >> 20), static_cast<long long>(record.peakResident >> 20),
      static_cast<long long>(record.midResident >> 20));
  for (long n : calls) std::printf(" %ld", n);
  if (!sorted.empty()) std::printf("; processor time p50 %.1f p90 %.1f ms", typical, sorted[sorted.size() * 9 / 10]);
  std::printf("\n");
}

}  // namespace
}  // namespace orvo_jni
