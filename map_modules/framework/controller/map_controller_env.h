// The environment bundle of a map controller, made when the controller is
// initialised: the inner map environment (from the engine environment),
// the data access manager over the engine's data manager and the
// configuration manager.
//
// Threads: made and destroyed by the controller's initialise and
// uninitialise; the parts are thread-safe as far as their own types are.
#pragma once

#include <memory>

#include "map_modules/config/zv_inner_map_env.h"
#include "render/base/ref_counted.h"

class DataAccessMgr;
class CZvConfigManager;

namespace veld {

struct MapEnv;
class DataManagerImp;

class MapControllerEnv {
 public:
  // `dataManager`: the engine's data manager (not owned; null: the data
  // access manager has no data service).
  MapControllerEnv(const MapEnv& env, DataManagerImp* dataManager);
  // The data access manager and the configuration manager go first, then
  // the inner environment.
  ~MapControllerEnv();
  MapControllerEnv(const MapControllerEnv&) = delete;
  MapControllerEnv& operator=(const MapControllerEnv&) = delete;

  CZvInnerMapEnv& innerEnv() { return m_innerEnv; }
  DataAccessMgr* dataAccess() const { return m_dataAccess.Get(); }
  CZvConfigManager* configManager() const { return m_configManager.get(); }

 private:
  CZvInnerMapEnv m_innerEnv;
  vitrel::SmartPtr<DataAccessMgr> m_dataAccess;
  std::unique_ptr<CZvConfigManager> m_configManager;
};

}  // namespace veld
