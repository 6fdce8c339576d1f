// The "map" application module: through it the host injects its hook
// table and services into the map side of the engine, and reaches the map
// views: it runs a function on the logic thread of an engine's map view and
// waits for it (at most 300 ms), and refreshes an engine's view. The engine
// application wraps it in a context module (MapModuleHolder) that it
// registers as module 2 of the application context, and hands it the map
// controller.
//
// Threads: the setters are called by the host's module framework during
// start-up; runOnLogicThread and refreshEngineView from any thread.
#pragma once

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "app/app_module.h"
#include "map_lane/service/lane_service_adapter.h"

namespace veld {
class CZvOrvoController;
}  // namespace veld

namespace orvo_app {

// runOnLogicThread's answers: not run, run at once, placed (and waited for
// at most the wait bound).
inline constexpr int32_t kLogicCallNotRun = 0;
inline constexpr int32_t kLogicCallRan = 1;
inline constexpr int32_t kLogicCallQueued = 2;
// How long runOnLogicThread waits for a queued call.
inline constexpr std::chrono::milliseconds kLogicCallWait{300};
// The view state refreshEngineView switches off and on again.
inline constexpr int32_t kRefreshViewState = 1024;

class MapModule : public IAppModule {
 public:
  static constexpr uint64_t kModuleIdentifier = 0x6e8d39395d999f02ull;

  MapModule();
  // Clears the alive flag first, so that calls still queued skip their
  // function (and still signal their completion).
  ~MapModule() override;
  MapModule(const MapModule&) = delete;
  MapModule& operator=(const MapModule&) = delete;

  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override { return "map"; }
  uint64_t moduleIdentifier() const override { return kModuleIdentifier; }
  // Installs the engine's logger over `sink` process-wide: the logger the
  // whole map side logs through (a null sink takes it away again).
  void initLogSink(qtk::IHostLogSink* sink) override;
  void initNetworkService(INetworkService* service) override { m_network.store(service); }
  void initCloudConfigService(ICloudConfigService* service) override { m_cloudConfig.store(service); }
  // Keeps the host's message thread factory (not owned).
  void initThreadFactory(ThreadService* factory) override { m_threadFactory.store(factory); }
  // Clears the controller-changed flag; true.
  bool start(FastMessageThread* thread, IThreadCallback* callback) override;

  // Keeps `controller` (not owned); a controller other than the one held
  // sets the controller-changed flag.
  void setController(veld::CZvOrvoController* controller);
  veld::CZvOrvoController* getController() const { return m_controller.load(); }
  bool controllerChanged() const { return m_controllerChanged.load(); }
  INetworkService* getNetworkService() const { return m_network.load(); }
  ICloudConfigService* getCloudConfigService() const { return m_cloudConfig.load(); }
  ThreadService* getThreadFactory() const { return m_threadFactory.load(); }
  // The lane service adapter the module owns (created with the module),
  // through which the host attaches its lane services.
  lane::LaneServiceAdapter* laneServiceAdapter() { return m_laneServiceAdapter.get(); }
  // Hands the route path manager to the lane service adapter, which passes
  // it on to the main lane service.
  void setPathManager(const veld::path::IPathManager* manager);

  // True while the module lives; holders of a copy can tell when it went.
  std::shared_ptr<bool> aliveFlag() const { return m_alive; }

  // Runs `function` on the logic thread of the engine's map view:
  // kLogicCallNotRun for an empty function, no controller, no live view or
  // a view without a logic thread of its own in its init parameters and
  // without a message manager; kLogicCallRan when the caller is on the
  // view's logic thread (the function ran); otherwise the function is
  // queued as a state message and the call waits for it at most
  // kLogicCallWait, answering kLogicCallQueued either way.
  int32_t runOnLogicThread(int32_t engineId, const std::function<void()>& function);

  // Switches view state 1024 of the engine's view off and on again, unless
  // not forced and the engine was the last one refreshed.
  void refreshEngineView(int32_t engineId, bool force);

 private:
  std::atomic<veld::CZvOrvoController*> m_controller{nullptr};
  std::atomic<INetworkService*> m_network{nullptr};
  std::atomic<ICloudConfigService*> m_cloudConfig{nullptr};
  std::atomic<ThreadService*> m_threadFactory{nullptr};
  // Written only on construction and destruction; read by queued calls
  // through their copy of the pointer, under its own atomic.
  std::shared_ptr<bool> m_alive;
  std::shared_ptr<std::atomic<bool>> m_aliveForCalls;
  std::atomic<bool> m_controllerChanged{false};
  std::atomic<int32_t> m_lastRefreshedEngine{-1};
  std::unique_ptr<lane::LaneServiceAdapter> m_laneServiceAdapter;
};

// The application-context module (id 2) that wraps the map module: it
// answers the map notifications (service 5), starts the module and hands it
// out as the map service.
class MapModuleHolder : public IContextModule {
 public:
  // The service id of the map module's notifications and of its service.
  static constexpr int32_t kMapServiceId = 5;

  MapModuleHolder();
  ~MapModuleHolder() override;
  MapModuleHolder(const MapModuleHolder&) = delete;
  MapModuleHolder& operator=(const MapModuleHolder&) = delete;

  bool init(int32_t serviceId) override;
  bool start(int32_t serviceId) override;
  // The map module for the map service id, else null.
  void* queryService(int32_t serviceId) override;

  MapModule* module() { return &m_module; }
  int32_t initCount() const { return m_initCount.load(); }
  int32_t startCount() const { return m_startCount.load(); }

 private:
  MapModule m_module;
  std::atomic<int32_t> m_initCount{0};
  std::atomic<int32_t> m_startCount{0};
};

}  // namespace orvo_app
