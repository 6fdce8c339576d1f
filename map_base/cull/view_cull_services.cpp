/*
 * Hangs a view's cull services into the framework's user slot, and on destruction empties the slot
 * only if it still holds this object, sparing a later one.
 */
#include "map_base/cull/view_cull_services.h"

#include "render/framework/framework.h"

namespace maco {

ViewCullServices::ViewCullServices(vitrel::Framework* framework) : framework_(framework), results_(framework) {}

ViewCullServices::~ViewCullServices() {
  if (GetCullServices(framework_) == this) SetCullServices(framework_, nullptr);
}

bool ViewCullServices::Install() { return SetCullServices(framework_, this); }

bool ViewCullServices::IsDataTypeVisible(uint32_t dataType) const {
  (void)dataType;
  return true;
}

}  // namespace maco
