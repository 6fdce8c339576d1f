/*
 * Wraps a lane data service in a counted object, stores it in the framework and recovers it later
 * by a checked cast.
 */
#include "map_lane/render/grid/lane_framework_service.h"

#include "render/framework/framework.h"

namespace lane {

CZvLaneFrameworkService::~CZvLaneFrameworkService() = default;

bool SetFrameworkLaneService(vitrel::Framework* framework, ILaneDataService* data) {
  if (framework == nullptr) return false;
  if (data == nullptr) {
    framework->SetLaneService(nullptr);
    return true;
  }
  vitrel::SmartPtr<CZvLaneFrameworkService> service = vitrel::MakeSmart<CZvLaneFrameworkService>(data);
  framework->SetLaneService(service.Get());
  return true;
}

vitrel::SmartPtr<CZvLaneFrameworkService> GetFrameworkLaneService(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> service = framework->GetLaneService();
  // The cast gives null for an empty slot or an object of another type; the new pointer takes its
  // own reference before the local one lets go.
  return vitrel::SmartPtr<CZvLaneFrameworkService>(dynamic_cast<CZvLaneFrameworkService*>(service.Get()));
}

}  // namespace lane
