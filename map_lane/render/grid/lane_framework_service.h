// The lane service of a view's render framework: what the view's lane
// service hands the framework, so that the lane tile loads and the parser
// find the view's lane tile data through the framework they run for. It
// holds the lane data service the view's lane service gives (not owned; the
// giver keeps it alive until it takes it back), and is immutable: a new
// service replaces the whole object, and a load holding the old one
// finishes with it.
#pragma once

#include "map_lane/data/lane_tile_data_loader.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace lane {

class CZvLaneFrameworkService : public vitrel::RefCounted {
 public:
  explicit CZvLaneFrameworkService(ILaneDataService* data) : m_data(data) {}
  ~CZvLaneFrameworkService() override {}

  // The lane tile data provider (never null).
  ILaneDataService* GetDataService() const { return m_data; }

 private:
  ILaneDataService* const m_data;
};

// Gives `framework` a lane service over `data` (null: takes the framework's
// lane service away). False without a framework.
inline bool SetFrameworkLaneService(vitrel::Framework* framework, ILaneDataService* data) {
  if (framework == nullptr) return false;
  if (data == nullptr) {
    framework->SetLaneService(nullptr);
    return true;
  }
  vitrel::SmartPtr<CZvLaneFrameworkService> service = vitrel::MakeSmart<CZvLaneFrameworkService>(data);
  framework->SetLaneService(service.Get());
  return true;
}
// The framework's lane service, held for the caller, or null (no framework,
// no service).
inline vitrel::SmartPtr<CZvLaneFrameworkService> GetFrameworkLaneService(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> service = framework->GetLaneService();
  return vitrel::SmartPtr<CZvLaneFrameworkService>(dynamic_cast<CZvLaneFrameworkService*>(service.Get()));
}

}  // namespace lane
