// The engine side of the host's lane engine services: which service is the
// main one and which are vice services (each tagged with the engine id of
// the map that owns it), the performance schedules and schedule contexts
// passed on to them, the application's foreground and background changes
// told to the main service, the process-wide observer registry, and the
// set of lane scenes the lane render tasks may still serve.
//
// Threads: the callers are the host's threads. The vice records are
// guarded by the adapter's lock; the main record and the lifecycle
// callback's service are written without one, so callers serialise
// setLaneService and setPathManager. Every perf adapter operation holds its
// lock while it calls into the services: a service must not call back into
// the perf adapter from applyPerfSchedule or applyScheduleContext.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/perf_schedule_service.h"
#include "map_lane/service/lane_engine_service.h"
#include "qtk/lock.h"

namespace lane {

// The scheduling positions of the perf adapter.
enum EngineSchedulingParamPos : int32_t {
  kSchedulingMain = 0,
  kSchedulingVice = 1,
};
inline constexpr int32_t kSchedulingPositions = 2;

// One registered service: null and -1 while none is.
class LaneServiceAdatperInfo {
 public:
  LaneServiceAdatperInfo() = default;
  LaneServiceAdatperInfo(ILaneEngineService* service, int32_t engineID) : service(service), engineID(engineID) {}
  virtual ~LaneServiceAdatperInfo() {
    service = nullptr;
    engineID = -1;
  }
  virtual ILaneEngineService* getService() const { return service; }
  virtual int32_t getEngineID() const { return engineID; }

  ILaneEngineService* service = nullptr;
  int32_t engineID = -1;
};

// Passes the host's performance-schedule decisions on to the main and the
// vice service. A schedule or context that finds no service waits in its
// entry and reaches the service attached next at once.
class LanePerfScheduleAdapter : public orvo_app::IPerfScheduleHandler {
 public:
  struct PerEngineSchedulingParam {
    ILaneEngineService* m_service = nullptr;
    // The current schedule has not reached this service yet.
    bool m_dirty = false;
    // The current context has not reached this service yet.
    bool m_contextDirty = false;
  };

  LanePerfScheduleAdapter() = default;
  ~LanePerfScheduleAdapter() override;
  LanePerfScheduleAdapter(const LanePerfScheduleAdapter&) = delete;
  LanePerfScheduleAdapter& operator=(const LanePerfScheduleAdapter&) = delete;

  // Keeps the schedule (a null text is kept as empty) and delivers it to
  // the main and then the vice position.
  void OnPerfSchedule(int32_t level, const char* schedule) override;
  virtual void setScheduleContext(void* context);
  // Puts `service` (null detaches) into `pos` (other positions are
  // ignored) and delivers the last schedule, when there was one, and the
  // pending context to it.
  void setILaneEngineService(ILaneEngineService* service, int32_t pos);

  // What the entry of `pos` holds (a copy; empty for other positions).
  PerEngineSchedulingParam entry(int32_t pos);

 private:
  void perfScheduleToService(PerEngineSchedulingParam* param);
  void contextToService(PerEngineSchedulingParam* param);

  PerEngineSchedulingParam m_params[kSchedulingPositions];
  std::string m_scheduleInfo;
  int32_t m_level = 0;
  void* m_scheduleContext = nullptr;
  qtk::Mutex m_lock;
};

// Tells the main service when the application goes to the foreground or
// the background (parameter kLaneParamBackground).
class LaneLifecycleCallback {
 public:
  LaneLifecycleCallback() = default;
  virtual ~LaneLifecycleCallback() = default;
  virtual void onEnterForeground();
  virtual void onEnterBackground();

  ILaneEngineService* mainLEService = nullptr;
};

// The process-wide registry of observers (opaque pointers, no duplicates,
// in insertion order); its readers are the host's.
class LaneObserverRegistry {
 public:
  static LaneObserverRegistry* getInstance();
  static void destroyInstance();
  // What an adapter takes and gives back: the registry, made when needed,
  // and destroyed when the last adapter that holds it gives it back (a
  // second adapter that lives for a while, as in a test, keeps it valid).
  static LaneObserverRegistry* retainForAdapter();
  static void releaseForAdapter();

  // Made by getInstance only.
  LaneObserverRegistry() = default;
  virtual ~LaneObserverRegistry() = default;
  // A null pointer or one already present is ignored.
  virtual void addObserver(void* observer);
  // Removes `observer` when present, keeping the order of the others.
  virtual void removeObserver(void* observer);
  std::vector<void*> observers();

 private:
  std::vector<void*> m_observers;
};

// The adapter: one per process, owned by the application layer's map
// module.
class LaneServiceAdapter {
 public:
  LaneServiceAdapter();
  virtual ~LaneServiceAdapter();
  LaneServiceAdapter(const LaneServiceAdapter&) = delete;
  LaneServiceAdapter& operator=(const LaneServiceAdapter&) = delete;

  // Never null while the adapter lives; the services behind it change.
  virtual LaneServiceAdatperInfo* getMainServiceInfo() { return m_mainInfo.get(); }
  // The vice record of `engineID`, or null.
  virtual LaneServiceAdatperInfo* getViceServiceInfo(int32_t engineID);
  // Attaches `service` as the main service of `engineID`; a null service
  // detaches, unless the record belongs to another engine by now (then
  // nothing changes). The lifecycle callback follows the call either way.
  virtual void setLaneService(ILaneEngineService* service, int32_t engineID);
  // Records (or with null removes) the vice service of `engineID`; the perf
  // adapter's vice position follows the most recent call.
  virtual void setLaneViceService(ILaneEngineService* service, int32_t engineID);
  virtual void setObserverRegistry(LaneObserverRegistry* registry) { m_observerRegistry = registry; }
  virtual LaneObserverRegistry* getObserverRegistry() { return m_observerRegistry; }

  // Hands the route path manager to the main service, when there is one.
  void setPathManager(const veld::path::IPathManager* manager);

  LanePerfScheduleAdapter* perfAdapter() { return m_perfAdapter.get(); }
  LaneLifecycleCallback* lifecycleCallback() { return m_lifecycleCallback.get(); }

 private:
  void setServiceAdapter(LaneServiceAdatperInfo* info, ILaneEngineService* service, int32_t engineID,
                         int32_t schedulingPos);

  std::unique_ptr<LaneServiceAdatperInfo> m_mainInfo;
  LaneObserverRegistry* m_observerRegistry = nullptr;
  std::map<int32_t, std::unique_ptr<LaneServiceAdatperInfo>> m_viceInfos;
  std::unique_ptr<LanePerfScheduleAdapter> m_perfAdapter;
  std::unique_ptr<LaneLifecycleCallback> m_lifecycleCallback;
  qtk::Mutex m_viceLock;
};

// The lane scenes the lane render tasks may serve: a scene adds its owner
// id when it starts and removes it when it shuts down; a task whose owner
// id is absent reports itself detached and does no work. Process-wide,
// under one lock.
class LaneAttachedScenes {
 public:
  static void add(uint32_t ownerId);
  static void remove(uint32_t ownerId);
  static bool contains(uint32_t ownerId);
};

}  // namespace lane
