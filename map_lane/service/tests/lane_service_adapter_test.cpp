/*
 * Checks the lane log function, the service adapter with its perf and lifecycle parts, the
 * observer registry and the set of attached scenes. A recording service stands in for the engine:
 * tests attach it through the adapter, trigger host events and compare what reached it. The
 * observer registry and the attached scenes are process-wide, so tests that touch them must leave
 * them empty for the tests that follow.
 */
#include "map_lane/service/lane_service_adapter.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_lane/service/lane_service_log.h"
#include "map_lane/service/tests/lane_log_capture.h"
#include "qtk/host_hooks.h"

namespace lane {
namespace {

// Records what the engine calls on it.
class RecordingService : public ILaneEngineService {
 public:
  bool getLaneCoverage(const LaneScreenRect*, double* area) override {
    *area = 0.0;
    return false;
  }
  // The text is copied into a string, so the record does not depend on how long the caller's
  // buffer lives.
  void applyPerfSchedule(int32_t level, const char* schedule) override { schedules.emplace_back(level, schedule); }
  void applyScheduleContext(void* context) override { contexts.push_back(context); }
  void setParameter(int32_t id, const void* value) override {
    // Reads each value as a bool, so this service only suits parameters that are passed as a
    // pointer to one.
    parameters.emplace_back(id, *static_cast<const bool*>(value));
  }
  void setPathManager(const veld::path::IPathManager* manager) override { pathManagers.push_back(manager); }

  std::vector<std::pair<int32_t, std::string>> schedules;
  std::vector<void*> contexts;
  std::vector<std::pair<int32_t, bool>> parameters;
  std::vector<const veld::path::IPathManager*> pathManagers;
};

using lane_test::LogCapture;

// Calls laneHostLogV the way the printf-like log functions do.
void HostLog(uint32_t level, uint32_t group, size_t lineBytes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  laneHostLogV(level, group, "module", "tag", "function", 7, lineBytes, format, args);
  va_end(args);
}

TEST(LaneHostLog, PassesItsFieldsAndCutsTheLine) {
  struct Line {
    uint32_t level;
    uint32_t group;
    std::string module;
    std::string tag;
    std::string text;
  };
  class Logger : public qtk::IHostLogger {
   public:
    void Log(uint32_t level, int, uint32_t group, const char* module, const char* tag, const char*, int,
             const char* format, ...) override {
      // Larger than the longest line of 512 bytes, so any cut seen in the text was made by
      // laneHostLogV and not here.
      char text[1024];
      va_list args;
      va_start(args, format);
      vsnprintf(text, sizeof(text), format, args);
      va_end(args);
      lines.push_back(Line{level, group, module, tag, text});
    }
    std::vector<Line> lines;
  };
  HostLog(8, 4, 256, "no logger: %d", 1);  // nothing to call, nothing breaks
  Logger logger;
  qtk::HostHooks* previous = qtk::HostHooks::Installed();
  qtk::HostHooks hooks;
  hooks.SetLogger(&logger);
  qtk::HostHooks::Install(&hooks);
  const std::string long_text(900, 'x');
  // The limit of 256 includes the terminating zero, which leaves 255 characters of the 900.
  HostLog(16, 4, 256, "%s", long_text.c_str());
  HostLog(8, 2, 4096, "%s", long_text.c_str());  // no more than the longest line
  HostLog(8, 2, 0, "%s", long_text.c_str());     // an empty line, not an unended one
  HostLog(8, 2, 64, "short %d", 42);
  // The hooks go back before the first assertion: a failed ASSERT leaves the test at once, and
  // hooks left installed would then point to destroyed locals.
  qtk::HostHooks::Install(previous);

  ASSERT_EQ(logger.lines.size(), 4u);
  EXPECT_EQ(logger.lines[0].level, 16u);
  EXPECT_EQ(logger.lines[0].group, 4u);
  EXPECT_EQ(logger.lines[0].module, "module");
  EXPECT_EQ(logger.lines[0].tag, "tag");
  EXPECT_EQ(logger.lines[0].text, std::string(255, 'x'));
  EXPECT_EQ(logger.lines[1].text.size(), kLaneHostLogMaxBytes - 1);
  EXPECT_EQ(logger.lines[2].text, "");
  EXPECT_EQ(logger.lines[3].text, "short 42");
}

TEST(LaneServiceAdapter, DetachNamingAnotherEngineKeepsTheMainService) {
  LogCapture capture;
  LaneServiceAdapter adapter;
  RecordingService five;
  adapter.setLaneService(&five, 5);
  LaneServiceAdatperInfo* main = adapter.getMainServiceInfo();

  // The record belongs to engine 5, so a null service for engine 7 must leave both the record and
  // the perf position alone.
  adapter.setLaneService(nullptr, 7);
  EXPECT_EQ(adapter.getMainServiceInfo(), main) << "the main record lives as long as the adapter";
  EXPECT_EQ(main->getService(), &five);
  EXPECT_EQ(main->getEngineID(), 5);
  EXPECT_EQ(adapter.perfAdapter()->entry(kSchedulingMain).m_service, &five) << "an ignored detach changes nothing";
  // The null pointer is expected in the form "(nil)", which is how glibc prints it with %p;
  // another C library may print it differently.
  EXPECT_TRUE(capture.logger.has("LaneServiceAdapter: reused service=(nil), engineID=7, schedulingPos:0"));
  EXPECT_EQ(adapter.lifecycleCallback()->mainLEService, nullptr) << "the lifecycle callback follows every call";

  // This time the id matches the record's owner, so the record returns to null and -1. It is the
  // same object as before, which is why the pointer taken earlier can still be used.
  adapter.setLaneService(nullptr, 5);
  EXPECT_EQ(main->getService(), nullptr);
  EXPECT_EQ(main->getEngineID(), -1);
  EXPECT_EQ(adapter.perfAdapter()->entry(kSchedulingMain).m_service, nullptr);
}

TEST(LaneServiceAdapter, SchedulesAndContextsWaitForAServiceAndReachItAtOnce) {
  LaneServiceAdapter adapter;
  LanePerfScheduleAdapter* perf = adapter.perfAdapter();
  RecordingService early;
  perf->setILaneEngineService(&early, kSchedulingMain);
  EXPECT_TRUE(early.schedules.empty()) << "no schedule was received yet";
  // Emptied again so that the next schedule finds no service in either position and has to wait.
  perf->setILaneEngineService(nullptr, kSchedulingMain);

  perf->OnPerfSchedule(2, "{\"actionId\":4}");
  int context = 0;
  perf->setScheduleContext(&context);
  // With no service attached, the schedule and the context each leave a mark in both positions;
  // one flag is checked in each.
  EXPECT_TRUE(perf->entry(kSchedulingMain).m_dirty);
  EXPECT_TRUE(perf->entry(kSchedulingVice).m_contextDirty);

  RecordingService main;
  adapter.setLaneService(&main, 1);
  // Attaching alone delivers what was waiting: one schedule with its level and text, and the
  // context.
  ASSERT_EQ(main.schedules.size(), 1u);
  EXPECT_EQ(main.schedules[0], std::make_pair(2, std::string("{\"actionId\":4}")));
  EXPECT_EQ(main.contexts, std::vector<void*>{&context});
  EXPECT_FALSE(perf->entry(kSchedulingMain).m_dirty);
  EXPECT_TRUE(perf->entry(kSchedulingVice).m_dirty) << "the vice position still waits";

  // The main position now has a service, so this schedule reaches it directly without another
  // attach.
  perf->OnPerfSchedule(3, "next");
  ASSERT_EQ(main.schedules.size(), 2u);
  EXPECT_EQ(main.schedules[1].first, 3);
  EXPECT_TRUE(early.schedules.empty());
}

TEST(LaneServiceAdapter, ViceRecordsPerEngineAndTheViceSlotFollowsTheLatestCall) {
  LaneServiceAdapter adapter;
  RecordingService a;
  RecordingService b;
  adapter.setLaneViceService(&a, 3);
  adapter.setLaneViceService(&b, 4);
  ASSERT_NE(adapter.getViceServiceInfo(3), nullptr);
  ASSERT_NE(adapter.getViceServiceInfo(4), nullptr);
  EXPECT_EQ(adapter.getViceServiceInfo(3)->getService(), &a);
  EXPECT_EQ(adapter.getViceServiceInfo(4)->getService(), &b);
  // There is one vice position for all engines, so the second call replaced the first service
  // there, while both records remain.
  EXPECT_EQ(adapter.perfAdapter()->entry(kSchedulingVice).m_service, &b);
  EXPECT_EQ(adapter.getViceServiceInfo(5), nullptr);

  // Engine 3's detach removes its record and empties the vice slot.
  adapter.setLaneViceService(nullptr, 3);
  EXPECT_EQ(adapter.getViceServiceInfo(3), nullptr);
  EXPECT_EQ(adapter.getViceServiceInfo(4)->getService(), &b);
  // The position held engine 4's service, yet the latest call passed null, so it is emptied even
  // though engine 4's record stays.
  EXPECT_EQ(adapter.perfAdapter()->entry(kSchedulingVice).m_service, nullptr);
  EXPECT_EQ(adapter.perfAdapter()->entry(kSchedulingMain).m_service, nullptr) << "the main slot is not touched";
}

TEST(LaneServiceAdapter, PerfPositionsOutsideTheTableAreIgnored) {
  LanePerfScheduleAdapter perf;
  RecordingService s;
  // A schedule is received first, because attaching to a valid position would deliver it; an empty
  // list below therefore shows that the calls were ignored.
  perf.OnPerfSchedule(1, "x");
  // Valid positions are 0 and 1, so these are one below, one past the end and one far outside.
  for (int32_t pos : {-1, 2, 7}) perf.setILaneEngineService(&s, pos);
  EXPECT_TRUE(s.schedules.empty());
  EXPECT_EQ(perf.entry(kSchedulingMain).m_service, nullptr);
  EXPECT_EQ(perf.entry(kSchedulingVice).m_service, nullptr);
}

TEST(LaneServiceAdapter, LifecycleAndPathManagerReachTheMainService) {
  LaneServiceAdapter adapter;
  // An arbitrary address that is only passed along and compared; the recording service never
  // dereferences it.
  const auto* manager = reinterpret_cast<const veld::path::IPathManager*>(0x1234);
  adapter.setPathManager(manager);  // no service: nothing to call
  adapter.lifecycleCallback()->onEnterBackground();

  RecordingService main;
  adapter.setLaneService(&main, 2);
  adapter.setPathManager(manager);
  EXPECT_EQ(main.pathManagers, std::vector<const veld::path::IPathManager*>{manager});
  adapter.lifecycleCallback()->onEnterBackground();
  adapter.lifecycleCallback()->onEnterForeground();
  // The background call sends true and the foreground call false. The earlier call made without a
  // service left no trace.
  const std::vector<std::pair<int32_t, bool>> expected = {{kLaneParamBackground, true}, {kLaneParamBackground, false}};
  EXPECT_EQ(main.parameters, expected);
}

TEST(LaneObserverRegistry, KeepsOnePointerOnceInOrderAndLivesWithTheAdapter) {
  int first = 0;
  int second = 0;
  int third = 0;
  {
    LaneServiceAdapter adapter;
    LaneObserverRegistry* registry = adapter.getObserverRegistry();
    ASSERT_EQ(registry, LaneObserverRegistry::getInstance());
    registry->addObserver(&first);
    registry->addObserver(&first);
    registry->addObserver(nullptr);
    registry->addObserver(&second);
    registry->addObserver(&third);
    registry->removeObserver(&second);
    // The second removal finds nothing and must leave the others as they are.
    registry->removeObserver(&second);
    EXPECT_EQ(registry->observers(), (std::vector<void*>{&first, &third}));
  }
  // The adapter took the registry with it: a new one starts empty.
  EXPECT_TRUE(LaneObserverRegistry::getInstance()->observers().empty());
  // The check above made a registry that no adapter holds, so it has to be destroyed by hand.
  LaneObserverRegistry::destroyInstance();
}

// Two adapters at once (the map module's tests make a second module): the
// registry outlives the first and goes with the last.
TEST(LaneObserverRegistry, StaysValidWhileAnyAdapterHoldsIt) {
  int observer = 0;
  auto first = std::make_unique<LaneServiceAdapter>();
  LaneServiceAdapter second;
  ASSERT_EQ(first->getObserverRegistry(), second.getObserverRegistry());
  // Only the first adapter's hold is given back here; the second still has its own, so its pointer
  // stays valid.
  first.reset();
  second.getObserverRegistry()->addObserver(&observer);
  EXPECT_EQ(second.getObserverRegistry()->observers(), std::vector<void*>{&observer});
}

TEST(LaneAttachedScenes, OwnerIdsComeAndGo) {
  EXPECT_FALSE(LaneAttachedScenes::contains(41));
  LaneAttachedScenes::add(41);
  LaneAttachedScenes::add(42);
  EXPECT_TRUE(LaneAttachedScenes::contains(41));
  LaneAttachedScenes::remove(41);
  // Removing an id that is already gone is allowed and must not disturb 42.
  LaneAttachedScenes::remove(41);
  EXPECT_FALSE(LaneAttachedScenes::contains(41));
  EXPECT_TRUE(LaneAttachedScenes::contains(42));
  // The set outlives this test, so the last id is taken out again.
  LaneAttachedScenes::remove(42);
}

}  // namespace
}  // namespace lane
