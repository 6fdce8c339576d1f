// End to end on Mesa: a render device with its own GL and logic threads
// renders a real map view while a host thread drives the view's posture
// through its posture facet and animates it through its animations facet.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/posture/tests/posture_device_view.h"

namespace veld {
namespace {

constexpr int32_t kPostureE2eEngineId = 6;

TEST(MapPostureAnimationE2eTest, HostDrivesAndAnimatesThePostureWhileTheDeviceRenders) {
  maptest::PostureDeviceView rig;
  ASSERT_NO_FATAL_FAILURE(rig.Open(kPostureE2eEngineId, 221000000.0, 101000000.0, 3.0f));
  CMapView* map = rig.map();

  // 1. A host thread sets the zoom: read back at once, on the map after one
  // frame.
  vitrel::SmartPtr<CMapPostureOperator> posture = GetMapPostureOperator(map);
  ASSERT_TRUE(posture);
  std::thread([&] {
    posture->setZoomLevel(12.0f);
    EXPECT_FLOAT_EQ(posture->getZoomLevel(), 12.0f);
  }).join();
  maptest::RunDeviceFrame(rig.device());
  EXPECT_FLOAT_EQ(rig.viewZoom(), 12.0f);

  // 2. A host thread animates the zoom to 15 over 300 ms: added, then
  // finished, and the map passes through the levels between.
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(map);
  ASSERT_TRUE(animations);
  maptest::PostureAnimationNotices notices;
  animations->addObserver(&notices);
  uint32_t animationId = 0;
  const auto started = std::chrono::steady_clock::now();
  std::thread([&] {
    MapAnimationData data;
    data.token = kMapAnimationTokenZoom;
    data.duration = 1000;
    data.params[kMapAnimationKeyZoom] = 15.0;
    animationId = animations->addAnimationData(data);
  }).join();
  ASSERT_NE(animationId, 0u);
  std::vector<float> seen;
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
    maptest::RunDeviceFrame(rig.device());
    seen.push_back(rig.viewZoom());
    if (notices.statusesOf(animationId).size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  const std::vector<int32_t> statuses = notices.statusesOf(animationId);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], 1);  // added
  EXPECT_EQ(statuses[1], 3);  // finished
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  maptest::RunDeviceFrame(rig.device());
  EXPECT_NEAR(rig.viewZoom(), 15.0f, 1e-3f);
  EXPECT_NEAR(posture->getZoomLevel(), 15.0f, 1e-3f);
  bool between = false;
  for (float zoom : seen) between = between || (zoom > 12.05f && zoom < 14.95f);
  EXPECT_TRUE(between);
  animations->removeObserver(&notices);
  EXPECT_GE(rig.clears(), 4);

  // Teardown: the view goes first, then the device's EGL side.
  animations = nullptr;
  posture = nullptr;
  rig.Close();
}

}  // namespace
}  // namespace veld
