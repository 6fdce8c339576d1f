// The engine application: the process-wide object through which the host
// initialises the engine once per process, before any map exists. It makes
// the controller hub, registers the "map" module with the application
// context and initialises the map controller.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

#include "engine/engine_init_params.h"

namespace data_engine {
class DataProvider;
}  // namespace data_engine

namespace orvo_app {
class MapModuleHolder;
}  // namespace orvo_app

class OrvoControllerHub;

class OrvoEngineApp {
 public:
  // The process-wide application, made on the first call and never freed.
  static OrvoEngineApp* GetInstance();

  // Initialises what is not done yet (data service, hub, map module,
  // controller) and hands over the region and the module start again on
  // every call. False for null params or when the controller could not be
  // initialised (no map data path); the next call tries that again. Calls
  // are serialised.
  virtual bool init(const EngineInitParams* params);
  // Null before the first init with mode 0 or 1.
  virtual OrvoControllerHub* getHub();
  // Null before the first init.
  virtual data_engine::DataProvider* getDataService();
  virtual void* getReserved() { return nullptr; }
  // Asks the data module (kServiceDataModule of the application context) to clear
  // its cache; nothing without one.
  virtual void clearMapDataCache();
  virtual ~OrvoEngineApp();

  uint32_t getMode() const { return m_mode.load(); }
  bool isHubInitialized() const { return m_hubInitialized.load(); }
  orvo_app::MapModuleHolder* getMapModuleHolder() const { return m_mapModuleHolder.load(); }

 protected:
  OrvoEngineApp() = default;

 private:
  std::mutex m_initMutex;
  std::atomic<data_engine::DataProvider*> m_dataService{nullptr};
  std::atomic<OrvoControllerHub*> m_hub{nullptr};
  std::atomic<orvo_app::MapModuleHolder*> m_mapModuleHolder{nullptr};
  std::atomic<uint32_t> m_mode{0};
  std::atomic<bool> m_hubInitialized{false};
};
