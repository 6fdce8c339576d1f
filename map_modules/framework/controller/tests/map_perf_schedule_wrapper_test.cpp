// Performance schedules by map-view id: once per store without force, id 0's
// schedule for a view without one of its own with force; schedule messages
// with their grades, levels and built-in documents; the completion reported
// to the scheduler; the debug file.
#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/framework/controller/map_perf_documents.h"
#include "map_modules/framework/view_framework/map_perf_config_parser.h"
#include "qtk/tests/temp_dir.h"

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

// The scheduler's side: the completions it heard of.
class PerfWrapCenter : public orvo_app::IPerfSchedule {
 public:
  void OnPerfScheduleDone(int32_t actionId) override { done.push_back(actionId); }
  std::vector<int32_t> done;
};

TEST(MapPerfScheduleWrapperTest, BuiltInDocumentsFollowGradeAndLevel) {
  struct Row {
    int32_t flags;
    int32_t fps;
    float resolution;
    bool lowMemory;
    bool light;
    size_t lods;
    size_t trees;
  };
  const Row rows[kBuiltinPerfDocumentCount] = {
      {0xD5, 50, 0.9f, false, true, 2, 3},  {0xC5, 40, 0.85f, false, true, 0, 3},  {0xC5, 30, 0.8f, true, true, 0, 3},
      {0xD5, 40, 0.8f, false, true, 2, 2},  {0xD5, 35, 0.75f, false, true, 2, 2},  {0xD5, 30, 0.7f, true, true, 2, 2},
      {0x95, 30, 0.8f, false, true, 2, 0},  {0x95, 30, 0.75f, false, true, 2, 0},  {0x95, 30, 0.7f, true, true, 2, 0},
      {0x14, 30, 0.8f, false, false, 2, 0}, {0x14, 30, 0.75f, false, false, 2, 0}, {0x14, 30, 0.7f, true, false, 2, 0},
  };
  for (int32_t index = 0; index < kBuiltinPerfDocumentCount; ++index) {
    const char* text = GetBuiltinPerfDocument(index);
    ASSERT_NE(nullptr, text);
    DevicePerfConfig config;
    ASSERT_TRUE(MapPerfConfigParser().ParseText(text, strlen(text), config)) << index;
    const Row& row = rows[index];
    EXPECT_EQ(row.flags, config.sectionMask) << index;
    EXPECT_EQ(row.fps, config.performance.fps) << index;
    EXPECT_FLOAT_EQ(row.resolution, config.performance.resolution) << index;
    EXPECT_EQ(row.lowMemory, config.performance.lowMemory) << index;
    EXPECT_EQ(row.light, config.light.enable) << index;
    EXPECT_EQ(row.lods, config.displayLods.size()) << index;
    EXPECT_EQ(row.trees, config.trees.size()) << index;
    EXPECT_FLOAT_EQ(0.0f, config.performance.farPlane) << index;
    EXPECT_FALSE(config.light.fog) << index;
    // The precision entry is on except for the documents without grade.
    if (row.lods == 2) {
      EXPECT_EQ(index < 9, config.displayLods[0].enable) << index;
    }
  }
  EXPECT_EQ(nullptr, GetBuiltinPerfDocument(-1));
  EXPECT_EQ(nullptr, GetBuiltinPerfDocument(kBuiltinPerfDocumentCount));
}

TEST(MapPerfScheduleWrapperTest, AMessageSelectsTheDocumentOfItsGradeAndLevel) {
  MapPerfScheduleWrapper wrapper;
  ASSERT_TRUE(wrapper.HandlePerfSchedule(3, R"({"actionGroup":"middle","actionId":7,"actionName":"level_2"})"));
  std::shared_ptr<DevicePerfConfig> config = wrapper.GetPerfSchedule(true, 5);
  ASSERT_NE(nullptr, config);
  EXPECT_EQ(kPerfGradeMiddle, config->grade);
  EXPECT_EQ("device_grade_middle3", config->name);
  EXPECT_EQ(1, config->level);
  EXPECT_EQ(7, config->actionId);
  EXPECT_EQ(0, config->mapViewId);
  EXPECT_EQ("middle", config->actionGroup);
  EXPECT_EQ("level_2", config->actionName);
  EXPECT_EQ(35, config->performance.fps);  // document 4
  EXPECT_FLOAT_EQ(0.75f, config->performance.resolution);
  EXPECT_EQ(0u, GetLifecycleTrace(kPerfScheduleTraceSlot).find("perf [1][1,1,0,1,1,1,1,0]-"));
}

TEST(MapPerfScheduleWrapperTest, MessagesWithoutSectionsOrActionOrTheirTextsAreNotStored) {
  struct Case {
    const char* message;
    bool stored;
    int32_t grade;
    int32_t level;
    int32_t view;
  };
  const Case cases[] = {
      {R"({"actionGroup":"high","actionId":3,"actionName":"level_3"})", true, 0, 2, 0},
      {R"({"actionGroup":"low","actionId":3,"actionName":"level_1","mapviewid":4})", true, 2, 0, 4},
      // Unmatched texts: grade none, level 0, document 9.
      {R"({"actionGroup":"HIGH","actionId":3,"actionName":"level_9"})", true, 3, 0, 0},
      {R"({"actionGroup":"middle","actionId":0,"actionName":"level_2"})", false, 0, 0, 0},
      {R"({"actionId":3,"actionName":"level_2"})", false, 0, 0, 0},
      {R"({"actionGroup":"middle","actionId":"3","actionName":"level_2"})", false, 0, 0, 0},
      {R"({"actionGroup":"middle","actionId":3,"actionName":2})", false, 0, 0, 0},
      {R"(["actionGroup","middle"])", false, 0, 0, 0},
      {R"({"actionGroup":"middle","actionId":3)", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {nullptr, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MapPerfScheduleWrapper wrapper;
    const std::string name = c.message != nullptr ? c.message : "null";
    EXPECT_EQ(c.stored, wrapper.HandlePerfSchedule(0, c.message)) << name;
    std::shared_ptr<DevicePerfConfig> config = wrapper.GetPerfSchedule(true, c.view);
    EXPECT_EQ(c.stored, config != nullptr) << name;
    if (config == nullptr) continue;
    EXPECT_EQ(c.grade, config->grade) << name;
    EXPECT_EQ(c.level, config->level) << name;
    EXPECT_EQ(c.view, config->mapViewId) << name;
  }
}

TEST(MapPerfScheduleWrapperTest, TheNewerMessageOfAViewIsTakenOnce) {
  MapPerfScheduleWrapper wrapper;
  wrapper.OnPerfSchedule(0, R"({"actionGroup":"high","actionId":1,"actionName":"level_1","mapviewid":2})");
  wrapper.OnPerfSchedule(0, R"({"actionGroup":"low","actionId":2,"actionName":"level_1","mapviewid":2})");
  std::shared_ptr<DevicePerfConfig> taken = wrapper.GetPerfSchedule(false, 2);
  ASSERT_NE(nullptr, taken);
  EXPECT_EQ(2, taken->actionId);
  EXPECT_EQ(nullptr, wrapper.GetPerfSchedule(false, 2));
  // A message without a view reaches, per frame, only the view of id 0.
  wrapper.OnPerfSchedule(0, R"({"actionGroup":"high","actionId":3,"actionName":"level_1"})");
  EXPECT_EQ(nullptr, wrapper.GetPerfSchedule(false, 2));
  ASSERT_NE(nullptr, wrapper.GetPerfSchedule(false, 0));
  EXPECT_EQ(3, wrapper.GetPerfSchedule(true, 9)->actionId);
}

TEST(MapPerfScheduleWrapperTest, CompletionsReachTheSchedulerForPositiveActionsOnly) {
  MapPerfScheduleWrapper wrapper;
  wrapper.NotifyPerfScheduleDone(7);  // no scheduler: only logged
  PerfWrapCenter center;
  wrapper.setScheduleCenter(&center);
  wrapper.NotifyPerfScheduleDone(7);
  wrapper.NotifyPerfScheduleDone(0);
  wrapper.NotifyPerfScheduleDone(-2);
  EXPECT_EQ(std::vector<int32_t>{7}, center.done);
}

TEST(MapPerfScheduleWrapperTest, TheDebugFileIsReadOnlyWhenSwitchedOnAndSomethingIsStored) {
  qtk_test::TempDir dir("perf-schedule-debug");
  const std::string path = dir / MapPerfScheduleWrapper::kDebugFileName;
  auto write = [&path](const std::string& text) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  };
  write(R"({"actionGroup":"low","actionId":5,"actionName":"level_3","mapviewid":6})");
  MapPerfScheduleWrapper wrapper(dir.path());
  // Nothing stored: the forced take does not read the file.
  wrapper.setDebugFileEnabled(true);
  EXPECT_EQ(nullptr, wrapper.GetPerfSchedule(true, 6));
  ASSERT_TRUE(wrapper.HandlePerfSchedule(0, R"({"actionGroup":"high","actionId":1,"actionName":"level_1"})"));
  // Switched off: the stored one.
  wrapper.setDebugFileEnabled(false);
  EXPECT_EQ(1, wrapper.GetPerfSchedule(true, 6)->actionId);
  // Switched on: the file's schedule, stored under its own view.
  wrapper.setDebugFileEnabled(true);
  EXPECT_EQ(5, wrapper.GetPerfSchedule(true, 6)->actionId);
  // A file too long is not read.
  write(std::string(static_cast<size_t>(kPerfDebugFileMaxBytes) + 1, ' '));
  ASSERT_TRUE(
      wrapper.HandlePerfSchedule(0, R"({"actionGroup":"high","actionId":8,"actionName":"level_1","mapviewid":6})"));
  EXPECT_EQ(8, wrapper.GetPerfSchedule(true, 6)->actionId);
}

}  // namespace
}  // namespace veld
