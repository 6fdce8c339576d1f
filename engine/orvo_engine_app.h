// The engine application: the process-wide object through which the host
// initialises the engine once per process, before any map exists. It makes
// the controller hub, registers the "map" module with the application
// context and initialises the map controller.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <string>

namespace data_engine {
class DataProvider;
}  // namespace data_engine

namespace orvo_app {
class MapModuleHolder;
}  // namespace orvo_app

class OrvoControllerHub;

// What the host hands over when it initialises the engine. The first
// initialisation keeps a process-wide copy (EngineInitParamsCopy) that the
// application service object and the modules read.
struct EngineInitParams {
  // Eight texts of the host; the first is the application's root path.
  // The last two are kept for the modules; none reads them yet.
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string text5;
  std::string text6;
  std::string text7;
  std::string text8;
  // A setting passed on as the first byte of the engine environment.
  int32_t setting = 0;
  // The hub exists only for modes 0 and 1 (the host passes 1).
  int32_t mode = 0;
  // 1 to 21 pick a language of OrvoLanguageCode; anything else "zh-Hans".
  int32_t languageIndex = 0;
  double latitude = 0.0;
  double longitude = 0.0;
};

// The process-wide copy of the first initialisation record; null before the
// first OrvoEngineApp::init.
const EngineInitParams* EngineInitParamsCopy();

// Language code of a language index ("zh-Hans" outside 1..21).
const char* OrvoLanguageCode(int32_t index);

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
