// A fly-to between two points of the fixture city, asked for by a host
// thread through the view's animations facet and played by the view's
// animation controller while a render device with its own GL and logic
// threads renders the view: the posture ends at the target camera.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devkit/fixture/fixture_city.h"
#include "map_modules/business/facets/map_animations_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/framework/device/tests/map_device_runner.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/posture/tests/posture_device_view.h"

namespace veld {
namespace {

constexpr int32_t kFlyToE2eEngineId = 7;
constexpr uint64_t kFlyToE2eSeed = 7;
TEST(MapPostureFlyToE2eTest, FlyToBetweenTwoCityPointsEndsAtTheTargetCamera) {
  // Two named points of the fixture city, far enough apart for a flight.
  const bmd::FixtureCity city(kFlyToE2eSeed);
  ASSERT_GE(city.pois().size(), 2u);
  const bmd::FixtureCity::Point from = city.pois().front().at;
  const bmd::FixtureCity::Point to = city.pois().back().at;
  ASSERT_TRUE(from.x != to.x || from.y != to.y);

  maptest::PostureDeviceView rig;
  ASSERT_NO_FATAL_FAILURE(rig.Open(kFlyToE2eEngineId, static_cast<double>(from.x), static_cast<double>(from.y), 15.0f));
  CMapView* map = rig.map();

  vitrel::SmartPtr<CMapPostureOperator> posture = GetMapPostureOperator(map);
  ASSERT_TRUE(posture);
  vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations = GetMapAnimationsOperator(map);
  ASSERT_TRUE(animations);
  maptest::PostureAnimationNotices notices;
  animations->addObserver(&notices);
  uint32_t animationId = 0;
  std::thread([&] {
    MapAnimationData data;
    data.token = kMapAnimationTokenCameraMove;
    data.duration = 600;
    data.params[kMapAnimationKeyCenterX] = static_cast<double>(to.x);
    data.params[kMapAnimationKeyCenterY] = static_cast<double>(to.y);
    data.params[kMapAnimationKeyZoom] = 16.0;
    data.params[kMapAnimationKeyRoll] = 30.0;
    animationId = animations->addAnimationData(data);
  }).join();
  ASSERT_NE(animationId, 0u);
  auto centre = [&]() {
    return maptest::RunOnDevice<std::pair<double, double>>(rig.device(), kExecutorLogical, [map]() {
      double x = 0.0, y = 0.0, z = 0.0;
      map->parts().postures.getMapPosture()->getMapCenter(x, y, z);
      return std::make_pair(x, y);
    });
  };
  // Frames until the facet reports the end (generous bound on a loaded
  // machine); the centre passes between the two points on the way.
  bool between = false;
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
    maptest::RunDeviceFrame(rig.device());
    const std::pair<double, double> c = centre();
    const double dx = static_cast<double>(to.x - from.x), dy = static_cast<double>(to.y - from.y);
    const double along = ((c.first - from.x) * dx + (c.second - from.y) * dy) / (dx * dx + dy * dy);
    between = between || (along > 0.05 && along < 0.95);
    if (notices.statusesOf(animationId).size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<int32_t> statuses = notices.statusesOf(animationId);
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], 1);  // added
  EXPECT_EQ(statuses[1], 3);  // finished
  maptest::RunDeviceFrame(rig.device());
  const std::pair<double, double> end = centre();
  EXPECT_NEAR(end.first, static_cast<double>(to.x), 1.0);
  EXPECT_NEAR(end.second, static_cast<double>(to.y), 1.0);
  EXPECT_NEAR(rig.viewZoom(), 16.0f, 1e-2f);
  EXPECT_NEAR(posture->getRollAngle(), 30.0f, 1e-3f);
  EXPECT_TRUE(between);
  animations->removeObserver(&notices);

  animations = nullptr;
  posture = nullptr;
  rig.Close();
}

}  // namespace
}  // namespace veld
