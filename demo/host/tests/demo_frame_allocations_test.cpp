// Heap allocations of a labelled map's steady frames, in this process
// through the demo host's library as mapdemo drives a map: the fixture city
// served on loopback, the day configuration (its lighting stages) and the
// fog plane on, the engine's log from warnings up, two 512 x 512 maps
// pitched 50 degrees over the park's east edge showing their POI layer (POI
// cards, road and area names), rendered until their tiles are on the GPU,
// their skies shown and their labels settled, then calm frames; then the
// frames of the still cameras are counted (the host's render calls and the
// views' logic frames they draw, on every thread of the process).
//
// The engine's one background task of those seconds, the data profiler's
// first file status (a scan of the store folders on the profiler's thread,
// some 1,500 allocations, due 20 s after the engine started), has run
// before the counted frames: on a loaded machine it fell into the first
// window, which was then measured again, a hundred frames of both maps
// more (about as long again as the rest of the test).
//
// The allocations are recorded by the address sanitizer runtime's allocator
// hook with their stacks: the engine's when the first caller outside the C
// and C++ runtimes lies in this program (every module library is linked
// into it), the GL driver's own otherwise (a driver library, or generated
// code) and left out. A failure names the engine's sites, the most
// frequent first.
#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo/host/business/tests/demo_process_host.h"
#include "demo/host/demo_effects.h"
#include "demo/host/demo_host.h"
#include "map_data/profile/data_profiler.h"
#include "map_data/profile/profile_records.h"
#include "map_modules/framework/view_framework/city/tests/city_frame_stack_support.h"
#include "platform/log.h"
#include "qtk/sanitizer_build.h"

// Named: the module's test files are built as one unit.
namespace demo_frame_allocations_test {

using namespace demo_host;  // NOLINT: the test is the library's host

// East of the park: the main roads, the blocks north-east of the centre and
// a POI whose card lies whole inside the frame.
constexpr double kLon = 116.4200;
constexpr double kLat = 60.0104;
constexpr float kZoom = 15.0f;
constexpr float kPitch = 50.0f;
constexpr int kSide = 512;
// Two maps, as the demo runs them by default.
constexpr int kMaps = 2;
// The fog plane, as mapdemo draws by default.
constexpr int32_t kFogPlane = 2;
// The longest the maps may take to get ready, and their views to draw the
// counted frames: a bound against a hang, far above what a loaded machine
// takes (the frames run unpaced, so a bound on their count would be one on
// time too, and a short one where the network threads are starved).
constexpr auto kReadyBound = std::chrono::minutes(5);
constexpr auto kSteadyBound = std::chrono::minutes(3);
// How often the data profiler's store is read for its first file status:
// short against the seconds the task is due after.
constexpr auto kProfilerPoll = std::chrono::milliseconds(100);
// Calm logic frames after ready: the labels' fades end and first-use
// caches fill.
constexpr int64_t kCalmLogicFrames = 30;
// Logic frames counted (each view's).
constexpr int64_t kSteadyLogicFrames = 100;
constexpr uint64_t kSteadyFrameAllocationCeiling = 0;

// A function of this program: its module is the engine's code.
void DemoAllocationsEngineFunction() {}

// Whether the data profiler wrote its first file status record (its
// one-off scan of the store folders is over).
bool ProfilerFileStatusWritten() {
  data_profiler::DataProfiler* profiler = data_profiler::getDataProfiler();
  std::string record;
  return profiler != nullptr && profiler->read(data_profiler::kProfileKeyFileStatus, record) && !record.empty();
}

bool Ready(DemoMap* map) {
  const DemoVisible seen = DemoCountVisible(map);
  return seen.visible != 0 && seen.ready >= seen.visible && seen.skyShown && seen.labelsShown;
}

TEST(DemoFrameAllocationsTest, TwoLabelledMapsSteadyFramesAllocateNothingInTheEngine) {
#if !defined(QTK_ADDRESS_SANITIZER)
  // Without the allocation stacks the GL driver's own allocations cannot be
  // told from the engine's.
  GTEST_SKIP() << "the engine's allocations are told from the driver's by the address sanitizer's stacks";
#else
  namespace allocations = cityview::frame_stacks::allocations;
  ASSERT_TRUE(allocations::Install());
  // The engine's log from warnings up, as mapdemo runs it: lines of lower
  // priority are dropped before they are formatted.
  DemoInstallEngineLogger(platform::kLogWarn);
  // The process's data folder, network and engine, shared with the other
  // suites that drive maps in this process.
  ASSERT_TRUE(demo_process_host::SharedHost().ok);

  std::vector<std::unique_ptr<DemoMap>> maps;
  DemoSurfaceSize size;
  size.width = kSide;
  size.height = kSide;
  for (int m = 0; m < kMaps; ++m) {
    maps.push_back(std::make_unique<DemoMap>());
    maps.back()->index = m;
    maps.back()->labels = true;
    ASSERT_TRUE(DemoCreateMap(maps.back().get(), size));
    ASSERT_NE(maps.back()->deviceId, -1);
  }
  // The camera and the sky's sources before the first frame, as mapdemo
  // gives them: the views start with the sky they keep and cull the wanted
  // place's tiles from their first frame on, instead of switching sky (and
  // cross-fading for the whole mix) and asking for the default place's
  // tiles a frame later. The fog follows the first frame, as in mapdemo.
  for (auto& map : maps) {
    ASSERT_TRUE(DemoSetCamera(map.get(), DemoCamera{kLon, kLat, kZoom, kPitch, 0.0f}));
    DemoInstallSkySources(map.get());
  }
  for (auto& map : maps) {
    DemoRenderFrame(map.get());
    DemoSetFogType(map.get(), kFogPlane);
  }
  std::vector<bool> lit(maps.size(), false);
  bool ready = false;
  const auto readyBy = std::chrono::steady_clock::now() + kReadyBound;
  while (!ready && std::chrono::steady_clock::now() < readyBy) {
    ready = true;
    for (size_t m = 0; m < maps.size(); ++m) {
      DemoRenderFrame(maps[m].get());
      lit[m] = lit[m] || DemoStartDayLighting(maps[m].get());
      ready = ready && lit[m] && Ready(maps[m].get());
    }
  }
  ASSERT_TRUE(ready) << "the maps did not all get their day lighting, tiles and labels";

  // The profiler's one-off scan before the calm frames, without drawing:
  // the maps are ready, and frames drawn meanwhile would only repeat
  // themselves. The calm frames after the pause then settle what a long
  // frame interval starts.
  const auto scannedBy = std::chrono::steady_clock::now() + kReadyBound;
  while (!ProfilerFileStatusWritten() && std::chrono::steady_clock::now() < scannedBy) {
    std::this_thread::sleep_for(kProfilerPoll);
  }
  ASSERT_TRUE(ProfilerFileStatusWritten()) << "the data profiler wrote no file status";

  // Host frames (each a render call of every map) until every view drew
  // `frames` logic frames since `first`, or the bound passed.
  std::vector<int64_t> firstLogic(maps.size(), 0);
  const auto fewestLogicFrames = [&maps, &firstLogic] {
    int64_t fewest = INT64_MAX;
    for (size_t m = 0; m < maps.size(); ++m) fewest = std::min(fewest, maps[m]->drawn.Drawn() - firstLogic[m]);
    return fewest;
  };
  const auto markLogicFrames = [&maps, &firstLogic] {
    for (size_t m = 0; m < maps.size(); ++m) firstLogic[m] = maps[m]->drawn.Drawn();
  };
  markLogicFrames();
  const auto calmBy = std::chrono::steady_clock::now() + kSteadyBound;
  while (fewestLogicFrames() < kCalmLogicFrames && std::chrono::steady_clock::now() < calmBy) {
    for (auto& map : maps) DemoRenderFrame(map.get());
  }
  ASSERT_GE(fewestLogicFrames(), kCalmLogicFrames) << "the views did not draw their calm frames";
  for (auto& map : maps) {
    const DemoLabelCounts labels = map->drawn.Labels();
    EXPECT_GT(labels.points, 0u) << "map " << map->index;
    EXPECT_GT(labels.lines, 0u) << "map " << map->index;
  }

  // A window of steady frames, measured up to three times: a frame that
  // allocates does so in every window, while the engine's one-off
  // background work (the data profiler's first folder scan on its own
  // thread, which a slow machine reaches only after the maps settled) lands
  // in one window at most.
  constexpr int kWindows = 3;
  int hostFrames = 0;
  int64_t logicFrames = 0;
  uint64_t engine = 0;
  std::string named;
  std::string earlier;
  for (int window = 0; window < kWindows; ++window) {
    markLogicFrames();
    hostFrames = 0;
    const auto steadyBy = std::chrono::steady_clock::now() + kSteadyBound;
    allocations::Start();
    while (fewestLogicFrames() < kSteadyLogicFrames && std::chrono::steady_clock::now() < steadyBy) {
      for (auto& map : maps) DemoRenderFrame(map.get());
      ++hostFrames;
    }
    allocations::Stop();
    logicFrames = fewestLogicFrames();
    named.clear();
    engine = allocations::CountEngine(reinterpret_cast<const void*>(&DemoAllocationsEngineFunction), &named);
    if (engine <= kSteadyFrameAllocationCeiling) break;
    earlier += "window " + std::to_string(window) + ": " + std::to_string(engine) + " engine allocations\n";
  }
  RecordProperty("engine_allocations", static_cast<int>(engine));
  RecordProperty("all_allocations", static_cast<int>(allocations::Count()));
  RecordProperty("host_frames", hostFrames);
  EXPECT_GE(logicFrames, kSteadyLogicFrames)
      << "a view drew " << logicFrames << " logic frames in " << hostFrames << " host frames";
  EXPECT_LE(allocations::Count(), allocations::kRecorded) << "more allocations than the record holds";
  EXPECT_LE(engine, kSteadyFrameAllocationCeiling)
      << "engine allocations in " << hostFrames << " host frames (at least " << logicFrames
      << " logic frames a map) of " << allocations::Count() << " in all\n"
      << earlier << named;
  DemoDestroyMaps(&maps);
#endif
}

}  // namespace demo_frame_allocations_test
