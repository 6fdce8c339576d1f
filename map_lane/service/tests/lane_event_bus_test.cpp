/*
 * Checks single-threaded bookkeeping of the event bus: who is counted, who is called and when an
 * event id disappears. Each test subscribes recording listeners to a bus of its own, publishes,
 * and compares the recorded calls or the bus's counts.
 */
#include "map_lane/service/lane_event_bus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lane {
namespace {

class Recorder : public LaneEventListener {
 public:
  // Keeps the argument's address and not its value, so the tests check that the publisher's own
  // pointer arrives.
  void onLaneEvent(int32_t eventId, const void* argument) override { calls.emplace_back(eventId, argument); }
  std::vector<std::pair<int32_t, const void*>> calls;
};

// Each test uses a bus of its own, so that the process-wide one stays
// untouched.
TEST(LaneEventBus, DeliversOncePerListenerWithTheEventsOwnId) {
  LaneEventBus bus;
  Recorder a;
  Recorder b;
  bus.publish(kLaneEventCloudStyleReady, nullptr);  // no subscribers: nothing happens

  bus.subscribe(kLaneEventCloudStyleReady, &a);
  bus.subscribe(kLaneEventCloudStyleReady, &a);
  bus.subscribe(kLaneEventStyleAvailable, &a);
  bus.subscribe(kLaneEventStyleAvailable, &b);
  bus.subscribe(kLaneEventStyleAvailable, nullptr);
  // The repeated subscription of the same listener counts once, and the null listener below is not
  // counted.
  EXPECT_EQ(bus.listenerCount(kLaneEventCloudStyleReady), 1u);
  EXPECT_EQ(bus.listenerCount(kLaneEventStyleAvailable), 2u);

  const bool ready = true;
  bus.publish(kLaneEventCloudStyleReady, &ready);
  bus.publish(kLaneEventStyleAvailable, &ready);
  const std::vector<std::pair<int32_t, const void*>> expectedA = {{kLaneEventCloudStyleReady, &ready},
                                                                  {kLaneEventStyleAvailable, &ready}};
  EXPECT_EQ(a.calls, expectedA);
  EXPECT_EQ(b.calls, (std::vector<std::pair<int32_t, const void*>>{{kLaneEventStyleAvailable, &ready}}));
}

TEST(LaneEventBus, AnIdLeavesWithItsLastListenerAndComesBack) {
  LaneEventBus bus;
  Recorder a;
  Recorder b;
  bus.unsubscribe(kLaneEventServiceState, &a);  // not registered: nothing changes
  EXPECT_FALSE(bus.hasEvent(kLaneEventServiceState));

  bus.subscribe(kLaneEventServiceState, &a);
  bus.subscribe(kLaneEventServiceState, &b);
  bus.unsubscribe(kLaneEventServiceState, &a);
  EXPECT_TRUE(bus.hasEvent(kLaneEventServiceState));
  bus.unsubscribe(kLaneEventServiceState, &b);
  EXPECT_FALSE(bus.hasEvent(kLaneEventServiceState));
  const int32_t state = 17;
  bus.publish(kLaneEventServiceState, &state);
  // Both calls stay empty because the id had no listener left when the state was published.
  EXPECT_TRUE(a.calls.empty());
  EXPECT_TRUE(b.calls.empty());

  bus.subscribe(kLaneEventServiceState, &b);
  bus.publish(kLaneEventServiceState, &state);
  // One call, not two: the event published while nobody listened is not replayed to a later
  // subscriber.
  EXPECT_EQ(b.calls.size(), 1u);
}

}  // namespace
}  // namespace lane
