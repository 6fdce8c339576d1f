// The "map" application module: through it the host injects its hook
// table and services into the map side of the engine. The engine
// application wraps it in a context module (MapModuleHolder) that it
// registers as module 2 of the application context, and hands it the map
// controller.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "app/app_context.h"
#include "app/app_module.h"

namespace veld {
class CZvOrvoController;
}  // namespace veld

namespace orvo_app {

class MapModule : public IAppModule {
 public:
  static constexpr uint64_t kModuleIdentifier = 0x6d61702d6d6f6475ull;  // "map-modu"

  MapModule();
  ~MapModule() override;
  MapModule(const MapModule&) = delete;
  MapModule& operator=(const MapModule&) = delete;

  void installHostHooks(qtk::HostHooks* table) override;
  const char* moduleName() const override { return "map"; }
  uint64_t moduleIdentifier() const override { return kModuleIdentifier; }
  bool start(FastMessageThread* thread, IThreadCallback* callback) override;

  // Keeps `controller` (not owned); a controller other than the one held
  // sets the controller-changed flag.
  void setController(veld::CZvOrvoController* controller);
  veld::CZvOrvoController* getController() const { return m_controller.load(); }
  bool controllerChanged() const { return m_controllerChanged.load(); }
  // True while the module lives; holders of a copy can tell when it went.
  std::shared_ptr<bool> aliveFlag() const { return m_alive; }

 private:
  std::atomic<veld::CZvOrvoController*> m_controller{nullptr};
  std::shared_ptr<bool> m_alive;
  std::atomic<bool> m_controllerChanged{false};
};

// The application-context module (id 2) that wraps the map module.
// Placeholder: init only counts the map notification and queryService
// answers null; offers no map services yet.
class MapModuleHolder : public IContextModule {
 public:
  MapModuleHolder();
  ~MapModuleHolder() override;
  MapModuleHolder(const MapModuleHolder&) = delete;
  MapModuleHolder& operator=(const MapModuleHolder&) = delete;

  bool init(int32_t serviceId) override;
  bool start(int32_t serviceId) override;
  void* queryService(int32_t serviceId) override;

  MapModule* module() { return &m_module; }
  // init and start notifications seen so far (for the map service id 5).
  int32_t initCount() const { return m_initCount.load(); }
  int32_t startCount() const { return m_startCount.load(); }

 private:
  MapModule m_module;
  std::atomic<int32_t> m_initCount{0};
  std::atomic<int32_t> m_startCount{0};
};

}  // namespace orvo_app
