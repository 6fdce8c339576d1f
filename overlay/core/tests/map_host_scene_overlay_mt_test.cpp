// The host's scene drawing slot across threads: the render thread runs the
// drawing while a host thread clears it; the clear returns only after the
// drawing under way ended, and no drawing runs after it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlay/core/render/map_host_scene_overlay.h"
#include "platform/tests/wait_until.h"

namespace veld {
namespace {

TEST(HostSceneDrawMtTest, AClearReturnsAfterTheDrawingUnderWayAndStopsTheNext) {
  HostSceneDraw slot;
  std::mutex mutex;
  std::vector<std::string> events;
  auto note = [&](const char* event) {
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(event);
  };
  std::atomic<bool> inside{false};
  std::atomic<bool> hostCalling{false};
  slot.set([&] {
    inside.store(true);
    // The drawing lasts until the host thread is about to clear.
    engine_test::WaitUntil([&] { return hostCalling.load(); });
    note("drawing ends");
  });
  std::thread render([&slot] { slot.run(); });
  engine_test::WaitUntil([&] { return inside.load(); });
  std::thread host([&] {
    hostCalling.store(true);
    slot.set(nullptr);
    note("clear returned");
  });
  render.join();
  host.join();
  EXPECT_EQ(events, (std::vector<std::string>{"drawing ends", "clear returned"}));
  EXPECT_FALSE(slot.isSet());
  EXPECT_FALSE(slot.run());
  EXPECT_EQ(slot.runCount(), 1);
}

}  // namespace
}  // namespace veld
