// The map controller's handler of performance schedules. Each schedule
// message of the host's performance scheduler names a device grade
// ("actionGroup": "high", "middle", "low") and a level within it
// ("actionName": "level_1" to "level_3"); the wrapper reads the built-in
// performance configuration document of that grade and level into a
// DevicePerfConfig and keeps the newest one per map-view id ("mapviewid", 0
// when absent) until a view takes it. Once a view applied it, the scheduler
// hears of its "actionId". A debug file in the map data directory can stand
// in for a message; it is read only while the debug-file switch is on.
//
// Threads: the scheduler delivers messages on its own thread; the controller
// takes configurations on the logic threads. Messages are parsed outside the
// lock; one recursive mutex covers both tables and the data path, so the
// forced take's debug step may store a configuration while it holds it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/perf_schedule_service.h"
#include "map_modules/base_api/device_perf_config.h"
#include "qtk/lock.h"

namespace veld {

// Lifecycle trace slot of the schedule's summary line.
inline constexpr int32_t kPerfScheduleTraceSlot = 5;
// Longest debug schedule file read (bytes); a longer file is ignored.
inline constexpr int64_t kPerfDebugFileMaxBytes = 64 * 1024;

class MapPerfScheduleWrapper : public orvo_app::IPerfScheduleHandler {
 public:
  // Name of the debug schedule file in the map data directory.
  static constexpr char kDebugFileName[] = "orvo_perf_config.json";

  // `dataPath`: the map data directory of the debug file (empty: none).
  explicit MapPerfScheduleWrapper(std::string dataPath = std::string());
  ~MapPerfScheduleWrapper() override = default;
  MapPerfScheduleWrapper(const MapPerfScheduleWrapper&) = delete;
  MapPerfScheduleWrapper& operator=(const MapPerfScheduleWrapper&) = delete;

  // A schedule message of the host (any thread).
  void OnPerfSchedule(int32_t code, const char* json) override { HandlePerfSchedule(code, json); }
  // Builds the configuration of a message and stores it; true when stored.
  // A text that is not a JSON object, or lacks "actionGroup" or
  // "actionName" as texts or "actionId" as a number, stores nothing; so does
  // a configuration whose section mask or action id is 0.
  bool HandlePerfSchedule(int32_t code, const char* json);
  // Stores a configuration under its map-view id and marks that id not yet
  // taken; false (nothing stored) for null or a configuration whose section
  // mask or action id is 0.
  bool StorePerfSchedule(const std::shared_ptr<DevicePerfConfig>& schedule);
  // Passes the debug file's text, when the switch is on and the file holds
  // at most kPerfDebugFileMaxBytes, to HandlePerfSchedule with code 0.
  void ProcessDebug();

  // The configuration for the view of `id`, shared with the wrapper, or
  // empty; nothing at all while no configuration is stored. Without `force`
  // only one stored under `id` since its last take; with `force` (a view
  // being created) the debug file is read first, then the one of `id`, else
  // id 0's. A configuration handed out marks `id` taken.
  std::shared_ptr<DevicePerfConfig> GetPerfSchedule(bool force, int32_t id);

  // Tells the scheduler that a view applied the action of `actionId`; only
  // logs for an id of 0 or less or without a scheduler.
  void NotifyPerfScheduleDone(int32_t actionId);

  // The host's performance scheduler (not owned; null: none). Any thread.
  void setScheduleCenter(orvo_app::IPerfSchedule* center) { m_center.store(center, std::memory_order_release); }
  orvo_app::IPerfSchedule* getScheduleCenter() const { return m_center.load(std::memory_order_acquire); }
  // The map data directory of the debug file (set at initialisation).
  void setDataPath(const std::string& path);
  // The debug-file switch (off by default).
  void setDebugFileEnabled(bool on) { m_debugFile.store(on, std::memory_order_release); }

  // Grade, grade name and level of the schedule texts; unmatched texts leave
  // the outputs unchanged.
  static void GradeOfGroup(const char* group, int32_t* grade, std::string* gradeName);
  static void LevelOfName(const char* name, int32_t* level);

 private:
  qtk::Mutex m_mutex;
  std::unordered_map<int32_t, std::shared_ptr<DevicePerfConfig>> m_schedules;  // guarded by m_mutex
  std::unordered_map<int32_t, bool> m_taken;                                   // guarded by m_mutex
  std::string m_dataPath;                                                      // guarded by m_mutex
  std::atomic<orvo_app::IPerfSchedule*> m_center{nullptr};
  std::atomic<bool> m_debugFile{false};
};

}  // namespace veld
