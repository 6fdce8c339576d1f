// A skeleton item's blend colour set from a host thread while the logic
// thread's layout steps and takes it: the layout never sees a colour that
// was not set, takes each at most once, follows the host's order and ends
// with the last one; animations started and dropped meanwhile race no
// colour (TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
#include "qtk/lock.h"

namespace veld {
namespace {

TEST(SkeletonBlendMtTest, HostColoursReachTheLayoutInOrderAndTheLastOneStays) {
  // A thread-safe item of an overlay with a mutex, as in a view.
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeDefault, true);
  ASSERT_TRUE(overlay);
  overlay->getImpl()->adoptMutex(std::make_shared<qtk::Mutex>());
  vitrel::SmartPtr<MapSkeletonOverlayItemProxy> proxy = vitrel::MakeSmart<MapSkeletonOverlayItemProxy>(0, true);
  proxy->impl()->setOwner(overlay->getImpl());
  SkeletonItemBlend& blend = proxy->impl()->blend();
  constexpr uint32_t kColours = 20000;
  std::atomic<bool> hostDone{false};
  std::thread host([&] {
    for (uint32_t colour = 1; colour <= kColours; ++colour) {
      if (colour % 1000 == 0) blend.startBlendAnimation(100.0f, 1, 0xffff0000u);
      blend.SetBlendColor(0xff000000u | colour);
    }
    hostDone.store(true);
  });
  std::vector<uint32_t> taken;
  taken.reserve(kColours);
  bool finalTake = false;
  for (;;) {
    const bool done = hostDone.load();
    // The layout's two blend steps (no view: the animation is not stepped).
    blend.updateBlendAnimation(nullptr);
    uint32_t colour = 0;
    if (blend.takePendingColor(colour)) taken.push_back(colour);
    if (done) {
      if (finalTake) break;
      finalTake = true;
    }
  }
  host.join();
  ASSERT_FALSE(taken.empty());
  size_t outOfOrder = 0, foreign = 0;
  uint32_t last = 0;
  for (uint32_t colour : taken) {
    // An animation start clears the colour (0) without taking it.
    const uint32_t value = colour & 0x00ffffffu;
    if (colour != 0 && ((colour & 0xff000000u) != 0xff000000u || value == 0 || value > kColours)) ++foreign;
    if (colour != 0 && value <= last) ++outOfOrder;
    if (colour != 0) last = value;
  }
  EXPECT_EQ(foreign, 0u);
  EXPECT_EQ(outOfOrder, 0u);
  // The last set colour is pending or taken; nothing is pending after the
  // final take.
  bool pending = true;
  EXPECT_EQ(blend.getBlendColor(&pending), 0xff000000u | kColours);
  EXPECT_FALSE(pending);
  EXPECT_EQ(taken.back(), 0xff000000u | kColours);
  EXPECT_TRUE(blend.hasBlendAnimation());
  proxy->impl()->setOwner(nullptr);
}

}  // namespace
}  // namespace veld
