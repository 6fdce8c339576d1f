// The depth read-back's captures cross from the render thread to the logic
// thread: a reader never sees pixels that the render thread is writing.

#include <atomic>
#include <thread>

#include "gtest/gtest.h"
#include "map_base/core/node/depth_readback_component.h"
#include "map_base/core/node/tests/depth_test_source.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

constexpr int16_t kSize = 16;
constexpr int kFrames = 400;

TEST(DepthReadbackMtTest, ReadersNeverSeePixelsBeingWritten) {
  depth_test::PatternSource source(kSize);
  std::atomic<int64_t> clock{0};
  std::unique_ptr<DepthReadbackComponent> depth =
      std::make_unique<DepthReadbackComponent>(nullptr, &source, [&clock] { return clock.fetch_add(1000) + 1000; });
  depth->AddUser(1);

  std::atomic<bool> done{false};
  std::thread render([&] {
    for (int frame = 0; frame < kFrames; ++frame) depth->OnRenderFrame();
    done.store(true);
  });

  int torn = 0;
  int seen = 0;
  SmartPtr<DepthCapture> held;
  while (!done.load()) {
    const int32_t answer = depth->IsPointVisible(vitrel::Vector3d(0.0, 0.0, 0.5), false, 0.0f);
    EXPECT_TRUE(answer == kPointNoCapture || answer == kPointVisible || answer == kPointHidden) << answer;
    SmartPtr<DepthCapture> capture = depth->GetCurrentCapture();
    if (!capture) continue;
    ++seen;
    if (!depth_test::Uniform(*capture)) ++torn;
    // Keep every other capture across frames: the render thread must not
    // take it as its next back buffer.
    if (seen % 2 == 0) held = capture;
    if (held && !depth_test::Uniform(*held)) ++torn;
  }
  render.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GE(source.reads.load(), kFrames);
  depth->RemoveUser(1);
  EXPECT_EQ(source.removes.load(), 1);
}

}  // namespace
}  // namespace maco
