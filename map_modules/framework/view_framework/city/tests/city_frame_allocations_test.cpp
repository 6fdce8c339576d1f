// Heap allocations of the lit city's steady frames: once the view is open,
// its tiles built and its calm frames drawn, 100 more frames of a still
// camera (the logic frame and the render thread's whole frame, the lighting
// stages on) on every thread of the process.
//
// Allocations are counted through the address sanitizer runtime's allocator
// hook (every malloc and operator new of the process), where each
// allocation's stack (taken as it is made) says whose it is: the engine's when its first caller outside the C and C++
// runtimes lies in this program or in a library beside it (the shared library of the module libraries the tests link),
// the GL driver's own otherwise (a driver library, or code no module holds) and left out; a failure names the sites of
// the engine's allocations, the most frequent first.
#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_modules/framework/view_framework/city/tests/city_frame_stack_support.h"
#include "map_modules/framework/view_framework/city/tests/city_lighting_support.h"
#include "qtk/sanitizer_build.h"

namespace {

// Steady frames counted; the engine allocations they may make (none: no
// first-use cache is left to fill once the calm frames are drawn).
constexpr int kSteadyFrames = 100;
constexpr uint64_t kSteadyFrameAllocationCeiling = 0;

// A function of this program: its module is the engine's code.
void LitCityEngineFunction() {}

TEST(CityFrameAllocationsTest, ALitCitysSteadyFramesAllocateNothing) {
#if !defined(QTK_ADDRESS_SANITIZER)
  // Without the allocation stacks the GL driver's own allocations (a few
  // hundred a frame on a software driver) cannot be told from the engine's.
  GTEST_SKIP() << "the engine's allocations are told from the driver's by the address sanitizer's stacks";
#else
  namespace allocations = cityview::frame_stacks::allocations;
  ASSERT_TRUE(allocations::Install());
  cityview::CityView view;
  std::vector<uint8_t> image;
  cityview::lighting::OpenLitCity(view, &image);
  if (HasFatalFailure()) return;
  vitrel::RenderPipeline* pipeline = cityview::lighting::MainPipeline(view);
  ASSERT_NE(pipeline, nullptr);
  ASSERT_FALSE(cityview::lighting::EnabledLightingStages(pipeline).empty());

  // A window of steady frames, measured up to three times: a frame that
  // allocates does so in every window, while a one-off of the engine's
  // background threads (a first folder scan or store open that a loaded
  // machine reaches late) lands in one window at most.
  constexpr int kWindows = 3;
  uint64_t engine = 0;
  std::string named;
  std::string earlier;
  for (int window = 0; window < kWindows; ++window) {
    allocations::Start();
    for (int i = 0; i < kSteadyFrames; ++i) {
      view.Frame(false);
      view.DrawFrame();
    }
    allocations::Stop();
    named.clear();
    engine = allocations::CountEngine(reinterpret_cast<const void*>(&LitCityEngineFunction), &named);
    if (engine <= kSteadyFrameAllocationCeiling) break;
    earlier += "window " + std::to_string(window) + ": " + std::to_string(engine) + " engine allocations\n";
  }
  RecordProperty("engine_allocations", static_cast<int>(engine));
  RecordProperty("all_allocations", static_cast<int>(allocations::Count()));
  EXPECT_LE(allocations::Count(), allocations::kRecorded) << "more allocations than the record holds";
  EXPECT_LE(engine, kSteadyFrameAllocationCeiling) << "engine allocations in " << kSteadyFrames << " steady frames\n"
                                                   << earlier << named;
  // The stages stayed on throughout.
  EXPECT_FALSE(cityview::lighting::EnabledLightingStages(pipeline).empty());
#endif
}

}  // namespace
