// Gesture messages of a real map view reach its fluency statistics: while
// gesture statistics are on, every queued gesture message carries a tracker,
// the begin and end subtypes open and close the view's gesture, and a
// processed message reports its latency; with the statistics off nothing is
// attached.
#include "map_modules/framework/view/frame/gesture_message_tracker.h"

#include <gtest/gtest.h>

#include <memory>

#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/view/frame/fluency_statistics.h"
#include "map_modules/framework/view/frame/frame_measurement.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"

namespace veld {
namespace {

constexpr int32_t kGestureTrackerEngineId = 5;

uint64_t GestureTrackerTestClock() { return 5000; }

// A device without frame statistics: gesture statistics may be switched on,
// measurements run without frame figures.
class GestureTrackerTestDevice : public IFrameMeasurementSource {
 public:
  std::unique_ptr<IFrameMeasurement> createFrameMeasurement() override { return nullptr; }
  int32_t getDeviceTargetFrameRate() override { return 60; }
};

class GestureTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = maptest::MakeTestView(maptest::SameThreadViewInit(kGestureTrackerEngineId, 0, 32, 32), &resources_);
    ASSERT_NE(nullptr, manager());
    ASSERT_NE(nullptr, statistics());
    statistics()->setMeasurementSource(&device_);
    // The message factory, as the device binds it when the view starts.
    MapMessageBuilder* builder = map().getMessageBuilder();
    ASSERT_NE(nullptr, builder);
    auto factory = std::make_unique<MapMessageFactory>();
    MapMessageFactory* bound = factory.get();
    builder->setFactory(factory.release());  // the builder owns it from here
    ASSERT_TRUE(manager()->bindFactory(builder, bound));
  }
  CMapView& map() { return view_->getMapView(); }
  CMapMessageManager* manager() { return map().getMessageManager(); }
  FluencyStatistics* statistics() { return map().parts().frameStep.getFluency().getFluencyStatistics(); }

  // Queues a gesture of `type` (its subtype) and answers whether it got a
  // listener.
  bool AddGesture(int32_t type) {
    MapGesturePayload payload;
    payload.type = type;
    std::unique_ptr<IMapMessage> message = manager()->buildGestureMessage(&payload);
    if (message == nullptr) return false;
    IMapMessage* raw = message.get();
    manager()->add(std::move(message));
    // The queue holds it until the logic frame runs it.
    return raw->getListener() != nullptr;
  }

  GestureTrackerTestDevice device_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(GestureTrackingTest, QueuedGesturesCarryATrackerOnlyWhileGestureStatisticsAreOn) {
  statistics()->SetGestureEnable(false);
  EXPECT_FALSE(AddGesture(0));
  EXPECT_FALSE(statistics()->hasGesture());

  statistics()->SetGestureEnable(true);
  EXPECT_TRUE(AddGesture(kFluencyGestureBegin));
  EXPECT_TRUE(statistics()->hasGesture());  // on the logic thread at once
  EXPECT_TRUE(AddGesture(0));
  EXPECT_TRUE(AddGesture(kFluencyGestureEnd));
  EXPECT_FALSE(statistics()->hasGesture());
  manager()->removeAll();
}

TEST_F(GestureTrackingTest, AProcessedGestureMessageStartsTheGestureMeasurement) {
  statistics()->SetGestureEnable(true);
  ASSERT_TRUE(AddGesture(kFluencyGestureBegin));
  ASSERT_TRUE(AddGesture(1));
  EXPECT_EQ(kFluencyCreated, statistics()->gestureState());
  // The logic frame runs the queued messages: the counted one reports.
  manager()->getAtomicQueue()->process(&map(), map().getPosture());
  EXPECT_EQ(kFluencyMeasuring, statistics()->gestureState());
}

TEST_F(GestureTrackingTest, ATrackerStampsTheProcessedTime) {
  GestureMessageTracker tracker(statistics(), 0, 2, 1000, &GestureTrackerTestClock);
  EXPECT_TRUE(tracker.before(nullptr));
  tracker.after(nullptr);
  EXPECT_EQ(2u, tracker.subtype());
  EXPECT_EQ(5000u, tracker.processed());
  // Without statistics there is no tracker.
  EXPECT_EQ(nullptr, ViewGestureTracking(&map(), nullptr).createGestureTracker(0, 0, 0));
  EXPECT_FALSE(ViewGestureTracking(&map(), nullptr).isGestureTrackingOn());
}

}  // namespace
}  // namespace veld
