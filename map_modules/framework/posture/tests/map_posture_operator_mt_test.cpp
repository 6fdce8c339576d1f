// The posture facet driven from host threads while the view's logic thread
// runs frames: a value the host sets reads back at once and reaches the
// view's posture in the next frame; concurrent writers and frames never see
// a torn posture.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/messages/tests/map_message_manager_test_support.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/posture/map_posture_operator.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace {

class MapPostureOperatorMtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view lives on its logic thread: made, run and destroyed there.
    logic_.runSync([this] {
      MapViewInitParam param;
      param.engineId = 17;
      param.width = 800;
      param.height = 600;
      param.screenWidth = 800;
      param.screenHeight = 600;
      param.logicThreadId = logic_.threadId();
      param.glThreadId = gl_.threadId();
      view_ = maptest::MakeTestView(param, &resources_, &proxy_);
      view_->GetFramework()->GetStateMachine()->SetBool(vitrel::kBoolStateMapRunning, true);
      MapMessageFactory* factory = new MapMessageFactory();
      map().getMessageBuilder()->setFactory(factory);
      map().getMessageManager()->bindFactory(map().getMessageBuilder(), factory);
      map().parts().config.GetFrameworkEnv()->BindFramework(map().GetMapEnv());
      CMapPostureOperator* facet = map().parts().postures.getPostureOperator();
      CMapPostureImpl* frame = facet->frameSync().cloneMapPostureInner();
      frame->controls().setMapViewport(MapPostureViewport{0, 0, 800, 600}, 800, 600, 1.0f);
      frame->setMaxMinZoomLevel(20.0f, 3.0f);
      frame->setMapCenter(221000000.0, 101000000.0, 0.0);
      frame->setZoomLevel(10.0f);
      facet->frameSync().updatePostureInner(frame);
    });
  }
  void TearDown() override {
    logic_.runSync([this] { view_ = nullptr; });
  }

  CMapView& map() { return view_->getMapView(); }
  void Frame() {
    logic_.runSync([this] { map().parts().frameStep.Culling(20); });
  }
  float ViewZoom() {
    float zoom = 0.0f;
    logic_.runSync([&] { zoom = map().parts().postures.getMapPosture()->getZoomLevel(); });
    return zoom;
  }

  mgrtest::Executor logic_;
  mgrtest::Executor gl_;
  // Host threads' messages reach the view's queues through its logic thread.
  mgrtest::Proxy proxy_{&logic_, &gl_};
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(MapPostureOperatorMtTest, HostZoomReadsBackAtOnceAndReachesTheViewAfterOneFrame) {
  CMapPostureOperator* facet = map().parts().postures.getPostureOperator();
  std::thread host([&] {
    facet->setZoomLevel(12.0f);
    EXPECT_FLOAT_EQ(facet->getZoomLevel(), 12.0f);
  });
  host.join();
  EXPECT_FLOAT_EQ(ViewZoom(), 10.0f);
  Frame();
  EXPECT_FLOAT_EQ(ViewZoom(), 12.0f);
  EXPECT_FLOAT_EQ(facet->getZoomLevel(), 12.0f);
}

// The interleaving behind the lost writes of the race below, forced: one
// host thread's last zoom is posted, then another host thread posts more
// posture writes than the posture queue holds (64) before the next frame
// runs. The frame is held back by the test, so every add reaches the queue
// ahead of it. A full queue used to evict its oldest message, which was the
// zoom: the view stayed at 10 while the host copy kept re-applying 14 as a
// pending write. Now a full queue first evicts a write that a later one of
// the same kind sets again.
TEST_F(MapPostureOperatorMtTest, LastZoomSurvivesMoreQueuedWritesThanTheQueueHolds) {
  CMapPostureOperator* facet = map().parts().postures.getPostureOperator();
  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  ASSERT_TRUE(facet->getMapCenter(x0, y0, z0));
  constexpr int kMoves = 100;  // 200 centre and roll writes
  std::thread zoomer([&] { facet->setZoomLevel(14.0f); });
  zoomer.join();
  std::thread mover([&] {
    for (int i = 1; i <= kMoves; ++i) {
      facet->setMapCenter(x0 + 10.0 * i, y0, z0);
      facet->setRollAngle(static_cast<float>(i));
    }
  });
  mover.join();
  EXPECT_FLOAT_EQ(facet->getZoomLevel(), 14.0f);
  Frame();

  double x = 0.0, y = 0.0, z = 0.0;
  float zoom = 0.0f, roll = 0.0f;
  logic_.runSync([&] {
    EXPECT_EQ(0, map().getMessageManager()->getMessageCount(MapMessageTypePosture));
    map().parts().postures.getMapPosture()->getMapCenter(x, y, z);
    zoom = map().parts().postures.getMapPosture()->getZoomLevel();
    roll = map().parts().postures.getMapPosture()->getRollAngle();
  });
  EXPECT_FLOAT_EQ(zoom, 14.0f);
  EXPECT_NEAR(x, x0 + 10.0 * kMoves, 1.0);
  EXPECT_NEAR(roll, static_cast<float>(kMoves), 1e-3f);
  // The host copy and the view agree.
  EXPECT_FLOAT_EQ(facet->getZoomLevel(), 14.0f);
}

TEST_F(MapPostureOperatorMtTest, WritersAndFramesRaceWithoutTearingThePosture) {
  CMapPostureOperator* facet = map().parts().postures.getPostureOperator();
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  std::function<void()> frame;
  frame = [&] {
    map().parts().frameStep.Culling(20);
    ++frames;
    if (!stop.load()) logic_.post(frame);
  };
  logic_.post(frame);

  double x0 = 0.0, y0 = 0.0, z0 = 0.0;
  ASSERT_TRUE(facet->getMapCenter(x0, y0, z0));
  std::thread zoomer([&] {
    for (int i = 0; i < 200; ++i) {
      const float level = 8.0f + static_cast<float>(i % 8);
      facet->setZoomLevel(level);
      const float read = facet->getZoomLevel();
      EXPECT_GE(read, 3.0f);
      EXPECT_LE(read, 20.0f);
    }
    facet->setZoomLevel(14.0f);
  });
  std::thread mover([&] {
    for (int i = 0; i < 200; ++i) {
      facet->setMapCenter(x0 + 10.0 * i, y0, z0);
      facet->setRollAngle(static_cast<float>(i));
    }
    facet->setMapCenter(x0 + 5000.0, y0, z0);
    facet->setRollAngle(30.0f);
  });
  zoomer.join();
  mover.join();
  stop.store(true);
  Frame();
  Frame();
  EXPECT_GE(frames.load(), 1);

  // The last writes win in the view.
  double x = 0.0, y = 0.0, z = 0.0;
  float zoom = 0.0f, roll = 0.0f;
  logic_.runSync([&] {
    map().parts().postures.getMapPosture()->getMapCenter(x, y, z);
    zoom = map().parts().postures.getMapPosture()->getZoomLevel();
    roll = map().parts().postures.getMapPosture()->getRollAngle();
  });
  EXPECT_NEAR(x, x0 + 5000.0, 1.0);
  EXPECT_FLOAT_EQ(zoom, 14.0f);
  EXPECT_NEAR(roll, 30.0f, 1e-3f);
}

}  // namespace
}  // namespace veld
