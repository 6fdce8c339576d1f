// Performance schedules by map-view id: once per store without force, id 0's
// schedule for a view without one of its own with force.
#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

#include <memory>

#include "gtest/gtest.h"

namespace veld {
namespace {

std::shared_ptr<DevicePerfConfig> Schedule(int32_t mapViewId, int32_t level, int32_t mask = 1, int32_t action = 7) {
  auto schedule = std::make_shared<DevicePerfConfig>();
  schedule->mapViewId = mapViewId;
  schedule->level = level;
  schedule->sectionMask = mask;
  schedule->actionId = action;
  return schedule;
}

TEST(MapPerfScheduleWrapperTest, WithoutForceAScheduleComesBackOncePerStore) {
  MapPerfScheduleWrapper wrapper;
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 3), nullptr);
  EXPECT_EQ(wrapper.GetPerfSchedule(true, 3), nullptr);  // nothing stored at all

  std::shared_ptr<DevicePerfConfig> first = Schedule(3, 1);
  ASSERT_TRUE(wrapper.StorePerfSchedule(first));
  std::shared_ptr<DevicePerfConfig> got = wrapper.GetPerfSchedule(false, 3);
  EXPECT_EQ(got, first);  // shared, not copied
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 3), nullptr);
  // A forced look-up still answers the current one.
  EXPECT_EQ(wrapper.GetPerfSchedule(true, 3), first);

  std::shared_ptr<DevicePerfConfig> second = Schedule(3, 2);
  ASSERT_TRUE(wrapper.StorePerfSchedule(second));
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 3), second);
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 3), nullptr);

  // Schedules without a section or an action id are not stored.
  EXPECT_FALSE(wrapper.StorePerfSchedule(Schedule(3, 9, 0, 7)));
  EXPECT_FALSE(wrapper.StorePerfSchedule(Schedule(3, 9, 1, 0)));
  EXPECT_FALSE(wrapper.StorePerfSchedule(nullptr));
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 3), nullptr);
}

TEST(MapPerfScheduleWrapperTest, WithForceAnIdWithoutAFlagGetsIdZerosSchedule) {
  MapPerfScheduleWrapper wrapper;
  std::shared_ptr<DevicePerfConfig> every = Schedule(0, 1);
  ASSERT_TRUE(wrapper.StorePerfSchedule(every));
  // Id 5 was never stored under: no flag, so nothing without force ...
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 5), nullptr);
  // ... id 0's with force, which marks 5 fetched ...
  EXPECT_EQ(wrapper.GetPerfSchedule(true, 5), every);
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 5), nullptr);
  // ... and id 0's own flag is untouched by that.
  EXPECT_EQ(wrapper.GetPerfSchedule(false, 0), every);

  // Neither the id nor id 0: nothing, and the id's flag stays as it was.
  MapPerfScheduleWrapper other;
  ASSERT_TRUE(other.StorePerfSchedule(Schedule(4, 1)));
  EXPECT_EQ(other.GetPerfSchedule(true, 6), nullptr);
  std::shared_ptr<DevicePerfConfig> own = other.GetPerfSchedule(false, 4);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->mapViewId, 4);
}

TEST(MapPerfScheduleWrapperTest, JsonSchedulesAreNotReadYet) {
  MapPerfScheduleWrapper wrapper;
  EXPECT_FALSE(wrapper.OnPerfSchedule(0, "{\"mapviewid\":1,\"actionId\":3}"));
  EXPECT_EQ(wrapper.GetPerfSchedule(true, 1), nullptr);
}

}  // namespace
}  // namespace veld
