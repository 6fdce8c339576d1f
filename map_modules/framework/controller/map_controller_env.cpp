/*
 * Sets up a controller's environment parts and, in the destructor body, releases data access
 * before configuration, because automatic member destruction would take those two the other way
 * round.
 */
#include "map_modules/framework/controller/map_controller_env.h"

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_modules/config/map_env.h"
#include "map_modules/config/zv_config_manager.h"

namespace veld {

MapControllerEnv::MapControllerEnv(const MapEnv& env, DataManagerImp* dataManager)
    : m_dataAccess(vitrel::MakeSmart<DataAccessMgr>(dataManager)),
      m_configManager(std::make_unique<CZvConfigManager>()) {
  m_innerEnv.InitWithMapenv(env);
}

MapControllerEnv::~MapControllerEnv() {
  m_dataAccess = nullptr;
  m_configManager.reset();
}

}  // namespace veld
