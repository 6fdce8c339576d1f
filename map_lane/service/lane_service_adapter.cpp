/*
 * Passes what the host supplies on to the lane engine services: performance schedules, a schedule
 * context, the path manager and the background state. The service adapter records a main service
 * and the vice services by engine id, and hands each to its perf adapter at a scheduling position.
 * The perf adapter stores the last schedule and context and delivers them where a service and a
 * dirty mark are both present. Lifecycle changes reach only the main service. Service adapters
 * share one observer registry, counted by holders, and the attached scene ids form a separate
 * locked set.
 */
#include "map_lane/service/lane_service_adapter.h"

#include <stdarg.h>
#include <stdio.h>

#include <algorithm>

#include "map_lane/service/lane_service_log.h"
#include "qtk/host_hooks.h"

namespace lane {

namespace {

constexpr uint32_t kLogInfo = 8;
constexpr uint32_t kLogGroup = 4;
constexpr size_t kLogLineBytes = 512;

#define LANE_SERVICE_LOG(tag, ...) laneServiceLog(tag, __func__, __LINE__, __VA_ARGS__)

// Guards the registry pointer, its holder count and the registry's observer list. As a
// function-local static it is built on first use, so it is ready even for a caller that runs
// during static initialisation.
qtk::Mutex& registryLock() {
  static qtk::Mutex lock;
  return lock;
}
std::unique_ptr<LaneObserverRegistry> g_registry;
// Counts retainForAdapter calls not yet released; getInstance can create the registry without
// adding to it.
int32_t g_registryHolders = 0;

qtk::Mutex& attachedScenesLock() {
  static qtk::Mutex lock;
  return lock;
}
std::set<uint32_t>& attachedScenes() {
  static std::set<uint32_t> ids;
  return ids;
}

}  // namespace

void laneHostLogV(uint32_t level, uint32_t group, const char* module, const char* tag, const char* function, int line,
                  size_t lineBytes, const char* format, va_list args) {
  qtk::IHostLogger* logger = qtk::HostHooks::GetLogger();
  if (logger == nullptr) return;
  char text[kLaneHostLogMaxBytes];
  // The limit is held between 1 and the buffer size, so a long line is cut and still terminated. A
  // lineBytes of 0 becomes 1, which leaves room for the terminator alone and logs an empty text.
  vsnprintf(text, std::min(std::max<size_t>(lineBytes, 1), sizeof(text)), format, args);
  // The finished text goes through "%s" so that a percent sign inside it is not read as a format
  // again.
  logger->Log(level, 0, group, module, tag, function, line, "%s", text);
}

void laneServiceLog(const char* tag, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  laneHostLogV(kLogInfo, kLogGroup, kLaneServiceLogModule, tag, function, line, kLogLineBytes, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// LanePerfScheduleAdapter

LanePerfScheduleAdapter::~LanePerfScheduleAdapter() {
  qtk::AutoLock lock(m_lock);
  m_scheduleInfo.clear();
  m_level = 0;
  m_scheduleContext = nullptr;
  for (PerEngineSchedulingParam& param : m_params) param = PerEngineSchedulingParam();
}

void LanePerfScheduleAdapter::OnPerfSchedule(int32_t level, const char* schedule) {
  qtk::AutoLock lock(m_lock);
  // The adapter keeps its own copy because a service set later is given the same schedule. A null
  // schedule becomes the empty string, which setILaneEngineService takes as nothing to send again.
  m_scheduleInfo = schedule != nullptr ? schedule : "";
  m_level = level;
  for (int32_t pos = 0; pos < kSchedulingPositions; ++pos) {
    // A position without a service keeps this mark, and the schedule is delivered once a service
    // is set there.
    m_params[pos].m_dirty = true;
    LANE_SERVICE_LOG(kLanePerfScheduleTag, "[%d]m_dirty=%d", pos, 1);
    perfScheduleToService(&m_params[pos]);
  }
}

// Takes no lock itself: both callers hold m_lock, which keeps the level and the text from the same
// schedule while the service is called. The mark is cleared only after delivery, so an early
// return loses nothing.
void LanePerfScheduleAdapter::perfScheduleToService(PerEngineSchedulingParam* param) {
  LANE_SERVICE_LOG(kLanePerfAdapterTag, "m_service:%p, m_dirty=%d", static_cast<void*>(param->m_service),
                   param->m_dirty ? 1 : 0);
  if (param->m_service == nullptr || !param->m_dirty) return;
  param->m_service->applyPerfSchedule(m_level, m_scheduleInfo.c_str());
  param->m_dirty = false;
}

// Like perfScheduleToService, needs m_lock held by the caller and leaves the mark set while there
// is no service, so a context that comes first waits for its service.
void LanePerfScheduleAdapter::contextToService(PerEngineSchedulingParam* param) {
  if (param->m_service == nullptr || !param->m_contextDirty) return;
  param->m_service->applyScheduleContext(m_scheduleContext);
  param->m_contextDirty = false;
}

void LanePerfScheduleAdapter::setILaneEngineService(ILaneEngineService* service, int32_t pos) {
  qtk::AutoLock lock(m_lock);
  LANE_SERVICE_LOG(kLanePerfAdapterTag, "m_service:%p, pos=%d", static_cast<void*>(service), pos);
  if (pos < 0 || pos >= kSchedulingPositions) return;
  PerEngineSchedulingParam& param = m_params[pos];
  // The mark may have been cleared by delivery to the previous service at this position. Setting
  // it again gives the new service the stored schedule at once, without waiting for the next
  // OnPerfSchedule.
  if (!m_scheduleInfo.empty()) param.m_dirty = true;
  param.m_service = service;
  // A waiting context reaches the service before the schedule does.
  contextToService(&param);
  perfScheduleToService(&param);
}

void LanePerfScheduleAdapter::setScheduleContext(void* context) {
  qtk::AutoLock lock(m_lock);
  m_scheduleContext = context;
  for (PerEngineSchedulingParam& param : m_params) param.m_contextDirty = true;
  for (PerEngineSchedulingParam& param : m_params) contextToService(&param);
}

// Returns a copy made under the lock, so later changes do not show in it. A position out of range
// gives a default entry.
LanePerfScheduleAdapter::PerEngineSchedulingParam LanePerfScheduleAdapter::entry(int32_t pos) {
  qtk::AutoLock lock(m_lock);
  if (pos < 0 || pos >= kSchedulingPositions) return PerEngineSchedulingParam();
  return m_params[pos];
}

// ---------------------------------------------------------------------------
// LaneLifecycleCallback

void LaneLifecycleCallback::onEnterForeground() {
  LANE_SERVICE_LOG(kLaneLifecycleTag, "mainLEService = %p", static_cast<void*>(mainLEService));
  if (mainLEService == nullptr) return;
  // The service is given the address of this local, so the value can be read only during the call.
  const bool background = false;
  mainLEService->setParameter(kLaneParamBackground, &background);
}

void LaneLifecycleCallback::onEnterBackground() {
  LANE_SERVICE_LOG(kLaneLifecycleTag, "mainLEService = %p", static_cast<void*>(mainLEService));
  if (mainLEService == nullptr) return;
  const bool background = true;
  mainLEService->setParameter(kLaneParamBackground, &background);
}

// ---------------------------------------------------------------------------
// LaneObserverRegistry

LaneObserverRegistry* LaneObserverRegistry::getInstance() {
  qtk::AutoLock lock(registryLock());
  if (!g_registry) g_registry = std::make_unique<LaneObserverRegistry>();
  return g_registry.get();
}

void LaneObserverRegistry::destroyInstance() {
  qtk::AutoLock lock(registryLock());
  g_registry.reset();
}

// Unlike getInstance, this adds a holder, and each call needs one releaseForAdapter. With two
// adapters the count goes 1, 2, then 1, 0 as they are destroyed, and the registry is deleted at 0.
LaneObserverRegistry* LaneObserverRegistry::retainForAdapter() {
  qtk::AutoLock lock(registryLock());
  if (!g_registry) g_registry = std::make_unique<LaneObserverRegistry>();
  ++g_registryHolders;
  return g_registry.get();
}

void LaneObserverRegistry::releaseForAdapter() {
  qtk::AutoLock lock(registryLock());
  // The check keeps a surplus release from taking the count below zero, where the test for 0 would
  // no longer match.
  if (g_registryHolders > 0) --g_registryHolders;
  if (g_registryHolders == 0) g_registry.reset();
}

void LaneObserverRegistry::addObserver(void* observer) {
  qtk::AutoLock lock(registryLock());
  if (observer == nullptr) return;
  // An observer is listed once however often it is added, so a single removeObserver takes it out.
  if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) return;
  m_observers.push_back(observer);
}

void LaneObserverRegistry::removeObserver(void* observer) {
  qtk::AutoLock lock(registryLock());
  auto it = std::find(m_observers.begin(), m_observers.end(), observer);
  if (it != m_observers.end()) m_observers.erase(it);
}

std::vector<void*> LaneObserverRegistry::observers() {
  qtk::AutoLock lock(registryLock());
  // The caller gets a copy made under the lock and can walk it while others add or remove
  // observers.
  return m_observers;
}

// ---------------------------------------------------------------------------
// LaneServiceAdapter

LaneServiceAdapter::LaneServiceAdapter()
    : m_mainInfo(std::make_unique<LaneServiceAdatperInfo>()),
      m_observerRegistry(LaneObserverRegistry::retainForAdapter()),
      m_perfAdapter(std::make_unique<LanePerfScheduleAdapter>()),
      m_lifecycleCallback(std::make_unique<LaneLifecycleCallback>()) {}

LaneServiceAdapter::~LaneServiceAdapter() {
  // Cleared first because the release on the next line may delete the registry.
  m_observerRegistry = nullptr;
  LaneObserverRegistry::releaseForAdapter();
  m_mainInfo.reset();
  {
    qtk::AutoLock lock(m_viceLock);
    m_viceInfos.clear();
  }
  m_perfAdapter.reset();
  m_lifecycleCallback.reset();
}

// The info stays owned by the map. Setting a null service for the same id deletes it, so the
// pointer must not be kept beyond that.
LaneServiceAdatperInfo* LaneServiceAdapter::getViceServiceInfo(int32_t engineID) {
  qtk::AutoLock lock(m_viceLock);
  auto it = m_viceInfos.find(engineID);
  return it != m_viceInfos.end() ? it->second.get() : nullptr;
}

void LaneServiceAdapter::setServiceAdapter(LaneServiceAdatperInfo* info, ILaneEngineService* service, int32_t engineID,
                                           int32_t schedulingPos) {
  if (service != nullptr) {
    if (info != nullptr) {
      info->service = service;
      info->engineID = engineID;
    }
    if (m_perfAdapter) m_perfAdapter->setILaneEngineService(service, schedulingPos);
    return;
  }
  if (info == nullptr) return;
  // Only the engine recorded here can clear the entry. If engine 2 has replaced engine 1, a late
  // null from engine 1 stops at this check, and both the info and the scheduling position keep the
  // service of engine 2.
  if (info->engineID != engineID) {
    LANE_SERVICE_LOG(kLaneServiceAdapterTag, "reused service=%p, engineID=%d, schedulingPos:%d",
                     static_cast<void*>(service), engineID, schedulingPos);
    return;
  }
  info->service = nullptr;
  // With -1 recorded, a repeated null from the same engine id no longer matches and ends at the
  // check above.
  info->engineID = -1;
  if (m_perfAdapter) m_perfAdapter->setILaneEngineService(nullptr, schedulingPos);
}

void LaneServiceAdapter::setLaneService(ILaneEngineService* service, int32_t engineID) {
  LANE_SERVICE_LOG(kLaneServiceAdapterTag, "service=%p, engineID=%d, schedulingPos:%d", static_cast<void*>(service),
                   engineID, kSchedulingMain);
  setServiceAdapter(m_mainInfo.get(), service, engineID, kSchedulingMain);
  m_lifecycleCallback->mainLEService = service;
}

void LaneServiceAdapter::setLaneViceService(ILaneEngineService* service, int32_t engineID) {
  LANE_SERVICE_LOG(kLaneServiceAdapterTag, "service=%p, engineID=%d, schedulingPos:%d", static_cast<void*>(service),
                   engineID, kSchedulingVice);
  {
    // This lock covers only the map. The block ends before the perf adapter takes its own lock, so
    // the two are not held together.
    qtk::AutoLock lock(m_viceLock);
    auto it = m_viceInfos.find(engineID);
    if (service != nullptr) {
      if (it != m_viceInfos.end()) {
        it->second->service = service;
        it->second->engineID = engineID;
      } else {
        m_viceInfos.emplace(engineID, std::make_unique<LaneServiceAdatperInfo>(service, engineID));
      }
    } else if (it != m_viceInfos.end()) {
      m_viceInfos.erase(it);
    }
  }
  m_perfAdapter->setILaneEngineService(service, kSchedulingVice);
}

void LaneServiceAdapter::setPathManager(const veld::path::IPathManager* manager) {
  LANE_SERVICE_LOG(kLaneServiceAdapterTag, "[this=%p]pathManager:%p", static_cast<void*>(this),
                   static_cast<const void*>(manager));
  LaneServiceAdatperInfo* info = m_mainInfo.get();
  ILaneEngineService* service = info != nullptr ? info->service : nullptr;
  // The manager goes to the main service present at this moment and is not stored, so a service
  // set later gets it only from another call.
  if (service != nullptr) service->setPathManager(manager);
  LANE_SERVICE_LOG(kLaneServiceAdapterTag, "[this=%p]pathManager=%p, adapter=%p, ser=%p,id=%d",
                   static_cast<void*>(this), static_cast<const void*>(manager), static_cast<void*>(info),
                   static_cast<void*>(service), info != nullptr ? info->engineID : -1);
}

// ---------------------------------------------------------------------------
// LaneAttachedScenes

void LaneAttachedScenes::add(uint32_t ownerId) {
  qtk::AutoLock lock(attachedScenesLock());
  // The ids form a set and not a count: an id added twice is gone after one remove.
  attachedScenes().insert(ownerId);
}

void LaneAttachedScenes::remove(uint32_t ownerId) {
  qtk::AutoLock lock(attachedScenesLock());
  attachedScenes().erase(ownerId);
}

bool LaneAttachedScenes::contains(uint32_t ownerId) {
  qtk::AutoLock lock(attachedScenesLock());
  return attachedScenes().count(ownerId) != 0;
}

}  // namespace lane
