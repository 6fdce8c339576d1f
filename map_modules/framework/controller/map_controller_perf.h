// The map controller's side of the performance schedule and its watchdog:
// the schedule wrapper over the host's schedule centre, the configuration a
// view takes when it is created, the configurations the logic frame routes
// to the views of a device (each to the view it names, one that names none
// to the main map), and the watchdog of long-running work.
//
// Threads: the schedules are taken on the devices' logic threads; the
// wrapper serialises itself.
#pragma once

#include <memory>

#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

namespace orvo_app {
class IPerfSchedule;
}  // namespace orvo_app

namespace veld {

class CZvOrvoController;
class MonitorManger;
class CGLRenderDevice;
class CMapView;
class MapCloudConfigParam;

class MapControllerPerf {
 public:
  explicit MapControllerPerf(CZvOrvoController& controller);
  ~MapControllerPerf();
  MapControllerPerf(const MapControllerPerf&) = delete;
  MapControllerPerf& operator=(const MapControllerPerf&) = delete;

  void setPerfScheduleCenter(orvo_app::IPerfSchedule* center);
  // The wrapper, for the host (logged).
  MapPerfScheduleWrapper* getPerfScheduleWrapper();
  // The wrapper, for the controller's set-up.
  MapPerfScheduleWrapper& schedule() { return m_perfSchedule; }
  // A new view takes the performance configuration of its engine id (else
  // id 0's), with its grade as integer 26, and applies it.
  void applyInitialPerfSchedule(CMapView* view);
  // Once per logic frame of a device that holds the main map: every live
  // view takes the performance configuration stored for its engine id since
  // its last take (the main map also one stored for no view), with its
  // level as integer 27; the main map and a car display view with boolean
  // 288 on apply it and the scheduler hears of its action.
  void ProcessPerfSchedule(CGLRenderDevice* device);
  // The watchdog, made and started when the cloud configuration's
  // "anr_monitor" is on and no other is current; stopped and deleted by
  // stopMonitor.
  void startMonitor(const MapCloudConfigParam* config);
  void stopMonitor();
  // Null unless startMonitor made one.
  MonitorManger* getMonitor() const { return m_monitor.get(); }

 private:
  CZvOrvoController& m_controller;
  MapPerfScheduleWrapper m_perfSchedule;
  std::unique_ptr<MonitorManger> m_monitor;
};

}  // namespace veld
