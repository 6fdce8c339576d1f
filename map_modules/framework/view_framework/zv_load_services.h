// The load services of a map view: what the view's tile loading reaches of
// the view, its data access manager (over the engine's data manager) and its
// frame requests. The view's framework hangs them into the render
// framework's load-services slot once the render framework is initialised
// and takes them out again before it is torn down.
//
// Threads: installed and taken out on the thread that makes and destroys the
// view; GetDataAccessMgr and RequireRender are called from the loaders, the
// load tasks and the data service's report threads.
#pragma once

#include <stdint.h>

#include "map_base/core/data_access/data_access_mgr.h"
#include "map_base/core/grid/load_services.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace veld {
class DataManagerImp;
}  // namespace veld

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvLoadServices : public maco::LoadServices {
 public:
  // Makes the view's data access manager over `dataManager` (not owned; it
  // outlives the manager); frames are asked of `params` (not owned; it
  // outlives these services).
  CZvLoadServices(veld::DataManagerImp* dataManager, CoreUserParameter* params);
  ~CZvLoadServices() override;
  CZvLoadServices(const CZvLoadServices&) = delete;
  CZvLoadServices& operator=(const CZvLoadServices&) = delete;

  DataAccessMgr* GetDataAccessMgr() override { return m_dataAccess.Get(); }
  // A frame of the view at the maximum rate, through its user parameters.
  void RequireRender(int32_t reason) override;

  // Hangs these services into `framework`'s slot; false before its Init.
  bool Install(vitrel::Framework* framework);
  // Takes them out of the slot when they are there. The online data
  // observers leave the access manager's list first (a report being
  // delivered to one of them finishes before), so that no report thread
  // reads the slot while it changes.
  void Uninstall(vitrel::Framework* framework);

 private:
  vitrel::SmartPtr<DataAccessMgr> m_dataAccess;
  CoreUserParameter* m_params;
};

// The engine's data manager of standard map data: the provider of the
// started data module of the application context; null without one.
veld::DataManagerImp* FindEngineDataManager();
