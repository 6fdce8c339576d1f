/*
 * Ties a view's tile loading to its render framework: the object makes its data access manager,
 * forwards frame requests to the user parameters, and occupies the framework's slot between
 * Install and Uninstall.
 */
#include "map_modules/framework/view_framework/zv_load_services.h"

#include "app/app_context.h"
#include "app/service_ids.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_data/engine/data_module.h"
#include "map_data/provider/data_manager.h"

CZvLoadServices::CZvLoadServices(veld::DataManagerImp* dataManager, CoreUserParameter* params)
    : m_dataAccess(vitrel::MakeSmart<DataAccessMgr>(dataManager)), m_params(params) {}

CZvLoadServices::~CZvLoadServices() = default;

void CZvLoadServices::RequireRender(int32_t reason) {
  if (m_params != nullptr) m_params->RequireRender(reason);
}

bool CZvLoadServices::Install(vitrel::Framework* framework) { return maco::SetLoadServices(framework, this); }

void CZvLoadServices::Uninstall(vitrel::Framework* framework) {
  // When the slot holds other services or none, nothing is cleared, so a repeated call is
  // harmless.
  if (maco::GetLoadServices(framework) != this) return;
  m_dataAccess->GetSDHttpObserver().GetListeners().Clear();
  maco::SetLoadServices(framework, nullptr);
}

veld::DataManagerImp* FindEngineDataManager() {
  data_engine::DataModule* module =
      data_engine::DataModule::FromFacet(orvo_app::AppContext::get().getService(orvo_app::kServiceDataModule));
  // A provider of another type gives null, just as a missing module does.
  return module != nullptr ? dynamic_cast<veld::DataManagerImp*>(module->getSDDataProvider()) : nullptr;
}
