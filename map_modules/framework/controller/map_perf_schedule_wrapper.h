// The map controller's handler of performance schedules: the schedules the
// performance scheduler delivered, one per map-view id (id 0 for every
// view), each handed to its view once.
//
// Threads: the scheduler stores schedules on its own thread; the controller
// looks them up on the logic thread. One recursive mutex covers both maps,
// so the forced look-up's debug step may store a schedule while it holds it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "map_modules/base_api/device_perf_config.h"
#include "qtk/lock.h"

namespace orvo_app {
class IPerfSchedule;
}  // namespace orvo_app

namespace veld {

class MapPerfScheduleWrapper {
 public:
  // Name of the debug schedule file in the wrapper's directory.
  static constexpr char kDebugFileName[] = "orvo_perf_config.json";

  // `debugDirectory`: where ProcessDebug looks for its file (empty: none).
  explicit MapPerfScheduleWrapper(std::string debugDirectory = std::string());
  MapPerfScheduleWrapper(const MapPerfScheduleWrapper&) = delete;
  MapPerfScheduleWrapper& operator=(const MapPerfScheduleWrapper&) = delete;

  // Placeholder: reading the schedule's JSON text is not built yet; stores
  // nothing and answers false.
  bool OnPerfSchedule(int32_t code, const std::string& json);
  // Stores a parsed schedule under its map-view id and marks that id not yet
  // fetched; false (nothing stored) for null or a schedule whose section
  // mask or action id is 0.
  bool StorePerfSchedule(const std::shared_ptr<DevicePerfConfig>& schedule);
  // Passes the debug file's text, when it has any, to OnPerfSchedule with
  // code 0.
  void ProcessDebug();

  // The schedule for the view of `id`, shared with the wrapper, or empty.
  // Without `force` only a schedule stored under `id` since its last fetch;
  // with `force` the current one for `id`, else id 0's (after the debug
  // step). A schedule handed out marks `id` fetched.
  std::shared_ptr<DevicePerfConfig> GetPerfSchedule(bool force, int32_t id);

  // The host's performance scheduler that delivers the schedules (not
  // owned; null: none). Any thread.
  void setScheduleCenter(orvo_app::IPerfSchedule* center) { m_center.store(center, std::memory_order_release); }
  orvo_app::IPerfSchedule* getScheduleCenter() const { return m_center.load(std::memory_order_acquire); }

 private:
  qtk::Mutex m_mutex;
  std::unordered_map<int32_t, std::shared_ptr<DevicePerfConfig>> m_schedules;  // guarded by m_mutex
  std::unordered_map<int32_t, bool> m_fetched;                                 // guarded by m_mutex
  const std::string m_debugDirectory;
  std::atomic<orvo_app::IPerfSchedule*> m_center{nullptr};
};

}  // namespace veld
