#include "map_base/roads/road/road_name_labels.h"

namespace maco {

vitrel::SmartPtr<RoadNameLineCallback> FindRoadNameLineCallback(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* objects = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (objects == nullptr) return vitrel::SmartPtr<RoadNameLineCallback>();
  vitrel::SmartPtr<vitrel::RegistryObject> found = objects->Find(kRoadNameLineCallbackId);
  return vitrel::SmartPtr<RoadNameLineCallback>(dynamic_cast<RoadNameLineCallback*>(found.Get()));
}

}  // namespace maco
