/*
 * Carries functions to the logic thread of a map view and refreshes a view by toggling one of its
 * states, while the setters keep or pass on what the host supplies. Both view operations look the
 * view up again on each call, from the controller pointer and an engine id, so setController has
 * to come first. Queued calls share only reference-counted state with the module and the waiter,
 * and the holder owns the module and answers for one service id.
 */
#include "engine/map_module.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "engine/module_host.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/view/map_view.h"
#include "qtk/host_hooks.h"
#include "render/base/engine_types.h"

namespace orvo_app {

namespace {

// What a queued call and its waiter share: the waiter may have returned
// long before the call runs.
struct SyncCallCompletion {
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;
};

}  // namespace

MapModule::MapModule()
    : m_alive(std::make_shared<bool>(true)),
      m_aliveForCalls(std::make_shared<std::atomic<bool>>(true)),
      m_laneServiceAdapter(std::make_unique<lane::LaneServiceAdapter>()) {}

MapModule::~MapModule() {
  // Queued calls hold their own reference to this flag, so they can still read it once the module
  // is gone.
  m_aliveForCalls->store(false, std::memory_order_release);
  m_laneServiceAdapter.reset();
  *m_alive = false;
}

void MapModule::setPathManager(const veld::path::IPathManager* manager) {
  m_laneServiceAdapter->setPathManager(manager);
}

void MapModule::installHostHooks(qtk::HostHooks* table) { qtk::HostHooks::Install(table); }

void MapModule::initLogSink(qtk::IHostLogSink* sink) {
  vitrel::SetLogger(sink != nullptr ? LoggerOverHostSink(sink) : nullptr);
}

bool MapModule::start(FastMessageThread* /*thread*/, IThreadCallback* /*callback*/) {
  m_controllerChanged.store(false);
  return true;
}

void MapModule::setController(veld::CZvOrvoController* controller) {
  // The exchange stores the pointer and yields the old one in a single atomic step; setting the
  // same controller again leaves the flag as it was.
  if (m_controller.exchange(controller) != controller) m_controllerChanged.store(true);
}

int32_t MapModule::runOnLogicThread(int32_t engineId, const std::function<void()>& function) {
  if (!function) return kLogicCallNotRun;
  vitrel::SmartPtr<veld::CMapView> view =
      veld::FindControllerView(m_controller.load(), static_cast<uint32_t>(engineId));
  if (!view || !view->isAlive()) return kLogicCallNotRun;
  // An id of 0 means there is no thread to hand over to. Queuing from the logic thread itself
  // would block the very thread that has to run the message.
  if (view->getLogicThreadId() == 0 || view->isOnLogicThread()) {
    function();
    return kLogicCallRan;
  }
  veld::CMapMessageManager* manager = view->getMessageManager();
  if (manager == nullptr) return kLogicCallNotRun;
  auto completion = std::make_shared<SyncCallCompletion>();
  std::shared_ptr<std::atomic<bool>> alive = m_aliveForCalls;
  // Copied because the caller's function is held by reference and may end after a timeout, before
  // the message runs.
  std::function<void()> call = function;
  manager->add(std::make_unique<veld::MapTaskMessage>([completion, alive, call]() {
    if (alive == nullptr || alive->load(std::memory_order_acquire)) call();
    std::lock_guard<std::mutex> lock(completion->mutex);
    // Set under the lock, so the waiter cannot miss the signal between testing the flag and going
    // to sleep.
    completion->done = true;
    completion->signal.notify_all();
  }));
  const auto deadline = std::chrono::steady_clock::now() + kLogicCallWait;
  std::unique_lock<std::mutex> lock(completion->mutex);
  // The predicate covers spurious wake-ups and a call that finished before the wait began. After a
  // timeout the function may still run, so whatever it captures must outlive this call.
  completion->signal.wait_until(lock, deadline, [&completion]() { return completion->done; });
  return kLogicCallQueued;
}

void MapModule::refreshEngineView(int32_t engineId, bool force) {
  // Only the last id is kept: unforced refreshes of 7, 7, 8 and 7 toggle the state three times if
  // each succeeds.
  if (!force && engineId == m_lastRefreshedEngine.load()) return;
  vitrel::SmartPtr<veld::CMapView> view =
      veld::FindControllerView(m_controller.load(), static_cast<uint32_t>(engineId));
  if (!view) return;
  vitrel::SmartPtr<veld::CMapViewStatesOperatorImpl> states = veld::GetMapViewStatesOperator(view.Get());
  if (!states) return;
  states->set(kRefreshViewState, 0, nullptr);
  // Remembered only on success, so a failed first refresh of an engine is tried again by the next
  // unforced call.
  if (states->set(kRefreshViewState, 1, nullptr)) m_lastRefreshedEngine.store(engineId);
}

MapModuleHolder::MapModuleHolder() {}

MapModuleHolder::~MapModuleHolder() {}

bool MapModuleHolder::init(int32_t serviceId) {
  if (serviceId != kMapServiceId) return false;
  m_initCount.fetch_add(1);
  return true;
}

bool MapModuleHolder::start(int32_t serviceId) {
  if (serviceId != kMapServiceId) return false;
  m_startCount.fetch_add(1);
  return m_module.start(nullptr, nullptr);
}

void* MapModuleHolder::queryService(int32_t serviceId) {
  // The untyped pointer is that of the MapModule object, so it must be cast back to MapModule and
  // not to a base class. The holder keeps ownership.
  return serviceId == kMapServiceId ? static_cast<void*>(&m_module) : nullptr;
}

}  // namespace orvo_app
