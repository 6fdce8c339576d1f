// Gestures posted from foreign threads reach the map centre in the view's
// next logic frame.
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_functors.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/frame/map_view_fps_controller.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

constexpr int32_t kGestureMtEngineId = 9;

class MapGestureMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test thread is the view's logic (and GL) thread.
    m_view = maptest::MakeTestView(maptest::SameThreadViewInit(kGestureMtEngineId, 0, 800, 600), &m_resources);
    m_view->GetFramework()->GetStateMachine()->SetBool(vitrel::kBoolStateMapRunning, true);
    // What the device does when it binds the view.
    MapMessageBuilder* builder = map().getMessageBuilder();
    ASSERT_NE(builder, nullptr);
    MapMessageFactory* factory = new MapMessageFactory();
    builder->setFactory(factory);
    ASSERT_NE(manager(), nullptr);
    manager()->bindFactory(builder, factory);
    // A map at zoom 12 over the middle of the world, flat and north up.
    IMapPosture* facet = map().parts().postures.getPostureOperator();
    facet->setZoomLevel(12.0f);
    facet->setMapCenter(134217728.0, 134217728.0, 0.0);
    map().parts().frameStep.Culling(20);
  }

  CMapView& map() { return m_view->getMapView(); }
  CMapMessageManager* manager() { return map().getMessageManager(); }
  void Center(double* x, double* y) {
    double z = 0.0;
    ASSERT_TRUE(map().parts().postures.getPostureOperator()->getMapCenter(*x, *y, z));
  }
  // How far one move by (dx, dy) pixels shifts the centre: the point under
  // the screen centre offset by (-dx, -dy) becomes the centre.
  void MoveShift(float dx, float dy, double* sx, double* sy) {
    CMapPostureImpl* posture = map().parts().postures.getMapPosture();
    posture->refreshCamera();
    float w = 0.0f, h = 0.0f;
    posture->getScreenSize(w, h);
    double cx = 0.0, cy = 0.0, gx = 0.0, gy = 0.0;
    posture->screenToWorld(w * 0.5, h * 0.5, cx, cy);
    posture->screenToWorld(w * 0.5 - dx, h * 0.5 - dy, gx, gy);
    *sx = gx - cx;
    *sy = gy - cy;
  }

  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_view;
};

void PostMoves(CMapMessageManager* manager, int count, float dx, float dy, std::atomic<int>* refused) {
  for (int i = 0; i < count; ++i) {
    MapGesturePayload move;
    move.type = MapViewGestureTypeMove;
    move.value1 = dx;
    move.value2 = dy;
    std::unique_ptr<IMapMessage> message = manager->buildGestureMessage(&move);
    if (message == nullptr) {
      ++*refused;
      continue;
    }
    manager->add(std::move(message));
  }
}

TEST_F(MapGestureMtTest, MoveFromAForeignThreadLandsInTheNextLogicFrame) {
  double x0 = 0.0, y0 = 0.0;
  Center(&x0, &y0);
  double sx = 0.0, sy = 0.0;
  MoveShift(40.0f, -25.0f, &sx, &sy);
  ASSERT_LT(sx, 0.0);  // the map follows the finger
  ASSERT_GT(sy, 0.0);
  std::atomic<int> refused{0};
  std::thread poster(PostMoves, manager(), 1, 40.0f, -25.0f, &refused);
  poster.join();
  ASSERT_EQ(refused.load(), 0);
  // Queued, not applied: the map does not move on the caller's thread.
  double x = 0.0, y = 0.0;
  Center(&x, &y);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);

  map().parts().frameStep.Culling(20);
  Center(&x, &y);
  EXPECT_NEAR(x, x0 + sx, 1e-6 * fabs(sx));
  EXPECT_NEAR(y, y0 + sy, 1e-6 * fabs(sy));
  // The frame consumed the gesture: another frame leaves the centre alone.
  map().parts().frameStep.Culling(20);
  double x2 = 0.0, y2 = 0.0;
  Center(&x2, &y2);
  EXPECT_EQ(x2, x);
  EXPECT_EQ(y2, y);
}

TEST_F(MapGestureMtTest, MovesOfManyThreadsAddUpInOneFrame) {
  double x0 = 0.0, y0 = 0.0;
  Center(&x0, &y0);
  double sx = 0.0, sy = 0.0;
  MoveShift(2.0f, 1.0f, &sx, &sy);
  constexpr int kThreads = 4;
  constexpr int kMovesPerThread = 50;
  std::atomic<int> refused{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back(PostMoves, manager(), kMovesPerThread, 2.0f, 1.0f, &refused);
  }
  for (std::thread& poster : posters) poster.join();
  ASSERT_EQ(refused.load(), 0);

  map().parts().frameStep.Culling(20);
  double x = 0.0, y = 0.0;
  Center(&x, &y);
  // Flat and north up, each move shifts the centre by the same amount.
  const double moves = kThreads * kMovesPerThread;
  EXPECT_NEAR(x, x0 + moves * sx, 1e-3 * moves * fabs(sx));
  EXPECT_NEAR(y, y0 + moves * sy, 1e-3 * moves * fabs(sy));
}

// A posture setter built on a foreign thread and handed in on the logic
// thread (this fixture has no device to post through) is applied by the
// next frame's posture step, which asks for a render with reason 30.
TEST_F(MapGestureMtTest, CentreSetterMovesTheMapInTheNextFrameWithReason30) {
  MapViewFPSController* fps = map().parts().frameStep.getFPSController();
  ASSERT_NE(fps, nullptr);
  std::unique_ptr<IMapMessage> message;
  std::thread builder([&] {
    MapPosturePayload payload;
    payload.setter = MapViewPostureTypeMapCenter;
    payload.values[0] = 2000000.0;
    payload.values[1] = 3000000.0;
    message = map().getMessageBuilder()->buildPostureFuncMessage(&payload);
  });
  builder.join();
  ASSERT_NE(message.get(), nullptr);
  manager()->add(std::move(message));
  double x = 0.0, y = 0.0;
  Center(&x, &y);
  EXPECT_NE(x, 2000000.0);  // queued, applied by the frame

  map().parts().frameStep.Culling(20);
  Center(&x, &y);
  EXPECT_NEAR(x, 2000000.0, 1e-6);
  EXPECT_NEAR(y, 3000000.0, 1e-6);
  // Posture messages ask for reason 30; only the states stage (32) may ask
  // after it in the same frame.
  EXPECT_TRUE(fps->getLastReason() == 30 || fps->getLastReason() == 32) << fps->getLastReason();
}

}  // namespace
}  // namespace veld
