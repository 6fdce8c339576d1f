/*
 * Keeps the view's LoadServices pointer in one slot of the framework's user-slot array and reads
 * it back; a missing framework, a missing array and an empty slot all read as null.
 */
#include "map_base/core/grid/load_services.h"

#include "render/framework/framework.h"

namespace maco {

static_assert(kLoadServicesUserSlot < vitrel::kFrameworkUserSlots, "a user slot of the framework");

LoadServices* GetLoadServices(const vitrel::Framework* framework) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  return slots != nullptr ? static_cast<LoadServices*>(slots[kLoadServicesUserSlot]) : nullptr;
}

bool SetLoadServices(vitrel::Framework* framework, LoadServices* services) {
  void** slots = framework != nullptr ? framework->GetUserSlots() : nullptr;
  if (slots == nullptr) return false;
  // Only the bare pointer is stored: a replaced object is neither deleted nor released here.
  slots[kLoadServicesUserSlot] = services;
  return true;
}

DataAccessMgr* GetDataAccessMgr(const vitrel::Framework* framework) {
  LoadServices* services = GetLoadServices(framework);
  return services != nullptr ? services->GetDataAccessMgr() : nullptr;
}

}  // namespace maco
